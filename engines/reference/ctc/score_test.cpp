#include <vokt/reference/ctc/score.h>

#include <gtest/gtest.h>

#include "emissions_script.h"

namespace vokt::reference::ctc {
namespace {

using test::scripted;
using test::spelled;
using test::testLabels;

// The scripted model is sure of one label a frame (0.9): a frame given
// another letter costs about 4 nats, so a word said as another lies near
// -8 or below and one said right near 0; likeness is worth 4 nats.
ScoreScale scriptedScale() {
    ScoreScale scale = kDefaultScale;
    scale.likenessWeight = 4.0;
    scale.wordMidpoint = 0.0;
    scale.wordSpread = 0.5;
    return scale;
}

Spelling sentence(std::initializer_list<const char*> words) {
    Spelling s;
    for (const char* w : words) s.push_back(spelled(w));
    return s;
}

const Spelling kText = sentence({"ab", "cd", "ea", "bc"});

TEST(CtcScore, AReadingAsWrittenKeepsItsScore) {
    const Assessment a = assess(scripted("--AB|CD|EA|BC--"), testLabels(), kText, scriptedScale());
    ASSERT_EQ(a.words.size(), 4u);
    for (const WordResult& w : a.words) {
        EXPECT_GT(w.accuracy, 95);
        EXPECT_LE(w.firstFrame, w.lastFrame);
    }
    EXPECT_EQ(a.words[0].firstFrame, 2);
    EXPECT_EQ(a.words[0].lastFrame, 3);
    EXPECT_EQ(a.words[3].lastFrame, 12);
    EXPECT_DOUBLE_EQ(a.said, 1.0);
    EXPECT_DOUBLE_EQ(a.completeness, 1.0);
    EXPECT_GT(a.score, 95);
}

TEST(CtcScore, AWordSaidAsAnotherCostsItsShareAndSaysWhatWasHeard) {
    const Assessment a = assess(scripted("--AB|DD-D|EA|BC--"), testLabels(), kText, scriptedScale());
    EXPECT_GT(a.words[0].accuracy, 95);
    EXPECT_LT(a.words[1].accuracy, 5);
    EXPECT_EQ(a.words[1].heard, "DD");
    EXPECT_GT(a.words[2].accuracy, 95);
    EXPECT_LT(a.score, 75);
    EXPECT_GT(a.score, 40);
}

TEST(CtcScore, AWordLeftOutHeardNothing) {
    // A pause where the word should be: its letters squeezed into the
    // pause, and nothing heard there.
    const Assessment a = assess(scripted("--AB|----|EA|BC--"), testLabels(), kText, scriptedScale());
    EXPECT_LT(a.words[1].accuracy, 5);
    EXPECT_EQ(a.words[1].heard, "");
    EXPECT_GT(a.words[2].accuracy, 95);
}

TEST(CtcScore, SpeechOutsideTheTextCountsAgainstCompleteness) {
    const Assessment a = assess(scripted("--AB|CD|EA|BC|--DE|DA|EB|DC--"), testLabels(), kText, scriptedScale());
    EXPECT_NEAR(a.completeness, 0.5, 0.01);
    EXPECT_LT(a.score, 55);
}

TEST(CtcScore, AnotherTextKeepsLittle) {
    const Assessment a =
        assess(scripted("--AB|CD|EA|BC--"), testLabels(), sentence({"dd", "ee", "ca", "db"}), scriptedScale());
    EXPECT_LT(a.score, 5);
}

TEST(CtcScore, AudioTooShortForTheTextLeavesItsLastWordsUnreached) {
    // Room for "ab cd" and no more.
    const Assessment a = assess(scripted("AB|CD"), testLabels(), kText, scriptedScale());
    EXPECT_FALSE(a.words[1].unreached);
    EXPECT_TRUE(a.words[2].unreached);
    EXPECT_TRUE(a.words[3].unreached);
    EXPECT_EQ(a.words[3].accuracy, 0);
    EXPECT_LT(a.score, 55);
    // Not even the first word's letters fit.
    const Assessment none = assess(scripted("A"), testLabels(), kText, scriptedScale());
    EXPECT_TRUE(none.words[0].unreached);
    EXPECT_EQ(none.score, 0);
}

TEST(CtcRecognise, PicksTheTextAmongSentencesOneWordApart) {
    const std::vector<Spelling> candidates = {sentence({"ab", "cd", "ea", "bc"}), sentence({"ab", "dd", "ea", "bc"}),
                                              sentence({"ab", "cd", "ea"}), sentence({"ab", "cd", "ea", "bc", "a"})};
    EXPECT_EQ(recognise(scripted("--AB|D-D|EA|BC--"), testLabels(), candidates), 1u);
    EXPECT_EQ(recognise(scripted("--AB|CD|EA|BC--"), testLabels(), candidates), 0u);
    EXPECT_EQ(recognise(scripted("--AB|CD|EA--"), testLabels(), candidates), 2u);
}

TEST(CtcRecognise, AudioTooShortForAnyCandidateAnswersTheShortest) {
    const std::vector<Spelling> candidates = {sentence({"abcde"}), sentence({"abc"}), sentence({"abcd"})};
    EXPECT_EQ(recognise(scripted("AB"), testLabels(), candidates), 1u);
}

}  // namespace
}  // namespace vokt::reference::ctc
