/*
 * Turns a ProcessSpec into spawn file actions, starts the child, and follows it by polling until
 * it ends or its deadline passes. Output goes to files rather than pipes, so a child that writes a
 * lot never blocks on the test, and the waits can reread the files while it runs. The poll in
 * running() also reaps the child and stores its exit status, which wait() later puts in the result
 * with the captured text. The waiting methods share one deadline.
 */
#include <vokt/test/process.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vokt::test {
namespace {

// Joined with the process id in the capture file names, so that runs sharing a folder get
// different files: run1234-0.out, then run1234-1.out. Atomic because threads may start runs at the
// same time.
std::atomic<unsigned> gSerial{0};

}  // namespace

// Splitting at the first '=' keeps any later one in the value: A=b=c gives A the value b=c. An
// entry with no '=' is dropped, and the result is sorted by name because it passes through a map.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            merged[name] = *value;
        else
            merged.erase(name);
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : merged) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into the strings' own buffers, so adding to the vector or changing a text
// afterwards can leave them dangling.
std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The posix_spawn functions return the error number instead of setting errno, so the message is
// made from rc.
void checkSpawn(int rc, const char* what) {
    if (rc != 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(rc));
}

// A file that cannot be opened reads as empty text. blockedReading relies on this when a thread
// ends between being listed and being read.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// For example, "a\r\nb\n" becomes "a\nb", the marker, then "\n". A CR with no LF after it stays,
// and of two CRs before a LF one is left.
std::string fromTextMode(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\n') {
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            else
                text += kLoneLineFeed;
        }
        text += c;
    }
    return text;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

RunningProcess::RunningProcess(const ProcessSpec& spec) : spec_(spec) {
    const std::string stem =
        spec.captureDirectory + "/run" + std::to_string(getpid()) + "-" + std::to_string(gSerial++);
    outPath_ = stem + ".out";
    errPath_ = stem + ".err";
    const std::string inPath = stem + ".in";

    posix_spawn_file_actions_t actions;
    checkSpawn(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    int pipeFds[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    switch (spec.input) {
        case Input::Closed:
            checkSpawn(posix_spawn_file_actions_addclose(&actions, 0), "addclose");
            break;
        case Input::Bytes:
            writeFile(inPath, spec.stdinBytes);
            checkSpawn(posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0), "addopen");
            break;
        case Input::Pipe:
        case Input::OpenPipe:
            // Close-on-exec keeps the writing end out of the child. If the child held it too, its
            // reads would never reach end of file after closeInput. The dup2 action leaves
            // descriptor 0 open across the exec.
            if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
            checkSpawn(posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0), "adddup2");
            break;
    }
    if (spec.stdoutClosedPipe) {
        if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        checkSpawn(posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1), "adddup2");
        std::ofstream touch(outPath_);  // nothing can be captured
    } else {
        checkSpawn(posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                   "addopen");
    }
    checkSpawn(posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
               "addopen");
    // File actions run in the order they were added, so the change of folder comes after the
    // opens: a relative capture path still means the parent's folder, where captured() reads it.
    if (!spec.workingDirectory.empty())
        checkSpawn(posix_spawn_file_actions_addchdir_np(&actions, spec.workingDirectory.c_str()), "addchdir");

    std::vector<std::string> env = mergedEnvironment(spec.environment);
    std::vector<char*> envp = nullTerminated(env);
    std::vector<std::string> args = spec.argv;
    std::vector<char*> argv = nullTerminated(args);

    const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[0] != -1) close(pipeFds[0]);
    if (outPipe[1] != -1) close(outPipe[1]);
    if (outPipe[0] != -1) close(outPipe[0]);  // the reader goes at once
    checkSpawn(rc, "posix_spawnp");
    inputWriter_ = pipeFds[1];
    // Counted from the spawn and never renewed: with a timeout of 60 s, 20 s spent in
    // waitForOutput leave wait() 40 s.
    deadline_ = std::chrono::steady_clock::now() + spec.timeout;
}

