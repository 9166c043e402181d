/*
 * Runs ManifestReader over texts held in memory and checks the items it yields or the error it
 * raises. The fault cases are a table of text, line and reason, compared in full, so a change of
 * wording in the reader must be made here too. The last test covers path resolution, which reads
 * no manifest.
 */
#include "manifest.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vokt::eval {
namespace {

// Reads to the end, so a fault in a later line also surfaces as an exception here. One item is
// reused by the loop and copied into the list each time.
std::vector<ManifestItem> readAll(const std::string& text) {
    std::istringstream in(text);
    ManifestReader reader(in, "m.tsv");
    std::vector<ManifestItem> items;
    for (ManifestItem item; reader.next(item);) items.push_back(item);
    return items;
}

TEST(Manifest, ReadsColumnsByNameAndTheRestAsTags) {
    // The required columns in any order; tags keep the header's order; CR LF
    // line ends, comments and blank lines are the manifest's own business.
    const std::vector<ManifestItem> items =
        readAll("\xEF\xBB\xBFspeaker\texpected\toperation\tcondition\taudio\ttext\r\n"
                "# a comment\n"
                "\n"
                "ann\texact\tAssess\tclean\ta.wav\tHello world\r\n"
                "bob\t\tRecog\tnoisy\tsub/b.wav\tlist.txt\n"
                "\r\n"
                "cy\tgood day\tRecog\t\t/abs/c.wav\tl.txt");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].line, 4u);
    EXPECT_EQ(items[0].ordinal, 1u);
    EXPECT_EQ(items[0].operation, Operation::Assess);
    EXPECT_EQ(items[0].audio, "a.wav");
    EXPECT_EQ(items[0].text, "Hello world");
    EXPECT_EQ(items[0].expected, "exact");
    // The tags come from the first and fourth columns. The name "speaker" also shows that the byte
    // order mark was cut off, as it stood right before it.
    EXPECT_EQ(items[0].tags, (Tags{{"speaker", "ann"}, {"condition", "clean"}}));
    EXPECT_EQ(items[1].line, 5u);
    EXPECT_EQ(items[1].operation, Operation::Recog);
    EXPECT_EQ(items[1].expected, "");
    EXPECT_EQ(items[2].line, 7u);
    EXPECT_EQ(items[2].ordinal, 3u);
    // An empty tag field stays as a tag with an empty value, so each item has the same tag names.
    EXPECT_EQ(items[2].tags, (Tags{{"speaker", "cy"}, {"condition", ""}}));
}

// The s suffix is needed for the UTF-16 cases: a plain literal turned into a string would end at
// its first NUL byte.
TEST(Manifest, FaultsNameTheLineAndTheReason) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        std::size_t line;
        // The hint about blanks belongs to lines with too few fields. "Assess a b" is one field
        // and gets it; four tabs make five fields against four, and the reason ends with the
        // counts.
        const char* reason;
    } cases[] = {
        {"", 0, "no header line (expected the columns operation, audio, text, expected)"},
        {"operation\taudio\texpected\n", 1, "the header lacks the column \"text\""},
        {"#c\noperation\taudio\ttext\texpected\tv\tv\n", 2, "the column \"v\" appears twice in the header"},
        {"operation\taudio\ttext\texpected\t\n", 1, "column 5 of the header has no name"},
        {"operation\taudio\ttext\texpected\nassess\ta\tb\t\n", 2, "unknown operation \"assess\" (Assess or Recog)"},
        {"operation\taudio\ttext\texpected\nAssess\ta\tb\t\t\n", 2, "the line has 5 fields, the header 4"},
        {"operation\taudio\ttext\texpected\nAssess a b\n", 2,
         "the line has 1 fields, the header 4; the columns must be divided by tabs, and this line has blanks "
         "where a tab may belong"},
        {"operation\taudio\ttext\texpected\nAssess\ta.wav\tHello world  exact\n", 2,
         "the line has 3 fields, the header 4; the columns must be divided by tabs, and this line has blanks "
         "where a tab may belong"},
        {"operation audio text expected\nAssess a b\n", 1,
         "the header's columns are divided by blanks; the manifest's columns must be divided by tabs"},
        {"operation\taudio    text\texpected\n", 1,
         "the header's columns are divided by blanks; the manifest's columns must be divided by tabs"},
        // Saved as UTF-16, with or without a byte order mark.
        {"\xFF\xFEo\0p\0\t\0\n\0"s, 0,
         "the file is in UTF-16 (little-endian, by its byte order mark); save it as UTF-8 (with or without a "
         "byte order mark)"},
        {"\xFE\xFF\0o\0p\0\t\0\n"s, 0,
         "the file is in UTF-16 (big-endian, by its byte order mark); save it as UTF-8 (with or without a byte "
         "order mark)"},
        {"o\0p\0\t\0\n\0"s, 0,
         "the file is in UTF-16, by the NUL bytes in it; save it as UTF-8 (with or without a byte "
         "order mark)"},
        {"operation\taudio\ttext\texpected\n\nAssess\t\tb\t\n", 3, "the audio field is empty"},
        {"operation\taudio\ttext\texpected\nRecog\ta\t\tx\n", 2,
         "the text field (the candidate list file of a Recog) is empty"},
    };
    for (const auto& c : cases) {
        try {
            readAll(c.text);
            // Reached when nothing was thrown; without it an accepted fault would pass the test
            // unnoticed.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ManifestError& error) {
            EXPECT_EQ(error.file(), "m.tsv");
            // The text is printed with a failure, since the line checked here is the same for all
            // cases.
            EXPECT_EQ(error.line(), c.line) << c.text;
            EXPECT_EQ(error.reason(), c.reason) << c.text;
        }
    }
}

TEST(Manifest, AByteOrderMarkIsNoPartOfTheFirstLineBeItACommentOrTheHeader) {
    // With the empty string the mark stands right before the header, where it would spoil the name
    // "operation". With the comment it would hide the '#', and the comment would be taken for the
    // header.
    for (const std::string first : {"# made in Notepad\n", ""}) {
        const std::vector<ManifestItem> items =
            readAll("\xEF\xBB\xBF" + first + "operation\taudio\ttext\texpected\nAssess\ta.wav\tHi\t\n");
        ASSERT_EQ(items.size(), 1u) << first;
        EXPECT_EQ(items[0].audio, "a.wav");
    }
}

// Three tabs give four fields, the last two empty. The same line as a Recog would be refused,
// since its text names a file.
TEST(Manifest, AnAssessMayScoreAnEmptySentence) {
    const std::vector<ManifestItem> items = readAll("operation\taudio\ttext\texpected\nAssess\ta.wav\t\t\n");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "");
}

// The expected strings are POSIX paths: joined by a slash, and absolute when they start with one.
// Absolute paths and an empty folder must leave the path as written.
TEST(Manifest, RelativePathsAreTakenFromTheManifestsFolder) {
    EXPECT_EQ(resolveManifestPath("corpus", "a.wav"), "corpus/a.wav");
    EXPECT_EQ(resolveManifestPath("corpus", "sub/a.wav"), "corpus/sub/a.wav");
    EXPECT_EQ(resolveManifestPath("corpus", "/abs/a.wav"), "/abs/a.wav");
    EXPECT_EQ(resolveManifestPath("", "a.wav"), "a.wav");
}

}  // namespace
}  // namespace vokt::eval
