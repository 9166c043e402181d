// What the tester does with candidate lists that are no plain files or are
// enormous. Every case checks the whole of stdout, the line that the tester
// adds on stderr (if any), and that the run ends.
//
// BadInputStreams holds the cases that push hundreds of megabytes through
// the tester; they read its output as it comes and check its peak memory.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <vokt/test/scratch_folder.h>
#include <vokt/test/streamed_run.h>
#include <vokt/test/tester_fixture.h>
#include <vokt/test/transcripts.h>

#include "scratch_file.h"

namespace vokt::e2e {
namespace {

using test::runStreamed;
using test::StreamComparison;
using test::StreamedRun;

// The tester streams its listing: whatever the list, its peak memory stays
// within this of what a run with a one-line list takes. Relative, since a
// sanitizer's run time alone takes more than the tester ever needs.
constexpr long kPeakRssGrowthLimitKiB = 32 * 1024;

using BadInput = TesterTest;

class BadInputStreams : public TesterTest {
protected:
    void SetUp() override {
        TesterTest::SetUp();
        // Memory that a sanitizer keeps back from reuse is no memory of the
        // tester's.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setEnv("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=1");
    }

    // The peak memory of a run that lists one line, in KiB. The engine log
    // starts afresh after it.
    long baselineRssKiB() {
        const std::string list = file("one-line.txt", "one\n");
        const long peak = runStreamed(spec({"Recog", "a.wav", list}), [](std::string_view) {}).peakRssKiB;
        std::filesystem::remove(log_);
        return peak;
    }
};

TEST_F(BadInput, ListsThatAreNoPlainFilesEndTheListingAndTheDialogueGoesOn) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // A socket's name has room for about a hundred bytes, too few for the
    // work folder's path.
    const test::ScratchFolder socketFolder("/tmp");
    const std::string socketPath = socketFolder / "s";
    {
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_NE(s, -1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(s);  // the socket file stays
    }
    const std::string plain = file("plain.txt", "one\n");
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    const std::string unreadable = file("unreadable.txt", "one\ntwo\n");
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);

    struct ListCase {
        std::string list, entries, warning;
        bool boundByPermissions = false;  // run so that permissions hold for root too
    };
    const ListCase cases[] = {
        {fifo, "1. \n", ""},  // no writer: at its end at once
        {"/dev/null", "1. \n", ""},
        {"/dev/zero", "1. " + std::string(511, '\0') + "\n", cutWarning("/dev/zero", 1)},
        {"/proc/self/mem", "1. \n",
         "vokt-tester: warning: cannot read candidate list \"/proc/self/mem\": Input/output error; the listing "
         "stops here\n"},
        {socketPath, "", openWarning(socketPath, "No such device or address")},
        {plain + "/x", "", openWarning(plain + "/x", "Not a directory")},
        {path("loop"), "", openWarning(path("loop"), "Too many levels of symbolic links")},
        {"", "", openWarning("", "No such file or directory")},
        {unreadable, "", openWarning(unreadable, "Permission denied"), true},
    };
    script("SENTENCE", "one");
    for (const auto& c : cases) {
        std::filesystem::remove(log_);
        auto run = [&](const std::vector<std::string>& args) {
            return test::runProcess(c.boundByPermissions ? test::boundByPermissions(spec(args)) : spec(args));
        };
        const ProcessResult recog = run({"Recog", "a.wav", c.list});
        EXPECT_FALSE(recog.timedOut) << c.list;
        EXPECT_EQ(recog.status, 0) << c.list;
        EXPECT_EQ(recog.out, recogTranscript("a.wav", c.list, c.entries, "one")) << c.list;
        EXPECT_EQ(recog.err, c.warning) << c.list;
        const ProcessResult record = run({"RecordAndRecog", "1", c.list});
        EXPECT_EQ(record.status, 0) << c.list;
        EXPECT_EQ(record.out, recordAndRecogTranscript(c.list, c.entries, "1", "one")) << c.list;
        EXPECT_EQ(record.err, c.warning) << c.list;
        const std::vector<std::string> log = engineLog();
        ASSERT_EQ(log.size(), 6u) << c.list;
        EXPECT_EQ(log[1], "call Recog wavFilename=" + u16(std::string("a.wav")) +
                              " candidateSentenceList=" + u16(c.list) + " sentence=null");
        EXPECT_EQ(log[5], "destroy");
    }
}

TEST_F(BadInput, AFifoListIsShownAsItsWriterWritesIt) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Opened for reading too, so that the open does not wait for a reader;
    // close-on-exec, or the tester would hold a writer of its own and never
    // see the end.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_NE(writer, -1);
    auto send = [&](const std::string& bytes) {
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    script("SENTENCE", "two");
    RunningProcess process(spec({"Recog", "a.wav", fifo}, Input::Pipe));
    auto shows = [&](const std::string& text) {
        return process.waitForOutput([&](const std::string& out) { return out.find(text) != std::string::npos; });
    };

    send("one\ntw");
    ASSERT_TRUE(shows("1. one\n"));
    EXPECT_TRUE(process.waitUntilBlockedReading(fifo)) << "waits for the rest of the line";
    EXPECT_EQ(process.outputSoFar().find("2. "), std::string::npos) << "a part of a line is no entry yet";
    send("o\n");
    ASSERT_TRUE(shows("2. two\n"));
    EXPECT_TRUE(process.running());
    close(writer);  // the end of the list
    ASSERT_TRUE(shows(kStartPrompt + "\n"));
    process.type("\n\n");
    const ProcessResult r = process.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, recogTranscript("a.wav", fifo, "1. one\n2. two\n3. \n", "two"));
    EXPECT_EQ(r.err, "");
}

