#include "pronunciation_score.h"

#include <gtest/gtest.h>

#include <vector>

namespace vokt::reference {
namespace {

// A phone loop of ten-frame phones that each score -10 nats per frame.
std::vector<double> loopFrames(int frames) {
    std::vector<Segment> loop;
    // A segment's score is a total, so -100 over ten frames gives -10 per frame.
    for (int f = 0; f < frames; f += 10) loop.push_back({"AH", f, f + 9, -100.0});
    return frameScores(loop, frames);
}

// A word over `frames` frames from `first`, `ratio` nats per frame worse
// than the loop above.
Segment word(int first, int frames, double ratio) {
    return {"word", first, first + frames - 1, (-10.0 + ratio) * frames};
}

TEST(ReferenceFrameScores, SpreadEachSegmentOverItsFrames) {
    const auto scores = frameScores({{"AH", 0, 1, -4.0}, {"B", 2, 5, -8.0}, {"SIL", 8, 20, -1.0}}, 10);
    // -4 over two frames and -8 over four both give -2. Frames 6 and 7 belong to no segment and
    // stay 0. The last segment has 13 frames, of which two lie inside the ten, and each keeps a
    // thirteenth of its score.
    EXPECT_EQ(scores, (std::vector<double>{-2, -2, -2, -2, -2, -2, 0, 0, -1.0 / 13, -1.0 / 13}));
}

TEST(ReferenceWordRatio, IsTheDifferencePerFrame) {
    EXPECT_NEAR(wordRatio(word(0, 30, -1.5), loopFrames(100)), -1.5, 1e-9);
    EXPECT_NEAR(wordRatio(word(45, 20, 0.5), loopFrames(100)), 0.5, 1e-9);
}

const ScoreScale kScale{{-2.0, 0.5}, {-2.0, 0.5}};

TEST(ReferencePronunciationScore, MapsTheMidpointTo50AndIsMonotonic) {
    const ScoreScale scale = kScale;
    const auto loop = loopFrames(100);
    EXPECT_NEAR(pronunciationScore({word(0, 40, -2.0)}, loop, scale), 50.0, 1e-6);
    double previous = -1;
    for (double ratio = -8; ratio <= 2; ratio += 0.5) {
        const double score = pronunciationScore({word(0, 40, ratio)}, loop, scale);
        EXPECT_GT(score, previous);
        EXPECT_GE(score, 0.0);
        EXPECT_LE(score, 100.0);
        previous = score;
    }
}

// The word half loses a fifth; the sentence half, through the mean ratio,
// more or less depending on how bad the word was.
TEST(ReferencePronunciationScore, OneBadWordOfFiveScoresBetweenRightAndWrong) {
    const ScoreScale scale{{-2.0, 0.5}, {-3.0, 0.5}};
    const auto loop = loopFrames(200);
    std::vector<Segment> good, oneBad, allBad;
    for (int i = 0; i < 5; ++i) {
        good.push_back(word(i * 40, 40, 0.0));
        oneBad.push_back(word(i * 40, 40, i == 2 ? -6.0 : 0.0));
        allBad.push_back(word(i * 40, 40, -6.0));
    }
    const double high = pronunciationScore(good, loop, scale);
    const double middle = pronunciationScore(oneBad, loop, scale);
    const double low = pronunciationScore(allBad, loop, scale);
    EXPECT_GT(high, 95);
    EXPECT_LT(low, 5);
    // Mean ratio -1.2: the sentence half stays near 100, the word half
    // loses its fifth.
    EXPECT_NEAR(middle, 0.5 * scale.sentence(-1.2) + 0.5 * (4 * scale.word(0.0) + scale.word(-6.0)) / 5, 1e-6);
    EXPECT_LT(middle, high - 8);
}

TEST(ReferencePronunciationScore, AShortWordCountsAsMuchAsALongOne) {
    const ScoreScale scale = kScale;
    const auto loop = loopFrames(200);
    const double shortBad = pronunciationScore({word(0, 150, 0.0), word(150, 6, -8.0)}, loop, scale);
    const double longBad = pronunciationScore({word(0, 6, 0.0), word(6, 150, -8.0)}, loop, scale);
    EXPECT_NEAR(shortBad, longBad, 1e-6);
    EXPECT_LT(shortBad, 60);
}

TEST(ReferencePronunciationScore, SilenceDoesNotCountAndNoWordsScoresZero) {
    const ScoreScale scale = kScale;
    const auto loop = loopFrames(100);
    const Segment badSilence{"<sil>", 40, 99, -5000.0};
    EXPECT_NEAR(pronunciationScore({word(0, 40, 0.0), badSilence}, loop, scale),
                pronunciationScore({word(0, 40, 0.0)}, loop, scale), 1e-9);
    EXPECT_EQ(pronunciationScore({badSilence}, loop, scale), 0.0);
    EXPECT_EQ(pronunciationScore({}, loop, scale), 0.0);
}

}  // namespace
}  // namespace vokt::reference
