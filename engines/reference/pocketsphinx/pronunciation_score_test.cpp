/*
 * Checks how an alignment's phones become a score from 0 to 100 by setting their log scores
 * against those of a phone loop over the same frames. The small builders make segments whose
 * distance from the loop is chosen beforehand, so expected ratios can be worked out by hand.
 * frameScores and wordRatio are tested singly, then assessAlignment, which joins word accuracy
 * with the share of speech accounted for. Later tests take voiceAllowance and textSaid alone and
 * then follow their effect through assessAlignment with kDefaultScale.
 */
#include <vokt/reference/pocketsphinx/pronunciation_score.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vokt::reference::pocketsphinx {
namespace {

// A phone loop of ten-frame phones that each score -10 nats per frame.
std::vector<double> loopFrames(int frames) {
    std::vector<Segment> loop;
    // Segment ends are inclusive, so f to f + 9 is ten frames and -100 in total gives -10 each.
    // With a `frames` that is no multiple of ten the last segment would reach past the end, and
    // frameScores would drop the excess.
    for (int f = 0; f < frames; f += 10) loop.push_back({"AH", f, f + 9, -100.0});
    return frameScores(loop, frames);
}

// A phone of word `word` over `frames` frames from `first`, `ratio` nats per
// frame worse than the loop above.
Segment phone(int word, int first, int frames, double ratio) {
    // A segment carries its total score, not a score per frame, hence the multiplication. For
    // example 30 frames at ratio -1.5 total -345 against the loop's -300, and -45 / 30 gives back
    // -1.5.
    return {"AH", first, first + frames - 1, (-10.0 + ratio) * frames, word};
}

Segment silence(int first, int frames) { return {"<sil>", first, first + frames - 1, -1.0 * frames}; }

// Frames from..to-1 are speech, the rest of `frames` not.
std::vector<bool> speechOver(int frames, int from, int to) {
    std::vector<bool> speech(static_cast<std::size_t>(frames), false);
    // `to` is exclusive and must not exceed `frames`, since the index is unchecked.
    for (int f = from; f < to; ++f) speech[static_cast<std::size_t>(f)] = true;
    return speech;
}

// Two of these numbers show in the expected values below: a word 2 nats per frame under the loop
// scores 50, and one phone accounts for at most 40 frames of speech. Changing them means reworking
// those expectations.
const ScoreScale kScale{{-2.0, 0.5}, 40, 10};

TEST(ReferenceFrameScores, SpreadEachSegmentOverItsFrames) {
    // Frames 6 and 7 lie in no segment and stay 0. The last segment runs past the ten frames asked
    // for: its score is still divided by its full 13 frames, and just frames 8 and 9 are kept.
    const auto scores = frameScores({{"AH", 0, 1, -4.0}, {"B", 2, 5, -8.0}, {"SIL", 8, 20, -1.0}}, 10);
    EXPECT_EQ(scores, (std::vector<double>{-2, -2, -2, -2, -2, -2, 0, 0, -1.0 / 13, -1.0 / 13}));
}

TEST(ReferenceWordRatio, IsTheDifferencePerFrame) {
    EXPECT_NEAR(wordRatio(phone(0, 0, 30, -1.5), loopFrames(100)), -1.5, 1e-9);
    // Frames 45 to 64 begin and end inside loop phones, so the comparison has to go by frame and
    // not by whole loop segments.
    EXPECT_NEAR(wordRatio(phone(0, 45, 20, 0.5), loopFrames(100)), 0.5, 1e-9);
}

TEST(ReferencePronunciationScore, MapsTheMidpointTo50AndIsMonotonic) {
    const auto loop = loopFrames(100);
    const auto speech = speechOver(100, 0, 40);
    EXPECT_NEAR(assessAlignment({phone(0, 0, 40, -2.0)}, 1, loop, speech, kScale).score, 50.0, 1e-6);
    // Starting below 0 lets the first score be 0 and still pass. The comparison is strict, so a
    // score that flattened out at either end of the range would fail.
    double previous = -1;
    for (double ratio = -8; ratio <= 2; ratio += 0.5) {
        const double score = assessAlignment({phone(0, 0, 40, ratio)}, 1, loop, speech, kScale).score;
        EXPECT_GT(score, previous);
        EXPECT_GE(score, 0.0);
        EXPECT_LE(score, 100.0);
        previous = score;
    }
}

// Five words of two phones: one word said as another (both phones far off),
// one phone of a word off, or a word the alignment never reached.
TEST(ReferencePronunciationScore, AWrongWordCostsItsShare) {
    const auto loop = loopFrames(200);
    const auto speech = speechOver(200, 0, 200);
    auto sentence = [&](int badWord, double first, double second) {
        std::vector<Segment> alignment;
        for (int w = 0; w < 5; ++w) {
            // Word w owns frames 40w to 40w + 39, so five words fill the 200 frames of speech
            // exactly and no speech is left over to lower the score. A badWord of -1 matches no
            // word.
            alignment.push_back(phone(w, w * 40, 20, w == badWord ? first : 0.0));
            alignment.push_back(phone(w, w * 40 + 20, 20, w == badWord ? second : 0.0));
        }
        return alignment;
    };
    const Assessment right = assessAlignment(sentence(-1, 0, 0), 5, loop, speech, kScale);
    const Assessment wrong = assessAlignment(sentence(2, -8.0, -8.0), 5, loop, speech, kScale);
    const Assessment half = assessAlignment(sentence(2, 0.0, -8.0), 5, loop, speech, kScale);
    EXPECT_GT(right.score, 95);
    // The score averages over words: one of five falling to nearly nothing takes away about a
    // fifth of the full score.
    EXPECT_NEAR(right.score - wrong.score, right.score / 5, 0.1);
    EXPECT_LT(wrong.wordAccuracy[2], 1);
    EXPECT_GT(half.score, wrong.score);
    EXPECT_LT(half.score, right.score);

    std::vector<Segment> fourWords = sentence(-1, 0, 0);
    // Eight phones are words 0 to 3, ending at frame 159. The speech is cut to 160 frames to
    // match, so the loss comes from the absent word alone and not from unaccounted speech as well;
    // the word count passed stays 5.
    fourWords.resize(8);
    const Assessment missing = assessAlignment(fourWords, 5, loop, speechOver(200, 0, 160), kScale);
    EXPECT_EQ(missing.wordAccuracy[4], 0.0);
    EXPECT_NEAR(missing.score, right.score * 4 / 5, 1e-6);
}

TEST(ReferencePronunciationScore, AShortWordCountsAsMuchAsALongOne) {
    const auto loop = loopFrames(200);
    const auto speech = speechOver(200, 0, 156);
    const double shortBad =
        assessAlignment({phone(0, 0, 40, 0.0), phone(1, 40, 6, -8.0)}, 2, loop, speech, kScale).score;
    const double longBad = assessAlignment({phone(0, 0, 6, 0.0), phone(1, 6, 40, -8.0)}, 2, loop, speech, kScale).score;
    // The bad word has 6 frames in one case and 40 in the other. An average over frames would
    // charge 6/46 against 40/46; an average over words charges half both times.
    EXPECT_NEAR(shortBad, longBad, 1e-6);
    EXPECT_LT(shortBad, 60);
}

// Silence costs nothing however long; speech that only silence or an
// overlong phone takes up costs its share of all the speech.
TEST(ReferencePronunciationScore, SpeechTheSentenceDoesNotAccountForCostsItsShare) {
    const auto loop = loopFrames(400);
    // The word's phones take frames 100 to 139, with silence on both sides up to frame 399.
    const std::vector<Segment> word{silence(0, 100), phone(0, 100, 20, 0.0), phone(0, 120, 20, 0.0), silence(140, 260)};
    const double alone = assessAlignment(word, 1, loop, speechOver(400, 100, 140), kScale).score;
    EXPECT_NEAR(alone, kScale.word(0.0), 1e-9);

    struct Case {
        const char* what;
        std::vector<bool> speech;
        double completeness;
    };
    // In the first two cases speech lasts 120 frames, of which the word's phones take 40, so a
    // third is accounted for. In the last, nine frames of speech (140 to 148) follow the word and
    // are forgiven.
    const std::vector<Case> cases = {
        {"speech before the word", speechOver(400, 20, 140), 40.0 / 120},
        {"speech after the word", speechOver(400, 100, 220), 40.0 / 120},
        {"a run shorter than a word", speechOver(400, 100, 149), 1.0},
    };
    for (const Case& c : cases) {
        const Assessment a = assessAlignment(word, 1, loop, c.speech, kScale);
        EXPECT_NEAR(a.completeness, c.completeness, 1e-9) << c.what;
        EXPECT_NEAR(a.score, alone * c.completeness, 1e-6) << c.what;
    }

    // One phone held over 200 frames of speech accounts for 40 of them.
    const Assessment held =
        assessAlignment({phone(0, 0, 20, 0.0), phone(0, 20, 200, 0.0)}, 1, loop, speechOver(400, 0, 220), kScale);
    // The first phone counts its 20 frames and the held one 40 of its 200, which makes 60 of 220.
    EXPECT_NEAR(held.completeness, 60.0 / 220, 1e-9);
}

TEST(ReferenceVoiceAllowance, LiftsAPoorlyFittedVoiceButNotAnotherSentenceNorNoise) {
    const VoiceAllowance& voice = kDefaultScale.voice;
    const double clean = 40, noisy = 12;
    const double between = (voice.noisyRangeDb + voice.cleanRangeDb) / 2;
    const double halfway = (voice.noneBelow + voice.fullAbove) / 2;
    struct Case {
        const char* what;
        std::vector<double> ratios;
        double rangeDb;
        double allowance;
    };
    // The allowance is how far the median ratio lies below wellFitted, up to `largest`, and it
    // fades out as the median nears noneBelow or the range nears noisyRangeDb. With one word at
    // -12 the median is still -3.5, where a mean would be -5.12. For the even count the middle
    // values -1.4 and -1.2 give -1.3.
    const std::vector<Case> cases = {
        {"a voice fitted badly", {-3.5, -3.2, -3.8, -3.5, -3.4}, clean, voice.largest},
        {"one word of it wrong", {-3.5, -3.2, -12.0, -3.5, -3.4}, clean, voice.largest},
        {"a voice fitted a little less well", {voice.wellFitted - 0.5}, clean, 0.5},
        {"a voice fitted well", {-0.5, -0.2, -1.0}, clean, 0.0},
        {"another sentence", {-8.0, -6.5, -9.0, -7.0}, clean, 0.0},
        {"between a voice and another sentence", {halfway}, clean, voice.largest / 2},
        {"a voice fitted badly, in noise", {-3.5, -3.2, -3.8}, noisy, 0.0},
        {"a voice fitted badly, in some noise", {-3.5, -3.2, -3.8}, between, voice.largest / 2},
        {"the median of an even count", {-0.5, -1.2, -1.4, -9.0}, clean, voice.wellFitted + 1.3},
        {"no word", {}, clean, 0.0},
        {"no range known", {-3.5}, 0, 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(voiceAllowance(c.ratios, c.rangeDb, voice), c.allowance, 1e-9) << c.what;
    // A default-constructed allowance turns the correction off, even for a ratio and range that
    // earn the full one above.
    EXPECT_EQ(voiceAllowance({-3.5}, clean, VoiceAllowance{}), 0.0);
}

// Five words of two phones in a voice that the model fits badly: every
// phone 3.5 nats per frame below the loop.
TEST(ReferencePronunciationScore, AVoiceFittedBadlyScoresWellInACleanRecordingAndAWrongWordStillCosts) {
    const auto loop = loopFrames(200);
    const auto speech = speechOver(200, 0, 200);
    auto sentence = [&](double right, int badWord, double wrong) {
        std::vector<Segment> alignment;
        for (int w = 0; w < 10; ++w) alignment.push_back(phone(w / 2, w * 20, 20, w / 2 == badWord ? wrong : right));
        return alignment;
    };
    const double clean = 40, noisy = 12;
    const double read = assessAlignment(sentence(-3.5, -1, 0), 5, loop, speech, kDefaultScale, clean).score;
    const double inNoise = assessAlignment(sentence(-3.5, -1, 0), 5, loop, speech, kDefaultScale, noisy).score;
    const double unknownRange = assessAlignment(sentence(-3.5, -1, 0), 5, loop, speech, kDefaultScale).score;
    const double oneWrong = assessAlignment(sentence(-3.5, 3, -10.0), 5, loop, speech, kDefaultScale, clean).score;
    const double other = assessAlignment(sentence(-8.0, -1, 0), 5, loop, speech, kDefaultScale, clean).score;
    EXPECT_GE(read, 90);
    EXPECT_NEAR(inNoise, kDefaultScale.word(-3.5), 1e-6);
    EXPECT_NEAR(unknownRange, inNoise, 1e-9);
    // One word of five is worth 20 points and must cost at least 18. The median stays at -3.5
    // despite the word at -10, so the wrong word neither shrinks the others' allowance nor gains a
    // larger one itself.
    EXPECT_GE(read - oneWrong, 0.9 * 100.0 / 5);
    EXPECT_NEAR(other, kDefaultScale.word(-8.0), 1e-6);
    EXPECT_LT(other, 5);
}

TEST(ReferenceTextSaid, KeepsAReadingOfTheTextAndDropsAnotherSentenceWhateverTheVoice) {
    const TextEvidence& said = kDefaultScale.said;
    struct Case {
        const char* what;
        std::vector<double> ratios;
        double agreement;
        double atLeast, atMost;
    };
    // Ratios and agreement are weighed together. A median of -3.5 is kept at agreement 0.3 but
    // mostly dropped at 0.02, while a median of -2.0 is kept even at agreement 0.
    const std::vector<Case> cases = {
        {"a voice fitted well", {-1.0, -0.5, -1.5, -2.0}, 0.3, 0.99, 1.0},
        {"a voice fitted badly", {-3.5, -3.2, -3.8, -3.5, -3.4}, 0.3, 0.95, 1.0},
        {"one word of it wrong", {-3.5, -3.2, -12.0, -3.5, -3.4}, 0.3, 0.95, 1.0},
        {"another sentence", {-5.5, -6.5, -4.0, -7.0, -5.0}, 0.1, 0.0, 0.02},
        // Words of another sentence that happen to fit the voice as well as
        // its own would, but take phones that the loop does not.
        {"another sentence that fits", {-3.5, -3.0, -4.0}, 0.02, 0.0, 0.4},
        {"the text, where the loop agrees nowhere", {-2.0, -2.5, -1.5}, 0.0, 0.8, 1.0},
        {"no word", {}, 0.3, 0.0, 0.0},
    };
    const double clean = 40, noisy = 12;
    for (const Case& c : cases) {
        const double kept = textSaid(c.ratios, c.agreement, clean, said);
        EXPECT_GE(kept, c.atLeast) << c.what;
        EXPECT_LE(kept, c.atMost) << c.what;
    }
    // Default-constructed evidence switches the weighing off: the result is 1 whatever the ratios.
    EXPECT_EQ(textSaid({-9.0}, 0.0, clean, TextEvidence{}), 1.0);
    // In noise a reading of the text lies lower; another sentence still
    // keeps little.
    const std::vector<double> blurred = {-4.5, -4.8, -4.2, -4.6};
    EXPECT_LE(textSaid(blurred, 0.2, clean, said), 0.5);
    EXPECT_GE(textSaid(blurred, 0.2, noisy, said), 0.75);
    // A range of 0 means unknown and is judged as noise, the more lenient reading here.
    EXPECT_NEAR(textSaid(blurred, 0.2, 0, said), textSaid(blurred, 0.2, noisy, said), 1e-12);
    EXPECT_LE(textSaid({-6.5, -7.0, -5.5, -6.0}, 0.05, noisy, said), 0.1);
}

// Five words of two phones in a voice that the model fits badly (every
// phone 3.5 nats per frame below the loop) against the loop's phones.
TEST(ReferencePronunciationScore, AnotherSentenceScoresLowWhereTheLoopTookOtherPhones) {
    const auto loop = loopFrames(200);
    const auto speech = speechOver(200, 0, 200);
    std::vector<Segment> alignment;
    for (int w = 0; w < 10; ++w) alignment.push_back(phone(w / 2, w * 20, 20, -3.5));
    // The loop takes the aligned phone on a third of the frames, as on a
    // reading of the text, or on none of them.
    std::vector<std::string> agreeing(200, "B"), disagreeing(200, "B");
    // Frames 0, 3, up to 198 are 67 frames, which gives the agreement of 67/200 expected below.
    for (int f = 0; f < 200; f += 3) agreeing[static_cast<std::size_t>(f)] = "AH";
    const double clean = 40;
    const Assessment read = assessAlignment(alignment, 5, loop, speech, kDefaultScale, clean, agreeing);
    const Assessment other = assessAlignment(alignment, 5, loop, speech, kDefaultScale, clean, disagreeing);
    // Without the loop's phones there is nothing to weigh, so `said` stays 1 and this score is the
    // base that `said` multiplies in the other two.
    const Assessment unweighed = assessAlignment(alignment, 5, loop, speech, kDefaultScale, clean);
    EXPECT_NEAR(read.agreement, 67.0 / 200, 1e-9);
    EXPECT_EQ(other.agreement, 0.0);
    EXPECT_GE(read.score, 90);
    EXPECT_LE(other.score, 30);
    EXPECT_NEAR(other.score, other.said * unweighed.score, 1e-9);
    EXPECT_EQ(unweighed.said, 1.0);
    EXPECT_GE(unweighed.score, read.score);
}

TEST(ReferencePronunciationScore, NoWordsScoresZero) {
    const auto loop = loopFrames(100);
    // With no speech and no word reached, or with a word count of 0 as in the last line, a plain
    // share or mean would be 0/0. The result has to be exactly 0, and a NaN would fail the
    // comparison.
    EXPECT_EQ(assessAlignment({silence(0, 100)}, 1, loop, speechOver(100, 0, 0), kScale).score, 0.0);
    EXPECT_EQ(assessAlignment({}, 3, loop, speechOver(100, 0, 50), kScale).score, 0.0);
    EXPECT_EQ(assessAlignment({}, 0, loop, speechOver(100, 0, 50), kScale).score, 0.0);
}

}  // namespace
}  // namespace vokt::reference::pocketsphinx
