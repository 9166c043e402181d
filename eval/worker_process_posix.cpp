#include "worker_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <vokt/eval/number_text.h>

extern char** environ;

namespace vokt::eval {
namespace {

// The worker finds its input on 3 and its output on 4.
constexpr int kWorkerInput = 3;
constexpr int kWorkerOutput = 4;

[[noreturn]] void raiseErrno(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// A descriptor above the ones the worker is given, closed on exec, so that
// no other worker inherits it and dup2 onto 3 or 4 never meets itself.
int highDescriptor(int fd) {
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    const int error = errno;
    close(fd);
    if (high < 0) raiseErrno("cannot move a pipe", error);
    return high;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

std::size_t readSome(int fd, char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, capacity);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return 0;
    }
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

struct WorkerProcess::Impl {
    pid_t pid = -1;
    int toWorker = -1;
    int fromWorker = -1;
    bool reaped = false;
};

WorkerProcess::WorkerProcess(const std::string& executable, const std::string& progId)
    : impl_(std::make_unique<Impl>()) {
    // A worker gone mid-write must be a failed write, not the end of the parent.
    signal(SIGPIPE, SIG_IGN);
    int input[2], output[2];
    if (pipe(input) != 0) raiseErrno("cannot make a pipe", errno);
    if (pipe(output) != 0) {
        const int error = errno;
        close(input[0]);
        close(input[1]);
        raiseErrno("cannot make a pipe", error);
    }
    int childIn = highDescriptor(input[0]);
    impl_->toWorker = highDescriptor(input[1]);
    impl_->fromWorker = highDescriptor(output[0]);
    int childOut = highDescriptor(output[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    posix_spawn_file_actions_adddup2(&actions, childIn, kWorkerInput);
    posix_spawn_file_actions_adddup2(&actions, childOut, kWorkerOutput);
    // Nothing else of the parent's: not the results file or the manifest it
    // has open, nor what it inherited itself.
    posix_spawn_file_actions_addclosefrom_np(&actions, kWorkerOutput + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: the terminal's Ctrl-C reaches the parent only.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    std::string arg0 = executable, mode = kWorkerModeArgument, engine = progId;
    char* argv[] = {arg0.data(), mode.data(), engine.data(), nullptr};
    const int rc = posix_spawn(&impl_->pid, executable.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeIfOpen(childIn);
    closeIfOpen(childOut);
    if (rc != 0) {
        closeIfOpen(impl_->toWorker);
        closeIfOpen(impl_->fromWorker);
        impl_->reaped = true;
        raiseErrno("cannot start a worker from " + executable, rc);
    }
}

WorkerProcess::~WorkerProcess() {
    if (!impl_->reaped) {
        kill();
        wait();
    }
    closeIfOpen(impl_->toWorker);
    closeIfOpen(impl_->fromWorker);
}

std::size_t WorkerProcess::read(char* buffer, std::size_t capacity) {
    return readSome(impl_->fromWorker, buffer, capacity);
}

bool WorkerProcess::write(const std::string& bytes) { return impl_->toWorker >= 0 && writeAll(impl_->toWorker, bytes); }

void WorkerProcess::closeInput() { closeIfOpen(impl_->toWorker); }

void WorkerProcess::kill() {
    if (!impl_->reaped) ::kill(impl_->pid, SIGKILL);
}

std::string WorkerProcess::wait() {
    if (impl_->reaped) return "ended";
    int status = 0;
    while (waitpid(impl_->pid, &status, 0) < 0) {
        if (errno != EINTR) {
            impl_->reaped = true;
            return "ended";
        }
    }
    impl_->reaped = true;
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        const char* name = strsignal(number);
        return "signal " + decimal(number) + (name != nullptr ? std::string(" (") + name + ")" : "");
    }
    return "exit status " + decimal(WEXITSTATUS(status));
}

struct WorkerChannel::Impl {
    int input = kWorkerInput;
    int output = kWorkerOutput;
};

WorkerChannel::WorkerChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WorkerChannel::~WorkerChannel() = default;

std::unique_ptr<WorkerChannel> WorkerChannel::open(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) return nullptr;
    if (fcntl(kWorkerInput, F_GETFD) < 0 || fcntl(kWorkerOutput, F_GETFD) < 0) return nullptr;
    // Should the parent die, its Ctrl-C or a broken pipe must not make this
    // worker look crashed to anyone; it ends at the end of its input.
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    // A parent killed outright cannot end its workers: a worker stuck in an
    // engine call would never see the end of its input, so it goes with the
    // parent instead (unless the parent is gone already).
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) return nullptr;
    return std::make_unique<WorkerChannel>(std::make_unique<Impl>());
}

std::size_t WorkerChannel::read(char* buffer, std::size_t capacity) { return readSome(impl_->input, buffer, capacity); }

bool WorkerChannel::write(const std::string& bytes) { return writeAll(impl_->output, bytes); }

std::string currentExecutable() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) throw std::runtime_error("cannot find the running program: " + std::string(std::strerror(errno)));
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace vokt::eval
