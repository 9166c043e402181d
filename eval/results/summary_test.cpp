#include <vokt/eval/summary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "results_fixture.h"

namespace vokt::eval {
namespace {

using test::assess;
using test::recog;
using test::sampleRun;
using test::unsuccessful;

Summary summarise(const std::vector<ItemRecord>& records, SummaryOptions options = {}) {
    SummaryAccumulator accumulator(std::move(options));
    for (const auto& r : records) accumulator.add(r);
    return accumulator.summary();
}

// Comparing line numbers checks which records a list holds and their order at once.
std::vector<std::uint64_t> linesOf(const std::vector<ItemRecord>& records) {
    std::vector<std::uint64_t> lines;
    for (const auto& r : records) lines.push_back(r.line);
    return lines;
}

// The reference points into the grouping, so the summary has to outlive it. For a value not found
// the test fails but goes on with an empty group, which has to be static to outlive the call.
const Group& groupOf(const Grouping& grouping, const char* value) {
    for (const auto& g : grouping.groups) {
        if (g.value == value) return g;
    }
    ADD_FAILURE() << "no group " << value << " in " << grouping.name;
    static const Group none;
    return none;
}

TEST(Distribution, InterpolatesPercentilesBetweenNeighbours) {
    const struct {
        std::vector<double> values;
        double p;
        double expected;
    } cases[] = {
        {{5}, 0, 5},
        {{5}, 50, 5},
        {{5}, 100, 5},
        {{1, 2, 3, 4}, 0, 1},
        {{1, 2, 3, 4}, 10, 1.3},
        {{1, 2, 3, 4}, 50, 2.5},
        {{1, 2, 3, 4}, 90, 3.7},
        {{1, 2, 3, 4}, 100, 4},
        {{1, 2, 3}, 50, 2},
        {{1, 2, 3, 4}, 150, 4},
        {{1, 2, 3, 4}, -5, 1},
    };
    // The p = 10 case has rank 0.1 * 3 = 0.3, so it gives 1 + 0.3 * (2 - 1) = 1.3. A p outside 0
    // to 100 is clamped: 150 gives the largest value and -5 the smallest.
    for (const auto& c : cases) {
        Distribution d;
        d.values = c.values;
        EXPECT_NEAR(d.percentile(c.p), c.expected, 1e-12) << "p" << c.p << " of " << c.values.size();
    }
    EXPECT_TRUE(std::isnan(Distribution{}.median()));

    // Between the largest doubles of both signs the difference overflows;
    // the median must not.
    Distribution extremes;
    extremes.values = {-1.7976931348623157e308, 1.7976931348623157e308};
    // The overflowing span makes the code weigh both ends by a half, and the two halves cancel
    // exactly.
    EXPECT_EQ(extremes.median(), 0);
    EXPECT_EQ(extremes.percentile(100), 1.7976931348623157e308);
}

TEST(Summary, CountsGroupsAndRanksASmallRun) {
    const Summary s = summarise(sampleRun());
    EXPECT_EQ(s.items, 12u);
    EXPECT_EQ(s.assessItems, 8u);
    EXPECT_EQ(s.recogItems, 4u);
    EXPECT_EQ(s.count(Status::Ok), 9u);
    EXPECT_EQ(s.count(Status::Failed), 1u);
    EXPECT_EQ(s.count(Status::Timeout), 1u);
    EXPECT_EQ(s.count(Status::Crashed), 1u);
    EXPECT_EQ(s.unsuccessful(), 3u);

    // The crashed Recog item is judged and missed.
    EXPECT_EQ(s.accuracy.judged, 4u);
    EXPECT_EQ(s.accuracy.matched, 2u);
    EXPECT_EQ(s.missedTotal, 1u);
    EXPECT_EQ(linesOf(s.missed), (std::vector<std::uint64_t>{11}));

    EXPECT_EQ(s.scores.values, (std::vector<double>{31.5, 40, 70, 78.5, 85, 91}));
    // Six values put the median at rank 2.5, halfway between 70 and 78.5. The 10th percentile has
    // rank 0.5, between 31.5 and 40, and the 90th rank 4.5, between 85 and 91.
    EXPECT_DOUBLE_EQ(s.scores.median(), 74.25);
    EXPECT_DOUBLE_EQ(s.scores.percentile(10), 35.75);
    EXPECT_DOUBLE_EQ(s.scores.percentile(90), 88);

    ASSERT_EQ(s.byLabel.groups.size(), 2u);
    EXPECT_EQ(s.byLabel.groups[0].value, "changed");
    EXPECT_EQ(s.byLabel.groups[0].items, 4u);
    EXPECT_EQ(s.byLabel.groups[0].scores.values, (std::vector<double>{31.5, 40}));
    EXPECT_EQ(s.byLabel.groups[1].value, "exact");
    EXPECT_DOUBLE_EQ(s.byLabel.groups[1].scores.median(), 81.75);

    ASSERT_EQ(s.byTag.size(), 2u);
    // With no names asked for, tags come in the order in which the items brought them.
    EXPECT_EQ(s.byTag[0].name, "voice");
    EXPECT_EQ(s.byTag[1].name, "condition");
    const Group& awb = groupOf(s.byTag[0], "awb");
    EXPECT_EQ(awb.items, 6u);
    EXPECT_EQ(awb.accuracy.judged, 2u);
    EXPECT_EQ(awb.accuracy.matched, 0u);
    EXPECT_EQ(awb.scores.values, (std::vector<double>{31.5, 70, 85}));
    const Group& slt = groupOf(s.byTag[0], "slt");
    EXPECT_EQ(slt.accuracy.matched, 2u);
    EXPECT_DOUBLE_EQ(slt.accuracy.rate(), 1.0);
    EXPECT_EQ(groupOf(s.byTag[1], "noisy").accuracy.matched, 1u);
    EXPECT_EQ(groupOf(s.byTag[1], "clean").items, 6u);

    EXPECT_EQ(s.seconds.count(), 12u);
    EXPECT_EQ(linesOf(s.slowest), (std::vector<std::uint64_t>{13, 11, 10, 9, 5, 3, 7, 4, 6, 2}));
    EXPECT_EQ(linesOf(s.failed), (std::vector<std::uint64_t>{8, 12, 13}));
}

TEST(Summary, GroupsOnlyByTheTagsAskedForAndNamesThoseNoItemHas) {
    std::vector<ItemRecord> records = sampleRun();
    records.push_back(assess(14, "x", "y", "exact", 60, 0.5));
    records.back().tags = {{"speaker", "s1"}};  // without voice or condition
    // The misspelt "speeker" is meant: no item has it, so it must be named as missing and get no
    // grouping. "voice" is in the data but not asked for, so it gets none either.
    const Summary s = summarise(records, {{"condition", "speaker", "speeker"}});
    ASSERT_EQ(s.byTag.size(), 2u);
    EXPECT_EQ(s.byTag[0].name, "condition");
    EXPECT_EQ(s.byTag[1].name, "speaker");
    // The item without a condition is in the group of the empty value, and
    // the others in speaker's.
    EXPECT_EQ(groupOf(s.byTag[0], "").items, 1u);
    EXPECT_EQ(groupOf(s.byTag[1], "").items, 12u);
    EXPECT_EQ(groupOf(s.byTag[1], "s1").items, 1u);
    EXPECT_EQ(s.missingTags, (std::vector<std::string>{"speeker"}));
}

TEST(Summary, LeavesScoresThatAreNotNumbersOutOfThePercentiles) {
    std::vector<ItemRecord> records{assess(2, "slt", "clean", "exact", std::nan(""), 0.1),
                                    assess(3, "slt", "clean", "exact", 50, 0.1),
                                    assess(4, "slt", "clean", "exact", INFINITY, 0.1)};
    const Summary s = summarise(records);
    EXPECT_EQ(s.scores.values, (std::vector<double>{50}));
    // The NaN and the infinity are counted apart, in the run's scores and in the label's alike.
    EXPECT_EQ(s.scores.notFinite, 2u);
    EXPECT_EQ(s.byLabel.groups[0].scores.notFinite, 2u);
}

TEST(Summary, KeepsBoundedListsThatDoNotDependOnTheOrderItemsFinished) {
    // A long run, in two finishing orders: the lists stay at their bounds and
    // name the same items.
    std::vector<ItemRecord> records;
    for (std::uint64_t line = 2; line < 2002; ++line) {
        ItemRecord r =
            assess(line, "slt", "clean", "exact", static_cast<double>(line % 100), (line * 7919 % 1000) / 100.0);
        if (line % 3 == 0) r = unsuccessful(r, Status::Failed, "no", 0x80004005u);
        records.push_back(r);
    }
    SummaryOptions options;
    options.slowestCount = 10;
    options.failedCount = 20;
    const Summary forward = summarise(records, options);
    // The seed is fixed, so a failure can be repeated with the same library.
    std::shuffle(records.begin(), records.end(), std::mt19937(42));
    const Summary shuffled = summarise(records, options);

    ASSERT_EQ(forward.slowest.size(), 10u);
    ASSERT_EQ(forward.failed.size(), 20u);
    EXPECT_EQ(linesOf(forward.slowest), linesOf(shuffled.slowest));
    EXPECT_EQ(linesOf(forward.failed), linesOf(shuffled.failed));
    EXPECT_EQ(forward.failed.front().line, 3u);
    EXPECT_EQ(forward.failed.back().line, 60u);

    // Sorting the whole run and cutting it at ten gives the same list without a heap, as an
    // independent check of the bounded one.
    std::sort(records.begin(), records.end(), [](const ItemRecord& a, const ItemRecord& b) {
        return a.seconds != b.seconds ? a.seconds > b.seconds : a.line < b.line;
    });
    records.resize(10);
    EXPECT_EQ(linesOf(forward.slowest), linesOf(records));
    // Multiples of 3 from 3 to 2001, 667 of them. The count covers them all, though the list holds
    // only twenty.
    EXPECT_EQ(forward.unsuccessful(), 667u);
}

TEST(Summary, ListsNothingWhenTheBoundsAreZero) {
    SummaryOptions options;
    options.slowestCount = 0;
    options.failedCount = 0;
    options.missedCount = 0;
    const Summary s = summarise(sampleRun(), options);
    EXPECT_TRUE(s.slowest.empty());
    EXPECT_TRUE(s.failed.empty());
    EXPECT_TRUE(s.missed.empty());
    // A bound limits what is listed, not what is counted.
    EXPECT_EQ(s.missedTotal, 1u);
}

TEST(Summary, GroupsEachLabelsItemsByTag) {
    const Summary s = summarise(sampleRun());
    ASSERT_EQ(s.byLabel.groups.size(), 2u);
    const Group& exact = groupOf(s.byLabel, "exact");
    ASSERT_EQ(exact.byTag.size(), 2u);
    EXPECT_EQ(exact.byTag[0].name, "voice");
    EXPECT_EQ(groupOf(exact.byTag[0], "slt").scores.values, (std::vector<double>{78.5, 91}));
    EXPECT_EQ(groupOf(exact.byTag[0], "awb").scores.values, (std::vector<double>{70, 85}));
    const Group& changed = groupOf(s.byLabel, "changed");
    EXPECT_EQ(groupOf(changed.byTag[0], "slt").items, 2u) << "the timed out item counts, unscored";
    EXPECT_EQ(groupOf(changed.byTag[0], "slt").scores.values, (std::vector<double>{40}));
    EXPECT_TRUE(groupOf(s.byLabel, "exact").byTag[1].name == "condition");
    EXPECT_TRUE(s.byTag[0].groups[0].byTag.empty()) << "a tag's groups are not grouped again";
}

TEST(Summary, TimesOnlyTheItemsThatReachedTheEngine) {
    std::vector<ItemRecord> records = sampleRun();
    // Failed with no time spent, as for an item refused before the call. Both are left out of the
    // times, which stay at the twelve of the sample run, but still count as failed.
    for (std::uint64_t line : {20, 21})
        records.push_back(unsuccessful(assess(line, "slt", "clean", "exact", 0, 0), Status::Failed,
                                       "the audio file does not exist", 0x80070002u));
    const Summary s = summarise(records);
    EXPECT_EQ(s.seconds.count(), 12u);
    EXPECT_EQ(s.notCalled, 2u);
    EXPECT_EQ(s.count(Status::Failed), 3u);
    for (const auto& r : s.slowest) EXPECT_NE(r.line, 20u) << "a refused item is not among the slowest";
    // A failed call that took its time reached the engine; so did a crash
    // or a timeout of any length.
    EXPECT_TRUE(reachedEngine(sampleRun()[6]));
    EXPECT_FALSE(reachedEngine(records.back()));
    EXPECT_TRUE(reachedEngine(unsuccessful(assess(2, "v", "c", "", 0, 0), Status::Crashed, "")));
}

TEST(Summary, CountsEachLabelsWordsAndHowOftenTheyScoredLow) {
    const std::vector<ItemRecord> records{
        test::withWords(assess(2, "slt", "clean", "changed", 60, 0.1), {90, 45, 20, 88, -1, 70, 81, 77}),
        test::withWords(assess(3, "awb", "clean", "changed", 50, 0.1), {90, 30, 91, 40}),
        test::withWords(assess(4, "awb", "clean", "exact", 80, 0.1), {10}),
        assess(5, "awb", "clean", "exact", 80, 0.1),
        recog(6, "slt", "clean", "red", "red", 0.1),
    };
    // Scores beyond those listed are 80, so the second record's last four words get that. The
    // fourth record has no words and the fifth is a Recog item, which leaves three items with
    // words.
    const Summary s = summarise(records);
    EXPECT_EQ(s.itemsWithWords, 3u);
    ASSERT_EQ(s.words.size(), 2u);
    EXPECT_EQ(s.words[0].label, "changed");
    EXPECT_EQ(s.words[0].items, 2u);
    // "The" and "the" are one word; the most often low first, then the
    // lowest median.
    std::vector<std::string> order;
    for (const auto& w : s.words[0].words) order.push_back(w.word);
    // The medians, in this order, are 37.5, 40, 55.5, 64, 78.5, 80.5 and 85. The missing "on" of
    // the first record enters as 0, which with 80 gives its 40.
    EXPECT_EQ(order, (std::vector<std::string>{"birch", "on", "canoe", "slid", "planks", "smooth", "the"}));
    const WordFigures& the = s.words[0].words[6];
    EXPECT_EQ(the.seen, 4u);
    EXPECT_EQ(the.low, 0u);
    // Two records with the word twice each, "The" at 90 and 90 and "the" at 70 and 80.
    EXPECT_EQ(the.scores.values, (std::vector<double>{70, 80, 90, 90}));
    EXPECT_EQ(s.words[1].label, "exact");
    EXPECT_EQ(s.words[1].items, 1u);
}

// An apostrophe inside a word stays, a word of punctuation only is its own key, and the two UTF-8
// bytes at the end of the last word are neither stripped nor changed.
TEST(WordKey, CountsAWordWithoutCaseOrThePunctuationAroundIt) {
    const struct {
        const char* word;
        const char* key;
    } cases[] = {{"planks", "planks"}, {"Planks.", "planks"}, {"\"Hello,\"", "hello"},
                 {"don't", "don't"},   {"--", "--"},          {"Caf\xC3\xA9", "caf\xC3\xA9"}};
    for (const auto& c : cases) EXPECT_EQ(wordKey(c.word), c.key) << c.word;
}

}  // namespace
}  // namespace vokt::eval
