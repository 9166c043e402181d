// The progress of a download on standard error. On a terminal, one line
// redrawn in place a few times a second:
//
//   model.safetensors  [#######.............]  132.1 MB / 377.6 MB   35%  41.2 MB/s
//
// Elsewhere (a log, a CI job) a few plain lines: one at each quarter of a
// large file, and one when a file is done.
#ifndef VOKT_MODEL_PROGRESS_BAR_H
#define VOKT_MODEL_PROGRESS_BAR_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace vokt::reference::hub {

// "0 B", "1.6 kB", "377.6 MB", "1.2 GB": decimal units, as the hub shows sizes.
std::string byteCount(std::uint64_t bytes);
// The bar's line, for `have` of `total` bytes at `bytesPerSecond` (0: not known yet).
std::string progressLine(const std::string& file, std::uint64_t have, std::uint64_t total, double bytesPerSecond);

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;
    // Where the bar reads the time: the steady clock, or a test's own.
    using Now = std::function<Clock::time_point()>;

    ProgressBar(std::ostream& out, bool terminal, Now now = Clock::now);

    // A file's download begins, `have` of its `total` bytes already there.
    void start(const std::string& file, std::uint64_t total, std::uint64_t have);
    // It now has `have` bytes.
    void advance(std::uint64_t have);
    // It is done; `outcome` says how ("verified").
    void finish(const std::string& outcome);
    // A line of its own; on a terminal the bar is drawn again below it.
    void note(const std::string& line);
    // Leaves a drawn bar as it stands and ends its line, so that what comes
    // next (an error) starts a line of its own.
    void stop();

private:
    void draw();
    void wipe();
    double rate(Clock::time_point now) const;

    std::ostream& out_;
    bool terminal_;
    Now now_;
    std::string file_;
    std::uint64_t total_ = 0;
    std::uint64_t startedWith_ = 0;
    std::uint64_t have_ = 0;
    Clock::time_point started_;
    Clock::time_point drawn_;
    int quartersSaid_ = 0;
    std::size_t width_ = 0;
    bool active_ = false;
};

}  // namespace vokt::reference::hub

#endif
