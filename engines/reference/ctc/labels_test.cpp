#include <vokt/reference/ctc/labels.h>

#include <gtest/gtest.h>

namespace vokt::reference::ctc {
namespace {

// A letter model's vocabulary as wav2vec2's English models name it.
Labels letterModel() {
    return Labels({"<pad>", "<s>", "</s>", "<unk>", "|", "E", "T", "A", "O", "N", "I", "H", "S", "R", "D", "L",
                   "U",     "M",   "W",    "C",     "F", "G", "Y", "P", "B", "V", "K", "'", "X", "J", "Q", "Z"},
                  0);
}

TEST(CtcLabels, KnowsTheBlankTheDelimiterAndWhatSpells) {
    const Labels labels = letterModel();
    EXPECT_EQ(labels.blank(), 0);
    EXPECT_EQ(labels.wordDelimiter(), 4);
    EXPECT_TRUE(labels.spells(7));   // A
    EXPECT_TRUE(labels.spells(27));  // '
    EXPECT_FALSE(labels.spells(0));  // the blank
    EXPECT_FALSE(labels.spells(3));  // <unk>
    EXPECT_FALSE(labels.spells(4));  // the delimiter
}

TEST(CtcLabels, SpellsWordsInTheModelsLetters) {
    const Labels labels = letterModel();
    struct Case {
        const char* word;
        const char* spelled;  // nullptr: cannot be spelled
    };
    const Case cases[] = {
        {"bear", "BEAR"},
        {"Jayme", "JAYME"},
        {"don't", "DON'T"},
        {"don\xE2\x80\x99t", "DON'T"},  // a typographic apostrophe
        {"caf\xC3\xA9", "CAFE"},        // é
        {"\xC5\x81\xC3\xB3"
         "dz",
         "LODZ"},                   // Ł, ó
        {"na\xC3\xAFve", "NAIVE"},  // ï
        {"42", nullptr},            // digits have no label
        {"\xE5\xA4\xA7", nullptr},  // a letter of another script
        {"stra\xC3\x9F"
         "e",
         nullptr},  // ß has no base letter
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const auto spelled = labels.spell(c.word);
        if (!c.spelled) {
            EXPECT_FALSE(spelled);
            continue;
        }
        ASSERT_TRUE(spelled);
        std::string text;
        for (int id : *spelled) text += labels.token(id);
        EXPECT_EQ(text, c.spelled);
    }
}

TEST(CtcLabels, LowerCaseModelsSpellToo) {
    const Labels labels({"<blank>", "a", "b", "c"}, 0);
    EXPECT_EQ(labels.wordDelimiter(), -1);
    ASSERT_TRUE(labels.spell("CAB"));
    EXPECT_EQ(*labels.spell("CAB"), (std::vector<int>{3, 1, 2}));
    // An apostrophe the model lacks is left out rather than failing the word.
    EXPECT_EQ(*labels.spell("ca'b"), (std::vector<int>{3, 1, 2}));
}

TEST(CtcLabels, TextReadsLettersAndDelimiters) {
    const Labels labels = letterModel();
    EXPECT_EQ(labels.text({4, 24, 5, 7, 13, 4, 4, 3, 11, 10}), "BEAR HI");
}

}  // namespace
}  // namespace vokt::reference::ctc
