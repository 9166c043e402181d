/*
 * Runs one child process and hands its standard output to a callback piece by piece, without
 * gathering it here. File actions set up the child's streams and folder; the parent then drops its
 * spare pipe ends, reads until end of file or the deadline, and last reaps the child. Unless the
 * options say otherwise, standard error goes to a file that is read back after the exit.
 */
#include <vokt/test/streamed_run.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vokt::test {

StreamedRun runStreamed(const ProcessSpec& spec, const std::function<void(std::string_view)>& consume,
                        const StreamOptions& options) {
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
        // Opened without O_CREAT, so the path must already exist, as a device does.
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
    // File actions run in the order added, so a relative stdoutPath or captureDirectory is
    // resolved before the child changes folder.
    checkSpawn(posix_spawn_file_actions_addchdir_np(&actions, spec.workingDirectory.c_str()), "addchdir");

    std::vector<std::string> env = mergedEnvironment(spec.environment);
    std::vector<char*> envp = nullTerminated(env);
    std::vector<std::string> args = spec.argv;
    std::vector<char*> argv = nullTerminated(args);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held outPipe[1], the read loop would never see end of file. Closing
    // errPipe[0] leaves the child's standard error as a pipe without a reader.
    for (int fd : {outPipe[1], errPipe[0], errPipe[1]})
        if (fd != -1) close(fd);
    if (rc != 0) {
        if (outPipe[0] != -1) close(outPipe[0]);
        checkSpawn(rc, "posix_spawnp");
    }

    StreamedRun run;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    auto expired = [&] { return std::chrono::steady_clock::now() >= deadline; };
    // Past the deadline the child is killed, so that the wait below ends; a
    // child that hangs with its output open would otherwise hold the test
    // until ctest's own timeout, which names no cause.
    auto giveUp = [&] {
        run.timedOut = true;
        kill(pid, SIGKILL);
    };
    if (outPipe[0] != -1) {
        std::vector<char> buffer(1 << 20);
        while (!run.timedOut) {
            pollfd ready{outPipe[0], POLLIN, 0};
            if (poll(&ready, 1, 100) == 0) {
                if (expired()) giveUp();
                continue;
            }
            const ssize_t n = read(outPipe[0], buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            // Zero means that no process holds the write end any more; the child itself may still
            // run, so the wait below keeps checking the deadline.
            if (n <= 0) break;
            // The view points into the buffer, which the next read overwrites, and a piece may end
            // in the middle of a line or character.
            consume(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
        close(outPipe[0]);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        // Before the deadline the wait polls, so that the time can be checked; after the kill it
        // may block. Until this call reaps the child its pid cannot be reused, so giveUp hits the
        // right process.
        const pid_t r = wait4(pid, &status, run.timedOut ? 0 : WNOHANG, &usage);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) throw std::runtime_error("wait4 failed");
        if (!run.timedOut && expired()) giveUp();
        if (!run.timedOut) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.peakRssKiB = usage.ru_maxrss;
    // In the other two cases this run did not write the file.
    if (!options.stderrClosedPipe && !options.stderrClosed) run.err = readFile(errPath);
    return run;
}

}  // namespace vokt::test
