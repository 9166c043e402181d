/*
 * Checks the gates against summaries built by a SummaryAccumulator, comparing the failure messages
 * word for word, and then the option parsers with good and bad texts. The expected numbers depend
 * on the fixture's sample run, so a change to that run or to the wording of a message has to be
 * matched here.
 */
#include <vokt/eval/gates.h>

#include <gtest/gtest.h>

#include "results_fixture.h"

namespace vokt::eval {
namespace {

Summary sampleSummary() {
    SummaryAccumulator accumulator;
    for (const auto& r : test::sampleRun()) accumulator.add(r);
    return accumulator.summary();
}

TEST(EvaluateGates, FailsEachGateTheRunFallsShortOfAndSaysWhy) {
    // The sample: accuracy 2 of 4, 3 unsuccessful (1 each), median of
    // "exact" 81.75 and of "changed" 35.75.
    const Summary summary = sampleSummary();
    // The second case sits exactly on the accuracy, failure and "exact" limits, and must pass.
    // "Exact" finds no group because labels are case-sensitive. The median 81.75 is printed as
    // 81.8 but compared unrounded with 82. The last case misses all three gates and so fixes the
    // order of the failures.
    const struct {
        Gates gates;
        std::vector<GateFailure> failures;
    } cases[] = {
        {{}, {}},
        {{0.5, 3, {{"exact", 81.75}, {"changed", 35}}}, {}},
        {{0.51, std::nullopt, {}}, {{"--min-accuracy", "Recog accuracy 50.0% (2 of 4) is below 51.0%"}}},
        {{std::nullopt, 2, {}},
         {{"--max-failed", "3 items did not succeed (1 failed, 1 timeout, 1 crashed), more than 2"}}},
        {{std::nullopt, std::nullopt, {{"exact", 82}}},
         {{"--min-median-score", "the median score of \"exact\" items, 81.8 (of 4), is below 82.0"}}},
        {{std::nullopt, std::nullopt, {{"Exact", 1}}},
         {{"--min-median-score",
           "no Assess item labelled \"Exact\" was scored, so there is no median to check against 1.0"}}},
        {{0.98, 0, {{"changed", 50}}},
         {{"--min-accuracy", "Recog accuracy 50.0% (2 of 4) is below 98.0%"},
          {"--max-failed", "3 items did not succeed (1 failed, 1 timeout, 1 crashed), more than 0"},
          {"--min-median-score", "the median score of \"changed\" items, 35.8 (of 2), is below 50.0"}}},
    };
    for (const auto& c : cases) {
        const auto failures = evaluateGates(c.gates, summary);
        // Stops here on a mismatch, since the loop indexes both lists.
        ASSERT_EQ(failures.size(), c.failures.size());
        for (std::size_t i = 0; i < failures.size(); ++i) {
            EXPECT_EQ(failures[i].gate, c.failures[i].gate);
            EXPECT_EQ(failures[i].message, c.failures[i].message);
        }
    }
}

TEST(EvaluateGates, NeverPassesAnAccuracyGateOnNoEvidence) {
    SummaryAccumulator accumulator;
    accumulator.add(test::assess(2, "slt", "clean", "exact", 90, 0.1));
    Gates gates;
    // No rate could be below 0, so the failure can come only from the check for judged items; the
    // single Assess item supplies none.
    gates.minAccuracy = 0;
    const auto failures = evaluateGates(gates, accumulator.summary());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].message,
              "no Recog item had an expected sentence, so there is no accuracy to check against 0.0%");
}

TEST(ParseGates, ReadsOptionValuesAndRefusesBadOnes) {
    // What a parser says is wrong with `text`; empty when nothing is.
    const auto refusal = [](auto parse, const char* text) -> std::string {
        try {
            parse(text);
        } catch (const GateValueError& error) {
            return error.what();
        }
        return {};
    };
    EXPECT_EQ(parseAccuracyGate("0.98"), 0.98);
    EXPECT_EQ(parseAccuracyGate("1"), 1.0);
    EXPECT_EQ(parseAccuracyGate("0"), 0.0);
    // "98" is a percentage where a fraction is wanted, and "nan" and "inf" are read as numbers
    // before being refused as not finite.
    for (const char* bad : {"", "98", "1.01", "-0.1", "0,98", "0.98x", "nan", "inf", " 0.9"})
        EXPECT_NE(refusal(parseAccuracyGate, bad).find("fraction from 0 to 1"), std::string::npos) << bad;
    EXPECT_EQ(parseFailedGate("0"), 0u);
    EXPECT_EQ(parseFailedGate("25"), 25u);
    for (const char* bad : {"", "-1", "2.5", "1e3", "x"}) EXPECT_NE(refusal(parseFailedGate, bad), "") << bad;

    const MedianScoreGate gate = parseMedianScoreGate("a=b=70.5");
    EXPECT_EQ(gate.label, "a=b");
    EXPECT_EQ(gate.minimum, 70.5);
    // Covers a missing equals sign, an empty score, an empty label, a score that is no number and
    // one with a character left over.
    for (const char* bad : {"", "exact", "exact=", "=70", "exact=high", "exact=70%"})
        EXPECT_NE(refusal(parseMedianScoreGate, bad).find("LABEL=SCORE"), std::string::npos) << bad;
}

}  // namespace
}  // namespace vokt::eval
