/*
 * Checks the splitting of sentences into words through one table of cases, and the joining of
 * words through a small test of its own. Each case runs through two tests: one compares the
 * spellings from sentenceWords, the other both forms from writtenWords. A new row in the table is
 * therefore checked for spelling, written form and their pairing at once.
 */
#include <vokt/reference/sentence_words.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vokt::reference {
namespace {

// words and written run in parallel: entry i of each describes the same word, so a row needs as
// many of one as of the other.
struct WordsCase {
    const char* name;
    std::string text;
    std::vector<std::string> words;
    std::vector<std::string> written;  // each word as the text writes it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WordsCase. A failure then shows the case's name instead of the struct's raw bytes.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class ReferenceSentenceWordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(ReferenceSentenceWordsTest, SpellsWordsAsTheDictionaryDoes) {
    EXPECT_EQ(sentenceWords(GetParam().text), GetParam().words);
}

// The written form is the word's own letters and apostrophes, nothing of the
// punctuation around it, and beside the word it belongs to.
TEST_P(ReferenceSentenceWordsTest, KeepsEachWordAsWritten) {
    // The pairs are taken apart into two lists so that a failure prints whole lists, and a word
    // missing or added shows up in both.
    std::vector<std::string> words, written;
    for (const SentenceWord& word : writtenWords(GetParam().text)) {
        words.push_back(word.word);
        written.push_back(word.written);
    }
    EXPECT_EQ(words, GetParam().words);
    EXPECT_EQ(written, GetParam().written);
}

// The rows with apostrophes cover each place one can stand. In the typographic row the mark before
// "Tis" is dropped because no word has begun, the one in "Bob's" stays because "s" follows, and
// the next is dropped at the blank. The row of mere punctuation expects empty lists, not one empty
// word. Names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    ReferenceSentenceWords, ReferenceSentenceWordsTest,
    testing::Values(
        WordsCase{"CaseIsIgnored", "Close The DOOR", {"close", "the", "door"}, {"Close", "The", "DOOR"}},
        WordsCase{"PunctuationSeparates",
                  "Stop!Now, please... (really)?",
                  {"stop", "now", "please", "really"},
                  {"Stop", "Now", "please", "really"}},
        WordsCase{"ApostrophesInsideWordsStay",
                  "Don't touch my brother's car",
                  {"don't", "touch", "my", "brother's", "car"},
                  {"Don't", "touch", "my", "brother's", "car"}},
        WordsCase{"QuotingApostrophesGo", "'hello' he said''", {"hello", "he", "said"}, {"hello", "he", "said"}},
        WordsCase{"TypographicApostrophe", "It\xE2\x80\x99s mine", {"it's", "mine"}, {"It\xE2\x80\x99s", "mine"}},
        WordsCase{"TypographicQuotingApostrophesGo",
                  "\xE2\x80\x99Tis Bob\xE2\x80\x99s\xE2\x80\x99 o''clock\xE2\x80\x99",
                  {"tis", "bob's", "o''clock"},
                  {"Tis", "Bob\xE2\x80\x99s", "o''clock"}},
        WordsCase{"HyphensSeparate",
                  "well-known twenty-one",
                  {"well", "known", "twenty", "one"},
                  {"well", "known", "twenty", "one"}},
        WordsCase{"UnicodeQuotesAndDashesSeparate",
                  "\xE2\x80\x9CYes\xE2\x80\x9D\xE2\x80\x94no\xC2\xA0way",
                  {"yes", "no", "way"},
                  {"Yes", "no", "way"}},
        WordsCase{"ByteOrderMarkIgnored", "\xEF\xBB\xBFHello", {"hello"}, {"Hello"}},
        WordsCase{"NonAsciiLettersStayInWords", "Caf\xC3\xA9 ole", {"caf\xC3\xA9", "ole"}, {"Caf\xC3\xA9", "ole"}},
        WordsCase{"DigitsAreWords", "room 42", {"room", "42"}, {"room", "42"}},
        WordsCase{
            "BlanksTabsAndCarriageReturns", "  one\ttwo\rthree  ", {"one", "two", "three"}, {"one", "two", "three"}},
        WordsCase{"NothingButPunctuation", " -- ... !? ", {}, {}}),
    [](const testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

// The empty list matters as well: it gives an empty string, with no stray blank.
TEST(ReferenceJoinWords, JoinsWithSingleBlanks) {
    EXPECT_EQ(joinWords({"a", "b", "c"}), "a b c");
    EXPECT_EQ(joinWords({}), "");
}

}  // namespace
}  // namespace vokt::reference
