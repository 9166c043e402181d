/*
 * Checks the parser on a small dictionary held in memory, then the error that load raises for a
 * path that does not exist. The first test needs no file, since fromText takes the contents
 * directly.
 */
#include "pronunciation_dictionary.h"

#include <gtest/gtest.h>

#include <vokt/reference/operation_error.h>

namespace vokt::reference::pocketsphinx {
namespace {

// Covers the line forms the parser must take: alternates, a trailing comment, capitals with a tab
// and CRLF, stray blanks, an empty line, a word without phones, and a last line with no newline.
constexpr char kDictionary[] = "a AH\n"
                               "a(2) EY\n"
                               "read R IY D\n"
                               "read(2) R EH D # past tense\n"
                               "READY\tR EH D IY\r\n"
                               "  spaced   S P  EY S T  \n"
                               "# comment line\n"
                               "\n"
                               "unwanted AH N W AA N T IH D\n"
                               "broken\n"
                               "last L AE S T";

TEST(ReferencePronunciationDictionary, KeepsOnlyWantedWordsWithAllTheirPronunciations) {
    const auto dictionary =
        PronunciationDictionary::fromText(kDictionary, {"a", "read", "ready", "spaced", "last", "broken", "absent"});
    // Asserted, because the next line dereferences the result.
    ASSERT_NE(dictionary.find("a"), nullptr);
    EXPECT_EQ(*dictionary.find("a"), (std::vector<Pronunciation>{{"AH"}, {"EY"}}));
    EXPECT_EQ(*dictionary.find("read"), (std::vector<Pronunciation>{{"R", "IY", "D"}, {"R", "EH", "D"}}));
    EXPECT_EQ(*dictionary.find("ready"), (std::vector<Pronunciation>{{"R", "EH", "D", "IY"}}));
    EXPECT_EQ(*dictionary.find("spaced"), (std::vector<Pronunciation>{{"S", "P", "EY", "S", "T"}}));
    EXPECT_EQ(*dictionary.find("last"), (std::vector<Pronunciation>{{"L", "AE", "S", "T"}}));
    EXPECT_EQ(dictionary.find("unwanted"), nullptr);
    // "broken" is wanted and in the text but has no phones, so it reads as missing, just like
    // "absent".
    EXPECT_EQ(dictionary.find("broken"), nullptr);
    EXPECT_EQ(dictionary.find("absent"), nullptr);
}

TEST(ReferencePronunciationDictionary, MissingFileIsAMissingModelNamingIt) {
    try {
        PronunciationDictionary::load("/nonexistent/words.dict", {"a"});
        FAIL() << "no error";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ModelMissing);
        const std::string what = error.what();
        // The path comes through from the reading error; the variable's name is in the hint that
        // load appends.
        EXPECT_NE(what.find("\"/nonexistent/words.dict\""), std::string::npos) << what;
        EXPECT_NE(what.find("VOKT_REFERENCE_DICT"), std::string::npos) << what;
    }
}

}  // namespace
}  // namespace vokt::reference::pocketsphinx
