/*
 * Tests the progress line as plain text first, then the display that redraws it, writing to a
 * string stream so that every byte, carriage returns included, can be compared.
 */
#include "progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vokt::eval {
namespace {

TEST(Progress, TheLineShowsDoneRateTimeLeftAndFailures) {
    EXPECT_EQ(progressLine(0, 200, 0.0, 0), "[....................] 0/200  -/s  -:-- left  0 failed");
    // 50 items in 10 s make 5.0/s, so the other 150 take 30 s; a quarter of the 20 cells is
    // filled.
    EXPECT_EQ(progressLine(50, 200, 10.0, 3), "[#####...............] 50/200  5.0/s  0:30 left  3 failed");
    // 7200 s left goes over to hours, and a share this small is rounded down to no cell at all.
    EXPECT_EQ(progressLine(1, 7201, 1.0, 0), "[....................] 1/7201  1.0/s  2:00:00 left  0 failed");
    EXPECT_EQ(progressLine(200, 200, 4.0, 0), "[####################] 200/200  50.0/s  0:00 left  0 failed");
}

TEST(Progress, NothingIsWrittenWhenNotEnabled) {
    std::ostringstream out;
    ProgressDisplay progress(out, false, 10);
    progress.finished(true);
    // Even a forced drawing must stay silent when the display is off.
    progress.draw(true);
    progress.clear();
    EXPECT_EQ(out.str(), "");
}

TEST(Progress, RedrawsInPlaceAtMostEveryQuarterSecondAndWipesItsLine) {
    // The display's own clock, so that no stall of the machine between two
    // calls decides what is drawn.
    ProgressDisplay::Clock::time_point now{};
    auto advance = [&](int ms) { now += std::chrono::milliseconds(ms); };
    std::ostringstream out;
    ProgressDisplay progress(out, true, 10, [&] { return now; });
    progress.draw(true);
    const std::string first = out.str();
    ASSERT_EQ(first, "\r[....................] 0/10  -/s  -:-- left  0 failed");
    progress.finished(false);
    advance(249);
    progress.draw();  // too soon after the last one
    EXPECT_EQ(out.str(), first);
    // This makes exactly 250 ms, the shortest wait that allows a redraw.
    advance(1);
    progress.draw();
    // One item in 0.25 s is 4.0/s, and the nine left need 2.25 s.
    EXPECT_EQ(out.str(), first + "\r[##..................] 1/10  4.0/s  0:02 left  0 failed");
    progress.finished(true);
    advance(1);
    progress.draw(true);  // forced, however soon
    EXPECT_NE(out.str().find("2/10  8.0/s  0:01 left  1 failed"), std::string::npos) << out.str();
    // Emptied so that what follows is the wipe alone.
    out.str("");
    progress.clear();
    const std::string wiped = out.str();
    EXPECT_EQ(wiped.front(), '\r');
    EXPECT_EQ(wiped.back(), '\r');
    EXPECT_EQ(wiped.find_first_not_of(" \r"), std::string::npos);
}

}  // namespace
}  // namespace vokt::eval
