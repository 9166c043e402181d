#include "svg_chart.h"

#include <gtest/gtest.h>

namespace vokt::eval {
namespace {

TEST(BinCounts, PutsBoundariesInTheBinAboveAndTheEndsInTheOuterBins) {
    const struct {
        std::vector<double> values;
        double low, high;
        std::size_t bins;
        std::vector<std::uint64_t> counts;
    } cases[] = {
        {{0, 4.99, 5, 9.99, 10}, 0, 10, 2, {2, 3}},
        {{-3, 0, 100, 250}, 0, 100, 4, {2, 0, 0, 2}},
        {{25, 50, 75}, 0, 100, 4, {0, 1, 1, 1}},
        {{}, 0, 100, 3, {0, 0, 0}},
        {{1, 2}, 5, 5, 2, {0, 0}},  // an empty range counts nothing rather than dividing by zero
    };
    for (const auto& c : cases) EXPECT_EQ(binCounts(c.values, c.low, c.high, c.bins), c.counts);
}

TEST(NiceStep, CutsARangeIntoRoundSteps) {
    const struct {
        double range;
        int parts;
        double step;
    } cases[] = {{100, 5, 20}, {100, 10, 10}, {1, 5, 0.2}, {0.75, 6, 0.2}, {30, 6, 5}, {7, 4, 2}, {0, 5, 1}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(niceStep(c.range, c.parts), c.step) << c.range << "/" << c.parts;
}

TEST(ScoreAxis, WidensZeroToAHundredToTakeInStrayScores) {
    Distribution inside, outside;
    inside.values = {12, 95};
    outside.values = {-12.5, 50, 131};
    EXPECT_EQ(scoreAxis(inside).low, 0);
    EXPECT_EQ(scoreAxis(inside).high, 100);
    EXPECT_EQ(scoreAxis(outside).low, -20);
    EXPECT_EQ(scoreAxis(outside).high, 140);
}

}  // namespace
}  // namespace vokt::eval