TEST_F(BadInputStreams, TenMillionLinesAreListedAsTheyAreReadInFlatMemory) {
    const long baseline = baselineRssKiB();
    constexpr long kLines = 10'000'000;
    // Five kinds of line: CR LF, empty, a lone CR, blanks, a control byte.
    const std::string rawLines[] = {"cand\r\n", "\n", "lone\rcr\n", "x y\n", "\x01\n"};
    const std::string texts[] = {"cand", "", "lone\rcr", "x y", "\x01"};
    std::string block;
    for (int i = 0; i < 20000; ++i) block += rawLines[i % 5];
    ScratchFile list(path("ten-million.txt"));
    list.fill(block, kLines / 20000);
    script("SENTENCE", "cand");

    long number = 0;
    int part = 0;  // 0: the head, 1: the entries, 2: the tail
    StreamComparison compare([&](std::string& piece) {
        if (part == 0) {
            piece = recogHead(list.path());
            part = 1;
            return true;
        }
        if (part == 1) {
            // The final LF gives one more, empty, entry.
            for (int i = 0; i < 10000 && number <= kLines; ++i) {
                ++number;
                piece += std::to_string(number);
                piece += ". ";
                if (number <= kLines) piece += texts[(number - 1) % 5];
                piece += '\n';
            }
            if (number > kLines) part = 2;
            return true;
        }
        if (part == 2) {
            piece = recogTail("a.wav", "cand");
            part = 3;
            return true;
        }
        return false;
    });
    const StreamedRun r = runStreamed(spec({"Recog", "a.wav", list.path()}), std::ref(compare));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(compare.verdict(), "");
    if (launcher_.empty()) {  // else it would be the launcher's
        EXPECT_LT(r.peakRssKiB, baseline + kPeakRssGrowthLimitKiB) << "the tester's peak memory, KiB";
    }
    EXPECT_EQ(engineLog(), createCallDestroy("call Recog wavFilename=" + u16(std::string("a.wav")) +
                                             " candidateSentenceList=" + u16(list.path()) + " sentence=null"));

    // With nobody reading, the listing is no slower than the reading of the file.
    std::filesystem::remove(log_);
    ProcessSpec closed = spec({"Recog", "a.wav", list.path()});
    closed.stdoutClosedPipe = true;
    const ProcessResult broken = runProcess(closed);
    EXPECT_FALSE(broken.timedOut);
    EXPECT_EQ(broken.signal, 0);
    EXPECT_EQ(broken.status, 0);
    EXPECT_EQ(engineLog().size(), 3u);
}

TEST_F(BadInputStreams, AHundredMegabytesWithoutALineFeedShowOneCutEntry) {
    script("SENTENCE", "s");
    const long baseline = baselineRssKiB();
    for (const char fill : {'x', '\r'}) {
        ScratchFile list(path("no-line-feed.txt"));
        list.fill(std::string(1 << 20, fill), 100);
        std::string out;
        const StreamedRun r =
            runStreamed(spec({"Recog", "a.wav", list.path()}), [&](std::string_view piece) { out += piece; });
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(out, recogTranscript("a.wav", list.path(), "1. " + std::string(511, fill) + "\n", "s"))
            << static_cast<int>(fill);
        EXPECT_EQ(r.err, cutWarning(list.path(), 1));
        if (launcher_.empty()) {  // else it would be the launcher's
            EXPECT_LT(r.peakRssKiB, baseline + kPeakRssGrowthLimitKiB) << "the tester's peak memory, KiB";
        }
    }
}

}  // namespace
}  // namespace vokt::e2e
