// What the tester does with input that no operator should give it and no
// engine should send back: arguments as long as the system allows or full of
// invalid text and control characters, candidate lists that are no plain
// files or are enormous, standard streams at their end or broken, engines
// that answer with malformed strings. Every case checks the whole of stdout,
// the line that the tester adds on stderr (if any), and that the run ends.
//
// BadInputStreams holds the cases that push hundreds of megabytes through
// the tester; they read its output as it comes and check its peak memory.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "tester_fixture.h"
#include "transcripts.h"

extern char** environ;

namespace vokt::e2e {
namespace {


std::string cutWarning(const std::string& list, int line) {
    return "vokt-tester: warning: candidate list \"" + list + "\", line " + std::to_string(line) +
           ": longer than 511 bytes; the listing stops here\n";
}

std::string openWarning(const std::string& list, const std::string& reason) {
    return "vokt-tester: warning: cannot open candidate list \"" + list + "\": " + reason + "\n";
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ASCII text as the UTF-16 units it converts to.
std::u16string widened(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The longest single argument that execve passes on Linux: 32 pages, its NUL
// included. A megabyte can only go in several arguments.
std::size_t longestArgument() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) * 32 - 1; }

// A text of `size` bytes that reads as words.
std::string words(std::size_t size) {
    static const std::string kPattern = "speak clearly and slowly, please ";
    std::string text;
    text.reserve(size);
    while (text.size() < size) text.append(kPattern, 0, std::min(kPattern.size(), size - text.size()));
    return text;
}

// A run of the tester whose standard output is read as it comes, so that a
// listing of hundreds of megabytes is compared without being kept, and whose
// peak memory is measured by the kernel.
struct StreamedRun {
    int status = -1;
    int signal = 0;
    bool timedOut = false;
    long peakRssKiB = 0;
    std::string err;
};

struct StreamOptions {
    std::string stdoutPath;          // a file for standard output instead of the stream
    bool stdoutClosed = false;       // no standard output at all: descriptor 1 closed
    bool stderrClosedPipe = false;   // standard error a pipe whose reader has gone
    bool stderrClosed = false;       // descriptor 2 closed
    std::chrono::minutes timeout{10};  // a guard against a hang, not a measure of speed
};

// Standard input is closed.
StreamedRun runStreamed(const ProcessSpec& spec, const std::function<void(std::string_view)>& consume,
                        const StreamOptions& options = {}) {
    posix_spawn_file_actions_t actions;
    checkSpawn(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    const std::string errPath = spec.captureDirectory + "/streamed.err";
    checkSpawn(posix_spawn_file_actions_addclose(&actions, 0), "addclose");  // standard input closed
    int outPipe[2] = {-1, -1};
    if (options.stdoutClosed) {
        checkSpawn(posix_spawn_file_actions_addclose(&actions, 1), "addclose");
    } else if (options.stdoutPath.empty()) {
        if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        fcntl(outPipe[0], F_SETPIPE_SZ, 1 << 20);  // fewer, larger reads; a smaller pipe works too
        checkSpawn(posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1), "adddup2");
    } else {
        checkSpawn(posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(), O_WRONLY, 0), "addopen");
    }
    int errPipe[2] = {-1, -1};
    if (options.stderrClosed) {
        checkSpawn(posix_spawn_file_actions_addclose(&actions, 2), "addclose");
    } else if (options.stderrClosedPipe) {
        if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        checkSpawn(posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2), "adddup2");
    } else {
        checkSpawn(posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
              "addopen");
    }
    checkSpawn(posix_spawn_file_actions_addchdir_np(&actions, spec.workingDirectory.c_str()), "addchdir");

