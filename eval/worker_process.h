// A worker: this same program started again in its hidden worker mode, with
// one pipe to it and one back. The parent side starts, feeds, reads and ends
// it; the worker side finds its ends of the pipes. The worker's standard
// output goes to the parent's standard error, so whatever an engine prints
// stays out of the protocol and out of the summary, and the worker is kept
// out of the terminal's interrupts: only the parent decides when it ends.
#ifndef VOKT_EVAL_WORKER_PROCESS_H
#define VOKT_EVAL_WORKER_PROCESS_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vokt::eval {

// The first argument that puts the program in worker mode.
inline constexpr char kWorkerModeArgument[] = "--worker-mode";

class WorkerProcess {
public:
    // Starts `executable` in worker mode for the engine `progId`. Raises a
    // std::runtime_error when the process cannot be started.
    WorkerProcess(const std::string& executable, const std::string& progId);
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Blocks until the worker writes; 0 once it has gone. One thread reads
    // while another writes.
    std::size_t read(char* buffer, std::size_t capacity);
    // False when the worker has gone.
    bool write(const std::string& bytes);
    // Tells the worker to finish: it ends at the end of its input.
    void closeInput();
    // Ends the worker at once.
    void kill();
    // Waits for the worker to end and says how it ended: "exit status 3",
    // "signal 6 (Aborted)".
    std::string wait();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The worker's own ends of the pipes, found from its arguments (the ones
// after the engine's ProgID).
class WorkerChannel {
public:
    // Null when the arguments name no channel.
    static std::unique_ptr<WorkerChannel> open(const std::vector<std::string>& arguments);
    ~WorkerChannel();
    WorkerChannel(const WorkerChannel&) = delete;
    WorkerChannel& operator=(const WorkerChannel&) = delete;

    std::size_t read(char* buffer, std::size_t capacity);  // 0 at the end of the input
    bool write(const std::string& bytes);

    struct Impl;
    explicit WorkerChannel(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// The path of the running program, to start workers from.
std::string currentExecutable();

}  // namespace vokt::eval

#endif