// A test that leaves early, by an exception say, must not leave a child running. The waitpid after
// the kill collects it, so no zombie remains.
RunningProcess::~RunningProcess() {
    closeInput();
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

namespace {

// LeakSanitizer, stopping the program's threads at exit to look for leaks,
// says so on stderr when one of them cannot be stopped in time ("==12==Unable
// to get registers from thread 11."), which a loaded machine makes happen now
// and then. The line tells nothing of the program, and a leak it then finds
// still fails the run by its exit status, so the tests read stderr without it.
std::string withoutSanitizerNoise(std::string err) {
    static const std::string kNoise = "Unable to get registers from thread";
    // After an erase, `at` stays put because the next line has moved there; otherwise it steps
    // past the line break. In "==12==Unable..." the second "==" is at 4, so the phrase is compared
    // from 6. Testing second < end first keeps npos out of that compare, which would throw.
    for (std::size_t at = 0; at < err.size();) {
        const std::size_t end = std::min(err.find('\n', at), err.size());
        const std::size_t second = err.find("==", at + 2);
        const bool noise =
            err.compare(at, 2, "==") == 0 && second < end && err.compare(second + 2, kNoise.size(), kNoise) == 0;
        if (noise) {
            err.erase(at, end - at + (end < err.size() ? 1 : 0));
        } else {
            at = end + 1;
        }
    }
    return err;
}

}  // namespace

std::string RunningProcess::captured(const std::string& path) const {
    const std::string bytes = readFile(path);
    return spec_.textModeOutput ? fromTextMode(bytes) : bytes;
}

std::string RunningProcess::outputSoFar() const { return captured(outPath_); }

bool RunningProcess::waitForOutput(const std::function<bool(const std::string&)>& done) {
    while (std::chrono::steady_clock::now() < deadline_) {
        if (done(outputSoFar())) return true;
        // The child may have written its last text between the read above and its end, so the
        // output is read once more before the answer is given.
        if (!running()) return done(outputSoFar());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

namespace {

// Whether a thread of process `pid` is blocked in a read of the object with
// this device and inode. The kernel shows a sleeping thread's system call,
// with its arguments, in /proc/<pid>/task/<tid>/syscall ("running" while it
// runs); the first argument of the read calls is the descriptor.
bool blockedReading(int pid, dev_t device, ino_t inode) {
    const std::string process = "/proc/" + std::to_string(pid);
    DIR* tasks = opendir((process + "/task").c_str());
    if (tasks == nullptr) return false;
    bool found = false;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::istringstream call(readFile(process + "/task/" + task->d_name + "/syscall"));
        long number = -1;
        std::string first;
        // "running" does not parse as a number, so such a thread is skipped.
        if (!(call >> number >> first)) continue;
        if (number != SYS_read && number != SYS_readv && number != SYS_pread64 && number != SYS_preadv) continue;
        struct stat object;
        // The argument is shown in hexadecimal, as 0x0 for descriptor 0. Calling stat on the /proc
        // entry follows it to the open object, so a duplicated descriptor matches as well.
        const std::string fd = process + "/fd/" + std::to_string(std::stol(first, nullptr, 16));
        if (stat(fd.c_str(), &object) == 0 && object.st_dev == device && object.st_ino == inode) found = true;
    }
    closedir(tasks);
    return found;
}

}  // namespace

bool RunningProcess::waitUntilBlockedReading(const std::string& path) {
    struct stat object;
    // Both ends of a pipe share one device and inode, so the writer kept here identifies what the
    // child reads. With an empty path and no open input pipe, fstat fails and the call raises.
    const int statted = path.empty() ? fstat(inputWriter_, &object) : stat(path.c_str(), &object);
    if (statted != 0) throw std::runtime_error("cannot find what the child is to read: " + path);
    while (std::chrono::steady_clock::now() < deadline_) {
        if (!running()) return false;
        if (blockedReading(pid_, object.st_dev, object.st_ino)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void RunningProcess::type(const std::string& bytes) {
    if (inputWriter_ == -1) throw std::runtime_error("no input pipe");
    // With SIGPIPE ignored, writing to a child that has gone returns an error, raised below,
    // instead of killing the test process.
    signal(SIGPIPE, SIG_IGN);
    if (write(inputWriter_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("write to the child's input failed");
}

void RunningProcess::closeInput() {
    if (inputWriter_ != -1) {
        close(inputWriter_);
        inputWriter_ = -1;
    }
}

void RunningProcess::sendSignal(int number) {
    // Once reaped, the process id may belong to another process, so no signal is sent.
    if (!reaped_ && pid_ > 0) kill(pid_, number);
}

// The kernel hands over an exit status once, so it is stored here and later calls return at once.
// Exit 3 gives status_ 3 and signal_ 0; death by SIGINT leaves status_ at -1 and sets signal_ to
// 2.
bool RunningProcess::running() {
    if (reaped_) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    reaped_ = true;
    if (r == pid_) {
        if (WIFEXITED(status)) status_ = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
    }
    return false;
}

ProcessResult RunningProcess::wait() {
    ProcessResult result;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline_) {
            result.timedOut = true;
            kill(pid_, SIGKILL);
            // This status is discarded, so a run that timed out reports status -1 and signal 0,
            // and timedOut is what tells it apart.
            waitpid(pid_, nullptr, 0);
            reaped_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The pipe is closed after the child has ended, so a child waiting on an open, silent pipe
    // stays blocked until the timeout.
    closeInput();
    result.status = status_;
    result.signal = signal_;
    result.out = captured(outPath_);
    result.err = withoutSanitizerNoise(captured(errPath_));
    return result;
}

ProcessSpec boundByPermissions(ProcessSpec spec) {
    if (geteuid() != 0) return spec;
    // Dropped from the bounding set, the capabilities cannot come back at
    // exec, which gives root the whole set otherwise.
    const char* const drop[] = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                                "--bounding-set=-dac_override,-dac_read_search", "--"};
    // The command {"prog", "a"} becomes setpriv, its options, "--", prog, a. The "--" keeps the
    // program's own arguments from being read as setpriv's options.
    spec.argv.insert(spec.argv.begin(), std::begin(drop), std::end(drop));
    return spec;
}

ProcessResult runProcess(const ProcessSpec& spec) {
    RunningProcess process(spec);
    // Nobody can type during this call, so a Pipe child gets end of file at once; an OpenPipe
    // child does not.
    if (spec.input == Input::Pipe) process.closeInput();
    return process.wait();
}

}  // namespace vokt::test
