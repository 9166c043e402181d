// The one-line progress display on a terminal: items done of the total, the
// rate, the time left and the failures so far, redrawn in place a few times
// a second at most.
#ifndef VOKT_EVAL_PROGRESS_H
#define VOKT_EVAL_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace vokt::eval {

// "[#####.....]  512/1000  41.2/s  0:11 left  3 failed"
std::string progressLine(std::uint64_t done, std::uint64_t total, double elapsedSeconds, std::uint64_t failures);

class ProgressDisplay {
public:
    using Clock = std::chrono::steady_clock;
    // Where the display reads the time: the steady clock, or a test's own.
    using Now = std::function<Clock::time_point()>;

    // Draws on `out` when `enabled`; otherwise does nothing at all.
    ProgressDisplay(std::ostream& out, bool enabled, std::uint64_t total, Now now = Clock::now);

    void finished(bool failed);
    // Redraws when the last drawing is old enough, or `force`.
    void draw(bool force = false);
    // Wipes the line, before other text goes to the stream.
    void clear();

private:
    std::ostream& out_;
    bool enabled_;
    Now now_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::uint64_t failures_ = 0;
    Clock::time_point started_;
    Clock::time_point drawn_;
    std::size_t width_ = 0;
};

}  // namespace vokt::eval

#endif
