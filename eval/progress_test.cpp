#include "progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vokt::eval {
namespace {

TEST(Progress, TheLineShowsDoneRateTimeLeftAndFailures) {
    EXPECT_EQ(progressLine(0, 200, 0.0, 0), "[....................] 0/200  -/s  -:-- left  0 failed");
    EXPECT_EQ(progressLine(50, 200, 10.0, 3), "[#####...............] 50/200  5.0/s  0:30 left  3 failed");
    EXPECT_EQ(progressLine(1, 7201, 1.0, 0), "[....................] 1/7201  1.0/s  2:00:00 left  0 failed");
    EXPECT_EQ(progressLine(200, 200, 4.0, 0), "[####################] 200/200  50.0/s  0:00 left  0 failed");
}

TEST(Progress, NothingIsWrittenWhenNotEnabled) {
    std::ostringstream out;
    ProgressDisplay progress(out, false, 10);
    progress.finished(true);
    progress.draw(true);
    progress.clear();
    EXPECT_EQ(out.str(), "");
}

TEST(Progress, RedrawsInPlaceAndWipesItsLine) {
    std::ostringstream out;
    ProgressDisplay progress(out, true, 10);
    progress.draw(true);
    const std::string first = out.str();
    ASSERT_EQ(first.substr(0, 2), "\r[");
    progress.finished(false);
    progress.draw();  // too soon after the last one
    EXPECT_EQ(out.str(), first);
    progress.draw(true);
    EXPECT_NE(out.str().find("1/10"), std::string::npos);
    out.str("");
    progress.clear();
    const std::string wiped = out.str();
    EXPECT_EQ(wiped.front(), '\r');
    EXPECT_EQ(wiped.back(), '\r');
    EXPECT_EQ(wiped.find_first_not_of(" \r"), std::string::npos);
}

}  // namespace
}  // namespace vokt::eval
