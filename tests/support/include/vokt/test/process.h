// Runs a program (the tester, mostly) as a child process, the way an operator
// or a script would: arguments as given, standard input from a file, a pipe
// or closed, standard output and error captured into files. Every
// end-to-end suite spawns its processes through this.
#ifndef VOKT_TESTS_SUPPORT_PROCESS_H
#define VOKT_TESTS_SUPPORT_PROCESS_H

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vokt::test {

enum class Input {
    Closed,    // descriptor 0 closed
    Bytes,     // a file holding `stdinBytes`, so reads end at its end
    Pipe,      // a pipe the test writes to while the child runs
    OpenPipe,  // a pipe kept open and never written: any read blocks
};

struct ProcessSpec {
    std::vector<std::string> argv;                                  // argv[0] is the program run
    std::map<std::string, std::optional<std::string>> environment;  // nullopt removes a variable
    Input input = Input::Closed;
    std::string stdinBytes;
    bool stdoutClosedPipe = false;  // standard output a pipe whose reader has gone
    std::string workingDirectory;
    std::string captureDirectory;  // where stdout and stderr are captured
    // The child writes both streams in text mode, each LF as CR LF (the
    // Windows C run-time's way): the captured text gets its LFs back, and a
    // LF that came without its CR shows as kLoneLineFeed, so that a transcript
    // comparison catches output that bypassed text mode.
    bool textModeOutput = false;
    std::chrono::milliseconds timeout{60000};
};

struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or -1 when it did not exit
    int signal = 0;   // the signal that ended it, if any
    bool timedOut = false;
};

inline constexpr char kLoneLineFeed[] = "<LF without CR>";

// Text-mode output back to the text that was written: each CR LF is a LF.
std::string fromTextMode(const std::string& bytes);

class RunningProcess {
public:
    explicit RunningProcess(const ProcessSpec& spec);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    // What the child has written to standard output so far.
    std::string outputSoFar() const;
    // Waits (up to the timeout) until `done` holds for the output so far.
    bool waitForOutput(const std::function<bool(const std::string&)>& done);
    // Waits (up to the timeout) until a thread of the child is blocked in a
    // read of `path` (a FIFO, say), or of its input pipe when `path` is
    // empty: the point where a program that waits for input must stop.
    // False when the child ends first, or never gets there.
    bool waitUntilBlockedReading(const std::string& path = {});
    // Writes to the child's standard input (Input::Pipe only).
    void type(const std::string& bytes);
    void closeInput();
    // Still running?
    bool running();
    // Sends the child a signal (SIGINT, say), while it runs.
    void sendSignal(int signal);
    ProcessResult wait();

private:
    std::string captured(const std::string& path) const;

    ProcessSpec spec_;
    std::string outPath_, errPath_;
    int pid_ = -1;
    int inputWriter_ = -1;
    int status_ = -1, signal_ = 0;
    bool reaped_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

ProcessResult runProcess(const ProcessSpec& spec);

// The same run, held by file permissions as any user is, even when the test
// runs as root: the child goes without the two capabilities that let root
// read, write and search past them, and stays root otherwise (it still owns
// the files the test made). Lets a test see a file it cannot read or a
// folder it cannot write in whatever account it runs.
ProcessSpec boundByPermissions(ProcessSpec spec);

// This process's environment with the changes applied, as NAME=value entries.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::optional<std::string>>& changes);
// The texts as an argv- or envp-style array, valid while the texts live.
std::vector<char*> nullTerminated(std::vector<std::string>& texts);
// Raises when a posix_spawn call returned an error.
void checkSpawn(int rc, const char* what);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace vokt::test

#endif
