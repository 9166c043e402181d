#include "word_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vokt::reference::pocketsphinx {
namespace {

struct WordScoresCase {
    const char* name;
    std::vector<double> accuracy;
    std::vector<PhoneResult> phones;
    double audioSeconds;
    std::vector<WordScore> want;
    std::vector<bool> speech = {};  // which frames are speech; none: not told
};

void PrintTo(const WordScoresCase& c, std::ostream* os) { *os << c.name; }

class ReferenceWordScoresTest : public testing::TestWithParam<WordScoresCase> {};

// The sentence "Hello, World! Again": the words as written, whatever the
// dictionary's spelling.
const std::vector<SentenceWord> kWords = {{"hello", "Hello"}, {"world", "World"}, {"again", "Again"}};

TEST_P(ReferenceWordScoresTest, TimesAndKindsFollowThePhones) {
    Assessment assessment;
    assessment.wordAccuracy = GetParam().accuracy;
    assessment.phones = GetParam().phones;
    assessment.speech = GetParam().speech;
    const std::vector<WordScore> got = wordScores(assessment, kWords, GetParam().audioSeconds);
    const std::vector<WordScore>& want = GetParam().want;
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("word " + std::to_string(i));
        EXPECT_EQ(got[i].word, want[i].word);
        EXPECT_EQ(got[i].score, want[i].score);
        EXPECT_DOUBLE_EQ(got[i].start, want[i].start);
        EXPECT_DOUBLE_EQ(got[i].end, want[i].end);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].heard, "");
    }
}

INSTANTIATE_TEST_SUITE_P(ReferenceWordScores, ReferenceWordScoresTest,
                         testing::Values(
                             // A word's time runs from its first phone's first frame to the end of
                             // its last phone's last frame; 50 is Good, just below is not.
                             WordScoresCase{"EveryWordAligned",
                                            {97.5, 50.0, 49.9},
                                            {{"HH", 0, 10, 14, -1},
                                             {"OW", 0, 15, 29, -1},
                                             {"W", 1, 35, 39, -2},
                                             {"ER", 1, 40, 59, -2},
                                             {"AH", 2, 60, 69, -6}},
                                            2.0,
                                            {{"Hello", 97.5, 0.10, 0.30, WordKind::Good, ""},
                                             {"World", 50.0, 0.35, 0.60, WordKind::Good, ""},
                                             {"Again", 49.9, 0.60, 0.70, WordKind::Mispronounced, ""}}},
                             // The alignment found no path: no word has a phone.
                             WordScoresCase{"NoAlignment",
                                            {0, 0, 0},
                                            {},
                                            0.2,
                                            {{"Hello", 0, 0, 0, WordKind::Missing, ""},
                                             {"World", 0, 0, 0, WordKind::Missing, ""},
                                             {"Again", 0, 0, 0, WordKind::Missing, ""}}},
                             // A word without a phone of its own is Missing, the others keep
                             // theirs; the last frame ends no later than the audio.
                             WordScoresCase{"AWordWithoutPhones",
                                            {80, 0, 10},
                                            {{"HH", 0, 0, 9, -1}, {"AH", 2, 20, 30, -7}},
                                            0.305,
                                            {{"Hello", 80, 0, 0.10, WordKind::Good, ""},
                                             {"World", 0, 0, 0, WordKind::Missing, ""},
                                             {"Again", 10, 0.20, 0.305, WordKind::Mispronounced, ""}}},
                             // A word below 50 over frames none of which is speech was not
                             // said: Missing, as the text's extra word after a reading is. One
                             // frame of speech makes it said; a Good word keeps its time.
                             WordScoresCase{"AWordOverSilence",
                                            {90, 40, 10},
                                            {{"HH", 0, 0, 9, -1}, {"W", 1, 10, 19, -2}, {"AH", 2, 20, 29, -7}},
                                            0.5,
                                            {{"Hello", 90, 0, 0.10, WordKind::Good, ""},
                                             {"World", 0, 0, 0, WordKind::Missing, ""},
                                             {"Again", 10, 0.20, 0.30, WordKind::Mispronounced, ""}},
                                            [] {
                                                std::vector<bool> speech(50, false);
                                                speech[29] = true;
                                                return speech;
                                            }()},
                             // Nor was a word below 50 whose phones the alignment squeezed to
                             // fewer than five frames each on average (9 frames for two phones),
                             // over speech: the neighbours' speech. At five frames a phone (10
                             // for two) it was said; a Good word keeps its time however short.
                             WordScoresCase{"ASqueezedWord",
                                            {90, 20, 30},
                                            {{"HH", 0, 0, 2, -1},
                                             {"OW", 0, 3, 5, -1},
                                             {"W", 1, 6, 8, -2},
                                             {"ER", 1, 9, 14, -2},
                                             {"AH", 2, 15, 19, -7},
                                             {"G", 2, 20, 24, -7}},
                                            0.5,
                                            {{"Hello", 90, 0, 0.06, WordKind::Good, ""},
                                             {"World", 0, 0, 0, WordKind::Missing, ""},
                                             {"Again", 30, 0.15, 0.25, WordKind::Mispronounced, ""}},
                                            std::vector<bool>(50, true)}),
                         [](const testing::TestParamInfo<WordScoresCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vokt::reference::pocketsphinx
