/*
 * Runs PartialFile against real files: a scratch folder for appending, reopening and restarting,
 * and /dev/full and /proc for failures that need no full disk or special rights.
 */
#include "partial_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <vokt/test/scratch_folder.h>

#include "fetch_error.h"

namespace vokt::reference::hub {
namespace {

TEST(PartialFile, AppendsAcrossOpeningsAndRestarts) {
    vokt::test::ScratchFolder scratch;
    const std::filesystem::path path = scratch.path() / "e.incomplete";
    {
        PartialFile file(path);
        EXPECT_EQ(file.size(), 0u);
        file.append("first ");
        file.close();
    }
    PartialFile again(path);
    // The size comes from the file itself: "first " is 6 bytes.
    EXPECT_EQ(again.size(), 6u);
    again.append("second");
    ContentDigest resumed = ContentDigest::sha256();
    again.digestContent(resumed);
    ContentDigest whole = ContentDigest::sha256();
    whole.update("first second");
    // Equal digests show that the old bytes are read back before the new ones, in order.
    EXPECT_EQ(resumed.finish(), whole.finish());
    again.restart();
    // After the truncation the write must land at byte 0, not at the old offset 12, which would
    // leave zeros before "new".
    again.append("new");
    again.close();
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "new");
}

TEST(PartialFile, FullDiskIsALocalFailureThatSaysTheDownloadIsKept) {
    // Linux opens /dev/full like a file but fails each write with ENOSPC, so opening must succeed
    // here.
    PartialFile full("/dev/full");
    try {
        full.append(std::string(1 << 16, 'x'));
        full.close();
        FAIL() << "writing to /dev/full succeeded";
    } catch (const FetchError& e) {
        EXPECT_EQ(e.failure(), Failure::LocalFiles);
        const std::string message = e.what();
        EXPECT_NE(message.find("/dev/full: No space left on device"), std::string::npos) << message;
        EXPECT_NE(message.find("resumes from there"), std::string::npos) << message;
    }
}

TEST(PartialFile, FolderThatCannotBeWrittenIsSaid) {
    try {
        PartialFile file("/proc/vokt-no-such-folder/e.incomplete");
        FAIL() << "opened";
    } catch (const FetchError& e) {
        EXPECT_EQ(e.failure(), Failure::LocalFiles);
        EXPECT_NE(std::string(e.what()).find("cannot open /proc/vokt-no-such-folder/e.incomplete"), std::string::npos);
    }
}

}  // namespace
}  // namespace vokt::reference::hub
