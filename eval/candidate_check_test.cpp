#include "candidate_check.h"

#include <gtest/gtest.h>

#include <fstream>

#include <vokt/test/scratch_folder.h>

namespace vokt::eval {
namespace {

TEST(CandidateCheck, ListsAreReadAsTheListingShowsThem) {
    // A byte order mark is no part of the first line; CR LF is a line end;
    // 0x1A ends the file; no empty entry after a final line feed.
    EXPECT_EQ(candidateLines("\xEF\xBB\xBFhello.\r\nworld\n\nbye\x1A"
                             "after\n"),
              (std::vector<std::string>{"hello.", "world", "", "bye"}));
    EXPECT_EQ(candidateLines("a\rb\n"), (std::vector<std::string>{"a\rb"}));
    // A line too long for the listing is cut, and the listing ends with it.
    const std::string longLine(600, 'x');
    EXPECT_EQ(candidateLines(longLine + "\nnext\n"), (std::vector<std::string>{std::string(511, 'x')}));
}

TEST(CandidateCheck, EditDistanceCountsCodePoints) {
    EXPECT_EQ(editDistance("hello world", "hello world."), 1u);
    EXPECT_EQ(editDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(editDistance("", "abc"), 3u);
    EXPECT_EQ(editDistance("caf\xC3\xA9", "cafe"), 1u);
}

TEST(CandidateCheck, AnExpectedSentenceMustBeALineOfItsList) {
    const test::ScratchFolder scratch;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(scratch / name, std::ios::binary) << bytes;
        return scratch / name;
    };
    const std::string plain = write("plain.txt", "The cat sat.\r\nA dog ran.\r\n");
    const std::string marked = write("marked.txt", "\xEF\xBB\xBFThe cat sat.\nA dog ran.\n");
    const std::string wide = write("wide.txt", std::string("\xFF\xFET\0h\0e\0\n\0", 10));
    const std::string empty = write("empty.txt", "\n\n");
    CandidateCheck check;
    EXPECT_EQ(check.fault(plain, "plain.txt", "The cat sat."), "");
    EXPECT_EQ(check.fault(marked, "marked.txt", "The cat sat."), "");
    EXPECT_EQ(check.fault(plain, "plain.txt", "A dog ran"),
              "the expected sentence \"A dog ran\" is not in the candidate list \"plain.txt\"; the closest "
              "candidate is \"A dog ran.\" (line 2)");
    EXPECT_EQ(check.fault(wide, "wide.txt", "The"),
              "the candidate list \"wide.txt\" is in UTF-16 (little-endian, by its byte order mark); save it as "
              "UTF-8 (with or without a byte order mark)");
    EXPECT_EQ(check.fault(empty, "empty.txt", "The"),
              "the expected sentence \"The\" is not in the candidate list \"empty.txt\", which holds no sentence");
    // A list that cannot be read is its item's failure when the item runs.
    EXPECT_EQ(check.fault(scratch / "missing.txt", "missing.txt", "The"), "");
}

}  // namespace
}  // namespace vokt::eval