    std::vector<std::string> env = mergedEnvironment(spec.environment);
    std::vector<char*> envp = nullTerminated(env);
    std::vector<std::string> args = spec.argv;
    std::vector<char*> argv = nullTerminated(args);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {outPipe[1], errPipe[0], errPipe[1]})
        if (fd != -1) close(fd);
    if (rc != 0) {
        if (outPipe[0] != -1) close(outPipe[0]);
        checkSpawn(rc, "posix_spawnp");
    }

    StreamedRun run;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    auto expired = [&] { return std::chrono::steady_clock::now() >= deadline; };
    if (outPipe[0] != -1) {
        std::vector<char> buffer(1 << 20);
        while (!run.timedOut) {
            pollfd ready{outPipe[0], POLLIN, 0};
            if (poll(&ready, 1, 100) == 0) {
                run.timedOut = expired();
                continue;
            }
            const ssize_t n = read(outPipe[0], buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            consume(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
        close(outPipe[0]);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t r = wait4(pid, &status, run.timedOut ? 0 : WNOHANG, &usage);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) throw std::runtime_error("wait4 failed");
        if (!run.timedOut && expired()) {
            run.timedOut = true;
            kill(pid, SIGKILL);
        }
        if (!run.timedOut) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.peakRssKiB = usage.ru_maxrss;
    if (!options.stderrClosedPipe && !options.stderrClosed) run.err = readFile(errPath);
    return run;
}

// Compares a stream, piece by piece as it arrives, with the text that a
// generator makes piece by piece, keeping no more of either than a piece.
class StreamComparison {
public:
    // `next` appends the next piece of the expected text, or says that there
    // is none.
    explicit StreamComparison(std::function<bool(std::string&)> next) : next_(std::move(next)) {}

    void operator()(std::string_view got) {
        while (!got.empty() && difference_.empty()) {
            if (pos_ == expected_.size() && !nextPiece()) {
                noteDifference(got, {});  // more than expected
                return;
            }
            const std::size_t n = std::min(got.size(), expected_.size() - pos_);
            const std::string_view want = std::string_view(expected_).substr(pos_);
            if (got.substr(0, n) != want.substr(0, n)) noteDifference(got, want);
            compared_ += n;
            pos_ += n;
            got.remove_prefix(n);
        }
    }

    // Once the stream has ended: empty when it was the expected text, whole;
    // else where and how the two first differ.
    std::string verdict() {
        if (difference_.empty() && (pos_ < expected_.size() || nextPiece()))
            difference_ = "the stream ended at byte " + std::to_string(compared_) + ", before \"" +
                          expected_.substr(pos_, 60) + "\"";
        return difference_;
    }

private:
    bool nextPiece() {
        expected_.clear();
        pos_ = 0;
        while (expected_.empty())
            if (!next_(expected_)) return false;
        return true;
    }

    void noteDifference(std::string_view got, std::string_view want) {
        std::size_t i = 0;
        while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
        difference_ = "first difference at byte " + std::to_string(compared_ + i) + ": got \"" +
                      std::string(got.substr(i, 60)) + "\", expected \"" + std::string(want.substr(i, 60)) + "\"";
    }

    std::function<bool(std::string&)> next_;
    std::string expected_;
    std::size_t pos_ = 0;
    std::size_t compared_ = 0;
    std::string difference_;
};

// A file or folder that is removed when the test is done with it, pass or
// fail.
class ScratchFile {
public:
    explicit ScratchFile(std::string path) : path_(std::move(path)) {}
    ~ScratchFile() { std::filesystem::remove_all(path_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

    // Writes `block` `times` times, in large writes.
    void fill(const std::string& block, std::size_t times) const {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd == -1) throw std::runtime_error("cannot create " + path_);
        for (std::size_t i = 0; i < times; ++i) {
            for (std::size_t done = 0; done < block.size();) {
                const ssize_t n = write(fd, block.data() + done, block.size() - done);
                if (n <= 0) {
                    close(fd);
                    throw std::runtime_error("cannot write " + path_);
                }
                done += static_cast<std::size_t>(n);
            }
        }
        close(fd);
    }

private:
    std::string path_;
};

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

TEST_F(BadInput, ArgumentsAsLongAsTheSystemAllows) {
    const std::size_t longest = longestArgument();
    const std::string sentence = words(longest);
    const std::string nines(longest, '9');
    const std::string tinyTime = "0." + std::string(longest - 3, '0') + "1";
    const std::string longName(longest, 'n');
    script("SCORE", "50");
    script("SENTENCE", "one");

    const struct {
        std::vector<std::string> args;
        std::string out, err;
        std::vector<std::string> log;
    } cases[] = {
        {{"RecordAndAssess", nines, sentence},
         recordAndAssessTranscript(sentence, "inf", "50"),
         "",
         createCallDestroy("call RecordAndAssess recordTime=" + f64(std::numeric_limits<double>::infinity()) +
                           " sentence=" + u16(sentence) + " score=" + f64(0.0))},
        {{"Assess", sentence, sentence},
         assessTranscript(sentence, sentence, "50"),
         "",
         createCallDestroy("call Assess wavFilename=" + u16(sentence) + " sentence=" + u16(sentence) +
                           " score=" + f64(0.0))},
        // No file name is that long: the list does not open, and the engine
        // still gets the name.
        {{"Recog", sentence, longName},
         recogTranscript(sentence, longName, "", "one"),
         openWarning(longName, "File name too long"),
         createCallDestroy("call Recog wavFilename=" + u16(sentence) + " candidateSentenceList=" + u16(longName) +
                           " sentence=null")},
        {{"RecordAndRecog", tinyTime, longName},
         recordAndRecogTranscript(longName, "", "0", "one"),
         openWarning(longName, "File name too long"),
         createCallDestroy("call RecordAndRecog recordTime=" + f64(0.0) + " candidateSentenceList=" +
                           u16(longName) + " sentence=null")},
        {{longName, sentence, sentence}, "Unknown function: " + longName + "\n" + kUnknownTail, "",
         {"create", "destroy"}},
        // A megabyte of arguments in all, but too many of them.
        {std::vector<std::string>(8, sentence), usage(tester_), "", {}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(log_);
        const ProcessResult r = run(c.args);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << c.args[0].substr(0, 20);
        EXPECT_TRUE(r.out == c.out) << c.args[0].substr(0, 20) << ": stdout differs, " << r.out.size() << " bytes, "
                                    << c.out.size() << " expected";
        EXPECT_TRUE(r.err == c.err) << c.args[0].substr(0, 20) << ": " << r.err.substr(0, 200);
        EXPECT_TRUE(engineLog() == c.log) << c.args[0].substr(0, 20) << ": the engine log differs";
    }
}

TEST_F(BadInput, ArgumentsWithInvalidTextAndControlCharactersPassAsTheyAre) {
    // Each ill-formed piece becomes one U+FFFD per maximal subpart on the
    // way to the engine; on the console every byte stays as it came.
    const std::string bad = "a\xFF\xC3(\xED\xA0\x80)\x01\x1B[7m\t\r\n\x7F\xF4\x90\x80\x80\xC3\xA9";
    const std::u16string badUnits =
        u"a\uFFFD\uFFFD(\uFFFD\uFFFD\uFFFD)\u0001\u001B[7m\t\r\n\u007F\uFFFD\uFFFD\uFFFD\uFFFD\u00E9";
    const std::string list = file("list " + bad, "one\n");
    script("SCORE", "1");
    script("SENTENCE", "one");

    const struct {
        std::vector<std::string> args;
        std::string out;
        std::vector<std::string> log;
    } cases[] = {
        {{bad, "1", "2"}, "Unknown function: " + bad + "\n" + kUnknownTail, {"create", "destroy"}},
        {{"RecordAndAssess", "3", bad},
         recordAndAssessTranscript(bad, "3", "1"),
         createCallDestroy("call RecordAndAssess recordTime=" + f64(3) + " sentence=" + u16(badUnits) +
                           " score=" + f64(0.0))},
        {{"Recog", bad, list},
         recogTranscript(bad, list, "1. one\n2. \n", "one"),
         createCallDestroy("call Recog wavFilename=" + u16(badUnits) + " candidateSentenceList=" +
                           u16(widened(work_ + "/list ") + badUnits) + " sentence=null")},
        {{"RecordAndRecog", "2", list},
         recordAndRecogTranscript(list, "1. one\n2. \n", "2", "one"),
         createCallDestroy("call RecordAndRecog recordTime=" + f64(2) + " candidateSentenceList=" +
                           u16(widened(work_ + "/list ") + badUnits) + " sentence=null")},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(log_);
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(engineLog(), c.log);
    }

    // Only C white space leads into a recording time; other control
    // characters and a no-break space end it before it begins.
    const struct {
        std::string text;
        double value;
        const char* shown;
    } times[] = {
        {"\v\f\r\n \t7x", 7, "7"},
        {"\x01" "7", 0, "0"},
        {"\xC2\xA0" "7", 0, "0"},
        {"7\x1B[2J", 7, "7"},
        {"\xFF" "7", 0, "0"},
    };
    for (const auto& t : times) {
        std::filesystem::remove(log_);
        const ProcessResult r = run({"RecordAndAssess", t.text, "s"});
        EXPECT_EQ(r.out, recordAndAssessTranscript("s", t.shown, "1"));
        EXPECT_EQ(engineLog(), createCallDestroy("call RecordAndAssess recordTime=" + f64(t.value) +
                                                 " sentence=" + u16(std::string("s")) + " score=" + f64(0.0)));
    }
}

TEST_F(BadInput, ListsThatAreNoPlainFilesEndTheListingAndTheDialogueGoesOn) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // A socket's name has room for about a hundred bytes, too few for the
    // work folder's path.
    char socketFolder[] = "/tmp/vokt-socket-XXXXXX";
    ASSERT_NE(mkdtemp(socketFolder), nullptr);
    const ScratchFile socketScratch(socketFolder);
    const std::string socketPath = std::string(socketFolder) + "/s";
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
    // Permissions do not stop every reader (root reads anyway), so the
    // expectation follows what this test itself can do.
    const int probe = open(unreadable.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string unreadableReason = probe == -1 ? std::strerror(errno) : "";
    if (probe != -1) close(probe);

    struct ListCase {
        std::string list, entries, warning;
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
        unreadableReason.empty() ? ListCase{unreadable, "1. one\n2. two\n3. \n", ""}
                                 : ListCase{unreadable, "", openWarning(unreadable, unreadableReason)},
    };
    script("SENTENCE", "one");
    for (const auto& c : cases) {
        std::filesystem::remove(log_);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(process.running()) << "waits for the rest of the line";
    EXPECT_EQ(process.outputSoFar().find("2. "), std::string::npos) << "a part of a line is no entry yet";
    send("o\n");
    ASSERT_TRUE(shows("2. two\n"));
    EXPECT_TRUE(process.running());
    close(writer);  // the end of the list
    ASSERT_TRUE(shows("Press enter to start...\n"));
    process.type("\n\n");
    const ProcessResult r = process.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, recogTranscript("a.wav", fifo, "1. one\n2. two\n3. \n", "two"));
    EXPECT_EQ(r.err, "");
}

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
        {{"Unknown", "1", "2"}, "Unknown function: Unknown\n" + kUnknownTail, 2},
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
        {{"Assess", "a.wav", "s"}, 3},      {{"Unknown", "1", "2"}, 2},        {{"Usage"}, 0},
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
        const StreamedRun noSpace = runStreamed(spec(r.args), [](std::string_view) {}, full);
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
        const StreamedRun closedOut = runStreamed(spec({"RecordAndRecog", "1", name}), [](std::string_view) {}, none);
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
        const StreamedRun failed =
            runStreamed(spec({"Assess", "a.wav", "s"}), [&](std::string_view piece) { out += piece; }, brokenError);
        EXPECT_EQ(failed.signal, 0);
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(out, "Test Record:\n"
                       "This program will assess the wav file below according to the sentence\n"
                       "Wav file: a.wav\n"
                       "Sentence: s\n"
                       "Press enter to start...\n");
        EXPECT_EQ(engineLog().back(), "destroy");
    }
}

TEST_F(BadInput, MalformedStringsFromTheEngineArePrintedSafely) {
    std::string longText;  // one, two, three and four bytes a character, near the size an environment allows
    while (longText.size() < 120000) longText += "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x8E\xA4";
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* setting;
        std::string value;
        const char* form;
        std::string shown;
    } results[] = {
        {"SENTENCE_UNITS", "DC00 D800", "normal", replacement + replacement},  // a pair the wrong way round
        {"SENTENCE_UNITS", "0041 D83C", "normal", "A" + replacement},          // cut after a high surrogate
        {"SENTENCE_UNITS", "D83C", "unterminated", replacement},  // what lies past the length is not read
        {"SENTENCE_UNITS", "FFFE FFFF 0000 0041", "normal", "\xEF\xBF\xBE\xEF\xBF\xBF"},
        {"SENTENCE", "", "unterminated", ""},
        {"SENTENCE", "", "huge", ""},
        {"SENTENCE_UNITS", "0041 0000 D800", "huge", ""},
        {"SENTENCE", longText, "normal", longText},
        {"SENTENCE", longText, "unterminated", longText},
    };
    const std::string list = file("list.txt", "x\n");
    for (const auto& result : results) {
        scriptSentence(result.setting, result.value, result.form);
        expectRecognitionShows(list, "1. x\n2. \n", result.shown, result.value.substr(0, 40) + " " + result.form);
    }
}

TEST_F(BadInput, EngineErrorDescriptionsBecomeOneClearLine) {
    std::string longDescription(100000, 'x');
    const struct {
        std::string description, shown;
    } cases[] = {
        // Nothing but white space says nothing: the system's message stands in.
        {"\r\n", "Unspecified error"},
        {"   ", "Unspecified error"},
        {" \t\r\n\v\f", "Unspecified error"},
        {"  Disk full  \r\n", "Disk full"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},  // the engine got U+FFFD for it
        {"tab\there, escape \x1B[0m", "tab\there, escape \x1B[0m"},
        {longDescription + "\nend", longDescription + " end"},
    };
    script("HRESULT", "0x80004005");
    for (const auto& c : cases) {
        script("DESCRIPTION", c.description);
        const ProcessResult r = run({"Assess", "a.wav", "s"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(endsWith(r.out, "Press enter to start...\n"));
        EXPECT_TRUE(r.err == "vokt-tester: Assess failed: " + c.shown + " (HRESULT 0x80004005)\n")
            << r.err.substr(0, 200);
    }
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
        const StreamedRun r = runStreamed(spec({"Recog", "a.wav", list.path()}),
                                          [&](std::string_view piece) { out += piece; });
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
