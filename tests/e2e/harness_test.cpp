// The harness that the end-to-end suites run processes through: a child
// that hangs must end the test with a timeout of its own, not hold it until
// ctest's.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include <vokt/test/process.h>
#include <vokt/test/scratch_folder.h>
#include <vokt/test/streamed_run.h>

namespace vokt::test {
namespace {

TEST(Harness, AStreamedRunKillsAChildThatOutlivesItsDeadline) {
    const ScratchFolder scratch;
    ProcessSpec spec;
    // A child that writes a little, then holds its output open far past the
    // deadline, as a hung tester would.
    spec.argv = {"sh", "-c", "echo started; exec sleep 600"};
    spec.workingDirectory = scratch.path().string();
    spec.captureDirectory = scratch.path().string();
    StreamOptions toPipe;
    toPipe.timeout = std::chrono::milliseconds(300);
    StreamOptions toFile = toPipe;
    toFile.stdoutPath = scratch / "out.txt";
    writeFile(toFile.stdoutPath, "");
    for (const StreamOptions& options : {toPipe, toFile}) {
        std::string out;
        const auto start = std::chrono::steady_clock::now();
        const StreamedRun r = runStreamed(
            spec, [&](std::string_view piece) { out += piece; }, options);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(r.timedOut) << options.stdoutPath;
        EXPECT_EQ(r.signal, SIGKILL) << options.stdoutPath;
        EXPECT_EQ(r.status, -1) << "a killed child has no exit status to pass a check with";
        EXPECT_LT(took, std::chrono::seconds(30)) << "the run waited for the child instead of killing it";
        if (options.stdoutPath.empty()) {
            EXPECT_EQ(out, "started\n");
        }
    }
}

}  // namespace
}  // namespace vokt::test
