// What the tester does when its standard streams are at their end, broken,
// full or not open at all: every dialogue runs through, the engine is called
// and released, and the run ends with its status.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <vokt/test/streamed_run.h>
#include <vokt/test/tester_fixture.h>
#include <vokt/test/transcripts.h>

namespace vokt::e2e {
namespace {

using test::runStreamed;
using test::StreamedRun;
using test::StreamOptions;

using BadInput = TesterTest;

TEST_F(BadInput, StandardInputAtItsEndLetsEveryDialogueRunThrough) {
    const std::string list = file("list.txt", "one\n");
    script("SCORE", "5");
    script("SENTENCE", "one");
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::size_t logLines;
    } dialogues[] = {
        {{"RecordAndAssess", "1", "s"}, recordAndAssessTranscript("s", "1", "5"), 3},
        {{"Assess", "a.wav", "s"}, assessTranscript("a.wav", "s", "5"), 3},
        {{"RecordAndRecog", "1", list}, recordAndRecogTranscript(list, "1. one\n2. \n", "1", "one"), 3},
        {{"Recog", "a.wav", list}, recogTranscript("a.wav", list, "1. one\n2. \n", "one"), 3},
        {{"Unknown", "1", "2"}, unknownFunction("Unknown"), 2},
    };
    // An empty input, and one Enter for two waits.
    for (const std::string input : {"", "\n"}) {
        for (const auto& d : dialogues) {
            std::filesystem::remove(log_);
            const ProcessResult r = run(d.args, Input::Bytes, input);
            EXPECT_FALSE(r.timedOut) << d.args[0];
            EXPECT_EQ(r.status, 0) << d.args[0];
            EXPECT_EQ(r.out, d.out);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(engineLog().size(), d.logLines) << d.args[0];
        }
    }
}

TEST_F(BadInput, BrokenStandardOutputOrErrorStopsNothing) {
    std::string lines;
    for (int i = 0; i < 100000; ++i) lines += "candidate\n";
    const std::string list = file("list.txt", "one\n");
    const std::string longList = file("long.txt", lines);
    script("SCORE", "5");
    script("SENTENCE", "one");
    const struct {
        std::vector<std::string> args;
        std::size_t logLines;
    } runs[] = {
        {{"RecordAndAssess", "1", "s"}, 3}, {{"RecordAndRecog", "1", list}, 3}, {{"Recog", "a.wav", longList}, 3},
        {{"Assess", "a.wav", "s"}, 3},      {{"Unknown", "1", "2"}, 2},         {{"Usage"}, 0},
    };
    for (const auto& r : runs) {
        // Standard output a pipe whose reader has gone: every write fails.
        std::filesystem::remove(log_);
        ProcessSpec closed = spec(r.args);
        closed.stdoutClosedPipe = true;
        const ProcessResult broken = runProcess(closed);
        EXPECT_FALSE(broken.timedOut) << r.args[0];
        EXPECT_EQ(broken.signal, 0) << r.args[0];
        EXPECT_EQ(broken.status, 0) << r.args[0];
        EXPECT_EQ(broken.err, "") << r.args[0];
        EXPECT_EQ(engineLog().size(), r.logLines) << r.args[0] << ": the engine is called and released all the same";

        // Standard output a device that is always full.
        std::filesystem::remove(log_);
        StreamOptions full;
        full.stdoutPath = "/dev/full";
        const StreamedRun noSpace = runStreamed(
            spec(r.args), [](std::string_view) {}, full);
        EXPECT_FALSE(noSpace.timedOut) << r.args[0];
        EXPECT_EQ(noSpace.signal, 0) << r.args[0];
        EXPECT_EQ(noSpace.status, 0) << r.args[0];
        EXPECT_EQ(noSpace.err, "") << r.args[0];
        EXPECT_EQ(engineLog().size(), r.logLines) << r.args[0];
    }

    // Without a standard output descriptor, the next file opened would get
    // its number: the listing must not end up in the candidate list.
    for (const std::string& name : {list, longList}) {
        const std::string before = readFile(name);
        std::filesystem::remove(log_);
        StreamOptions none;
        none.stdoutClosed = true;
        const StreamedRun closedOut = runStreamed(
            spec({"RecordAndRecog", "1", name}), [](std::string_view) {}, none);
        EXPECT_FALSE(closedOut.timedOut);
        EXPECT_EQ(closedOut.status, 0);
        EXPECT_EQ(closedOut.err, "");
        EXPECT_TRUE(readFile(name) == before) << name << " was written to";
        EXPECT_EQ(engineLog().size(), 3u);
    }

    // A failure reported to a standard error that nobody reads, or that is
    // not there, still ends the run with its status.
    script("HRESULT", "0x80004005");
    for (const bool closedPipe : {true, false}) {
        std::filesystem::remove(log_);
        std::string out;
        StreamOptions brokenError;
        brokenError.stderrClosedPipe = closedPipe;
        brokenError.stderrClosed = !closedPipe;
        const StreamedRun failed = runStreamed(
            spec({"Assess", "a.wav", "s"}), [&](std::string_view piece) { out += piece; }, brokenError);
        EXPECT_EQ(failed.signal, 0);
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(out, assessOpening("a.wav", "s"));
        EXPECT_EQ(engineLog().back(), "destroy");
    }
}

}  // namespace
}  // namespace vokt::e2e
