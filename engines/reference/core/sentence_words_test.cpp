/*
 * Runs sentenceWords over a table of texts and compares the results with the expected words, then
 * checks joinWords on three words and on none. A row's name becomes part of its test's name and is
 * what a failure prints for the row.
 */
#include "sentence_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vokt::reference {
namespace {

struct WordsCase {
    const char* name;
    std::string text;
    std::vector<std::string> words;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WordsCase.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class ReferenceSentenceWordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(ReferenceSentenceWordsTest, SpellsWordsAsTheDictionaryDoes) {
    EXPECT_EQ(sentenceWords(GetParam().text), GetParam().words);
}

// Row names must be unique and free of blanks and punctuation, as GoogleTest builds test names
// from them. A hex escape runs on through any hex digits after it, so a text with a letter from a
// to f right behind one needs its literal split.
INSTANTIATE_TEST_SUITE_P(
    ReferenceSentenceWords, ReferenceSentenceWordsTest,
    testing::Values(
        WordsCase{"CaseIsIgnored", "Close The DOOR", {"close", "the", "door"}},
        WordsCase{"PunctuationSeparates", "Stop!Now, please... (really)?", {"stop", "now", "please", "really"}},
        WordsCase{
            "ApostrophesInsideWordsStay", "Don't touch my brother's car", {"don't", "touch", "my", "brother's", "car"}},
        WordsCase{"QuotingApostrophesGo", "'hello' he said''", {"hello", "he", "said"}},
        WordsCase{"TypographicApostrophe", "It\xE2\x80\x99s mine", {"it's", "mine"}},
        WordsCase{"HyphensSeparate", "well-known twenty-one", {"well", "known", "twenty", "one"}},
        WordsCase{"UnicodeQuotesAndDashesSeparate",
                  "\xE2\x80\x9CYes\xE2\x80\x9D\xE2\x80\x94no\xC2\xA0way",
                  {"yes", "no", "way"}},
        WordsCase{"ByteOrderMarkIgnored", "\xEF\xBB\xBFHello", {"hello"}},
        WordsCase{"NonAsciiLettersStayInWords", "Caf\xC3\xA9 ole", {"caf\xC3\xA9", "ole"}},
        WordsCase{"DigitsAreWords", "room 42", {"room", "42"}},
        WordsCase{"BlanksTabsAndCarriageReturns", "  one\ttwo\rthree  ", {"one", "two", "three"}},
        WordsCase{"NothingButPunctuation", " -- ... !? ", {}}),
    [](const testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

TEST(ReferenceJoinWords, JoinsWithSingleBlanks) {
    EXPECT_EQ(joinWords({"a", "b", "c"}), "a b c");
    EXPECT_EQ(joinWords({}), "");
}

}  // namespace
}  // namespace vokt::reference
