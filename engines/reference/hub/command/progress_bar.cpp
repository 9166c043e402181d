/*
 * Shows a download's progress in one of two ways, chosen once by terminal_: a line redrawn in
 * place, or a few plain lines. start sets the counters, advance updates them and decides whether
 * to print, and finish or stop ends the file. width_ is the length of the line now on the screen,
 * 0 when there is none; draw, wipe and stop rely on it to leave no remains.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace vokt::reference::hub {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr int kBarWidth = 20;
// Smaller files get no quarter lines off a terminal: they are done at once.
constexpr std::uint64_t kQuarterLinesFrom = 1000000;

std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Rounded down, so that 100% appears only when the bytes are all there: 999 of 1000 gives 99%. An
// empty file counts as complete.
std::string percent(std::uint64_t have, std::uint64_t total) {
    const int value =
        total == 0 ? 100 : static_cast<int>(std::floor(100.0 * static_cast<double>(have) / static_cast<double>(total)));
    return std::to_string(value) + "%";
}

}  // namespace

// The value is divided until it prints below 1000.0 or the units run out; from there on it stays
// in TB.
std::string byteCount(std::uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + " B";
    static const char* const units[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    // 999.95 kB would print as 1000.0 kB: that is 1.0 MB.
    while (value >= 999.95 && unit < 3) {
        value /= 1000.0;
        ++unit;
    }
    return oneDecimal(value) + " " + units[unit];
}

std::string progressLine(const std::string& file, std::uint64_t have, std::uint64_t total, double bytesPerSecond) {
    const double fraction = total == 0 ? 1.0 : static_cast<double>(have) / static_cast<double>(total);
    // Each cell stands for 5%, so 35.01% fills 7. The limit keeps the count of dots from going
    // negative if have exceeds total.
    const int filled = std::min(kBarWidth, static_cast<int>(std::floor(fraction * kBarWidth)));
    std::string line = file + "  [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]  " + byteCount(have) +
                       " / " + byteCount(total) + "  ";
    const std::string share = percent(have, total);
    // Padded to the width of "100%", so the rate after it stays in its column.
    line += std::string(share.size() < 4 ? 4 - share.size() : 0, ' ') + share;
    line += "  " + (bytesPerSecond > 0 ? byteCount(static_cast<std::uint64_t>(bytesPerSecond)) + "/s" : "-/s");
    return line;
}

ProgressBar::ProgressBar(std::ostream& out, bool terminal, Now now)
    : out_(out), terminal_(terminal), now_(std::move(now)) {}

// The average since start, without the bytes that were there before: 2.5 MB growing to 3.0 MB in 1
// s is 500 kB/s.
double ProgressBar::rate(Clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - started_).count();
    return seconds > 0 ? static_cast<double>(have_ - startedWith_) / seconds : 0.0;
}

// The quarters already behind are marked as said: 2500000 of 4000000 gives 2, so the next line is
// the one at 75%. An empty file starts at 4, with none to come.
void ProgressBar::start(const std::string& file, std::uint64_t total, std::uint64_t have) {
    file_ = file;
    total_ = total;
    startedWith_ = have_ = have;
    started_ = now_();
    active_ = true;
    // A resumed download says nothing of the quarters it had before.
    quartersSaid_ = total == 0 ? 4 : static_cast<int>(4 * have / total);
    if (terminal_) {
        width_ = 0;
        draw();
    }
}

void ProgressBar::advance(std::uint64_t have) {
    have_ = have;
    const Clock::time_point now = now_();
    if (terminal_) {
        if (now - drawn_ >= kRedrawEvery) draw();
        return;
    }
    // This also keeps a total of 0 from the division below.
    if (total_ < kQuarterLinesFrom) return;
    const int quarters = static_cast<int>(4 * have_ / total_);
    // The fourth quarter is left to finish. A jump over several quarters prints one line, for the
    // last of them.
    if (quarters > quartersSaid_ && quarters < 4) {
        quartersSaid_ = quarters;
        out_ << file_ << ": " << byteCount(have_) << " / " << byteCount(total_) << " (" << percent(have_, total_)
             << "), " << byteCount(static_cast<std::uint64_t>(rate(now))) << "/s\n"
             << std::flush;
    }
}

void ProgressBar::finish(const std::string& outcome) {
    const Clock::time_point now = now_();
    // The closing line may be shorter than the bar, so the bar is blanked first.
    if (terminal_) wipe();
    const double seconds = std::chrono::duration<double>(now - started_).count();
    out_ << file_ << ": " << byteCount(total_) << ", " << outcome;
    // The time of a small file says nothing but the latency.
    if (have_ - startedWith_ >= kQuarterLinesFrom && seconds > 0)
        out_ << " (" << oneDecimal(seconds) << " s, " << byteCount(static_cast<std::uint64_t>(rate(now))) << "/s)";
    out_ << "\n" << std::flush;
    active_ = false;
}

void ProgressBar::note(const std::string& line) {
    if (terminal_) wipe();
    out_ << line << "\n" << std::flush;
    if (terminal_ && active_) draw();
}

void ProgressBar::stop() {
    // With no bar on the screen, as after finish, a line break would only leave an empty line.
    if (terminal_ && width_ > 0) out_ << "\n" << std::flush;
    width_ = 0;
    active_ = false;
}

void ProgressBar::draw() {
    drawn_ = now_();
    const std::string line = progressLine(file_, have_, total_, rate(drawn_));
    // Blanks over what is left of a longer line before.
    const std::size_t pad = width_ > line.size() ? width_ - line.size() : 0;
    out_ << '\r' << line << std::string(pad, ' ') << std::flush;
    width_ = line.size();
}

void ProgressBar::wipe() {
    if (width_ == 0) return;
    // Ends with the cursor in the first column, where the next text starts.
    out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    width_ = 0;
}

}  // namespace vokt::reference::hub
