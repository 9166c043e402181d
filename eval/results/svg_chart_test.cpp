#include "svg_chart.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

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

TEST(Histogram, CountsItsItemsInWholeNumbers) {
    // A handful of items must not give ticks such as 0, 0.5, 1, 1.5, 2,
    // which the chart shows rounded as 0, 0, 1, 2, 2.
    for (std::size_t n : {1, 2, 3, 5, 7, 9, 40}) {
        Distribution d;
        d.values.assign(n, 50.0);
        const std::string svg = histogramSvg(d, {0, 100}, 20, "", false, "#000", 470);
        // The count ticks stand at the left of the plot; the value axis's
        // last label, also anchored at its end, sits below it (y 157).
        const std::regex tick("<text x=\"[^\"]*\" y=\"([^\"]*)\" text-anchor=\"end\" class=\"tick\">([^<]*)</text>");
        std::vector<std::string> labels;
        for (std::sregex_iterator it(svg.begin(), svg.end(), tick), end; it != end; ++it) {
            if ((*it)[1] != "157.0") labels.push_back((*it)[2]);
        }
        ASSERT_GE(labels.size(), 2u) << n;
        EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size()) << n << " items";
        EXPECT_GE(std::stoul(labels.back()), n) << "the top tick reaches the tallest bar";
        EXPECT_GE(countStep(n), 1.0);
    }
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
