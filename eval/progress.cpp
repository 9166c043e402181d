/*
 * Builds the progress line as text and keeps one copy of it up to date on a stream. finished only
 * counts; draw turns the counts and the elapsed time into a line, writes it over the last one and
 * remembers its width, which clear uses to wipe it.
 */
#include "progress.h"

#include <cmath>
#include <utility>

#include <vokt/eval/number_text.h>

namespace vokt::eval {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
constexpr int kBarWidth = 20;

std::string clockText(double seconds) {
    // Adding a half rounds to the nearest second: 2.25 shows as 0:02.
    const auto total = static_cast<std::uint64_t>(seconds + 0.5);
    if (total >= 3600)
        return decimal(total / 3600) + ":" + zeroPadded(total / 60 % 60, 2) + ":" + zeroPadded(total % 60, 2);
    return decimal(total / 60) + ":" + zeroPadded(total % 60, 2);
}

}  // namespace

std::string progressLine(std::uint64_t done, std::uint64_t total, double elapsedSeconds, std::uint64_t failures) {
    // An empty run shows a full bar instead of dividing by zero. The bar and the time left both
    // count on done not passing total.
    const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    const int filled = static_cast<int>(std::floor(fraction * kBarWidth));
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] ";
    line += decimal(done) + "/" + decimal(total);
    // Without an item done and some time passed there is no rate to divide by, so dashes stand in.
    if (done > 0 && elapsedSeconds > 0) {
        const double perSecond = static_cast<double>(done) / elapsedSeconds;
        line += "  " + fixed(perSecond, 1) + "/s";
        line += "  " + clockText(static_cast<double>(total - done) / perSecond) + " left";
    } else {
        line += "  -/s  -:-- left";
    }
    line += "  " + decimal(failures) + " failed";
    return line;
}

// The clock is read through the member, since the parameter has been moved from; now_ must stay
// declared before started_.
ProgressDisplay::ProgressDisplay(std::ostream& out, bool enabled, std::uint64_t total, Now now)
    : out_(out), enabled_(enabled), now_(std::move(now)), total_(total), started_(now_()) {}

void ProgressDisplay::finished(bool failed) {
    ++done_;
    if (failed) ++failures_;
}

void ProgressDisplay::draw(bool force) {
    if (!enabled_) return;
    const Clock::time_point now = now_();
    // A width of 0 means no line is showing, so the first drawing, or one after clear, need not
    // wait.
    if (!force && width_ > 0 && now - drawn_ < kRedrawEvery) return;
    drawn_ = now;
    const std::string line =
        progressLine(done_, total_, std::chrono::duration<double>(now - started_).count(), failures_);
    // Blanks over what is left of a longer line before.
    const std::size_t pad = width_ > line.size() ? width_ - line.size() : 0;
    out_ << '\r' << line << std::string(pad, ' ') << std::flush;
    width_ = line.size();
}

void ProgressDisplay::clear() {
    if (!enabled_ || width_ == 0) return;
    out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    width_ = 0;
}

}  // namespace vokt::eval
