/*
 * Checks how a candidate list becomes numbered sentences: parseCandidateList on bytes in memory,
 * readCandidateList on files written for the test. The file tests cover what only
 * readCandidateList does: failing on paths it cannot read, dropping a UTF-8 byte-order mark, and
 * refusing UTF-16 and UTF-32 with an OperationError that names the encoding. The last test holds
 * the other side of that rule, that a few odd bytes do not make a list foreign.
 */
#include <vokt/reference/candidate_sentences.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <vokt/reference/operation_error.h>
#include <vokt/test/candidate_line_cases.h>
#include <vokt/test/scratch_folder.h>

namespace vokt::reference {
namespace {

// Besides collecting the texts, this checks that numbering starts at 1 and has no gaps, whichever
// case is run.
std::vector<std::string> texts(std::string_view bytes) {
    std::vector<std::string> out;
    int expected = 1;
    for (const CandidateLine& line : parseCandidateList(bytes)) {
        EXPECT_EQ(line.number, expected++);
        out.push_back(line.text);
    }
    return out;
}

// The line rules that the tester's listing runs too; the tester's extra
// empty entry after a final line feed is no candidate and is not among them.
class ReferenceTextModeTest : public testing::TestWithParam<test::CandidateLineCase> {};

TEST_P(ReferenceTextModeTest, ListsTheLinesTheTesterShows) { EXPECT_EQ(texts(GetParam().bytes), GetParam().lines); }

// Each shared case becomes a test under its own name, so a failure shows which line rule broke.
INSTANTIATE_TEST_SUITE_P(ReferenceCandidateList, ReferenceTextModeTest, testing::ValuesIn(test::candidateLineCases()),
                         [](const testing::TestParamInfo<test::CandidateLineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReferenceCandidateListFile, MissingFileIsFileNotFound) {
    try {
        readCandidateList("/nonexistent/list.txt");
        // Reached only when nothing was thrown; FAIL() returns from the test and so never lands in
        // the handler.
        FAIL() << "no error";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::FileNotFound);
        EXPECT_NE(std::string(error.what()).find("candidate list \"/nonexistent/list.txt\" does not exist"),
                  std::string::npos)
            << error.what();
    }
}

TEST(ReferenceCandidateListFile, FolderIsRefused) {
    try {
        // An existing folder, as opposed to a missing path, must be told apart by both kind and
        // text.
        readCandidateList("/tmp");
        FAIL() << "no error";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::AccessDenied);
        EXPECT_NE(std::string(error.what()).find("is a folder"), std::string::npos) << error.what();
    }
}

TEST(ReferenceCandidateListFile, ReadsTheFileInTextMode) {
    const test::ScratchFolder scratch;
    const std::string path = scratch / "candidates.txt";
    // Written in binary mode so that the file holds these very bytes; the carriage returns must be
    // gone from the texts read back.
    std::ofstream(path, std::ios::binary) << "First one.\r\nSecond one\r\n";
    const auto lines = readCandidateList(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "Second one");
}

// Notepad and friends save UTF-8 with a byte-order mark, and UTF-16 as
// "Unicode": the mark is no part of the first sentence, and a UTF-16 list
// is refused by name rather than read as lines of NUL bytes.
std::string utf16(std::string_view text, bool bigEndian) {
    // Handles ASCII only, where the high byte of each unit is zero: 'H' becomes 48 00 in
    // little-endian order and 00 48 in big-endian. No mark is added; cases that need one put it in
    // front.
    std::string out;
    for (const char c : text) {
        out.push_back(bigEndian ? '\0' : c);
        out.push_back(bigEndian ? c : '\0');
    }
    return out;
}

// Plain ASCII, as utf16 requires, so the same two lines serve the UTF-8 and the UTF-16 cases.
const std::string kTwoLines = "Hello there.\r\nGood morning!\r\n";

TEST(ReferenceCandidateListFile, Utf8ByteOrderMarkIsNoPartOfTheFirstLine) {
    const test::ScratchFolder scratch;
    const std::string path = scratch / "marked.txt";
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" << kTwoLines;
    const auto lines = readCandidateList(path);
    // The mark must neither form a line of its own nor stay in front of the first text.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Hello there.");
    EXPECT_EQ(lines[1].text, "Good morning!");
}

TEST(ReferenceCandidateListFile, Utf8ByteOrderMarkCountsTowardsTheFirstLinesCut) {
    // The tester lists the mark's 3 bytes as part of the first line, so both
    // cut that line at the same byte.
    const test::ScratchFolder scratch;
    const std::string path = scratch / "long.txt";
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" << std::string(600, 'a') << "\n";
    const auto lines = readCandidateList(path);
    ASSERT_EQ(lines.size(), 1u);
    // The cut at kMaxLineBytes comes first and the 3 bytes of the mark are erased afterwards.
    // Erasing before the cut would leave more letters than this. The letters past the cut are
    // dropped, not carried into a second line.
    EXPECT_EQ(lines[0].text, std::string(kMaxLineBytes - 3, 'a'));
}

struct EncodingCase {
    const char* name;
    // A std::string and not a C string, because the encoded texts contain NUL bytes.
    std::string bytes;
    const char* encoding;  // as the description names it
};

// Keeps googletest from printing the encoded bytes in the name of a failing case.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class ReferenceCandidateListEncoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(ReferenceCandidateListEncoding, IsRefusedNamingTheEncodingAndTheFix) {
    const test::ScratchFolder scratch;
    const std::string path = scratch / "list.txt";
    // The stream is a temporary, so the file is complete and closed before readCandidateList opens
    // it.
    std::ofstream(path, std::ios::binary) << GetParam().bytes;
    try {
        readCandidateList(path);
        FAIL() << "no error";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::NotUtf8Text);
        const std::string what = error.what();
        // Looks for path and encoding in one piece. The comma after the name fixes where it ends,
        // so a longer name that only begins alike does not pass.
        EXPECT_NE(what.find("the candidate list \"" + path + "\" is saved as " + GetParam().encoding + ","),
                  std::string::npos)
            << what;
        EXPECT_NE(what.find("save it as UTF-8"), std::string::npos) << what;
    }
}

// The UTF-32 case gives its length, 12, because a plain literal would end at the first NUL: 4
// bytes of mark, then 4 each for 'H' and 'i'. Its first two bytes are also the UTF-16
// little-endian mark, so the case fails if the shorter mark is tried first.
INSTANTIATE_TEST_SUITE_P(
    Reference, ReferenceCandidateListEncoding,
    testing::Values(EncodingCase{"Utf16LittleEndian", "\xFF\xFE" + utf16(kTwoLines, false), "UTF-16 (little-endian)"},
                    EncodingCase{"Utf16BigEndian", "\xFE\xFF" + utf16(kTwoLines, true), "UTF-16 (big-endian)"},
                    EncodingCase{"Utf16LittleEndianUnmarked", utf16(kTwoLines, false),
                                 "UTF-16 (little-endian, without a byte-order mark)"},
                    EncodingCase{"Utf16BigEndianUnmarked", utf16(kTwoLines, true),
                                 "UTF-16 (big-endian, without a byte-order mark)"},
                    EncodingCase{"Utf32LittleEndian", std::string("\xFF\xFE\0\0H\0\0\0i\0\0\0", 12),
                                 "UTF-32 (little-endian)"}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// A stray NUL or two, or text that only starts like a mark, is still read.
TEST(ReferenceCandidateListFile, AFewNulBytesAreNoEncoding) {
    const test::ScratchFolder scratch;
    const std::string path = scratch / "nul.txt";
    // The explicit 27 counts the embedded NUL: 13 bytes up to the first line feed and 14 for the
    // second line. One NUL among them must not look like UTF-16.
    std::ofstream(path, std::ios::binary) << std::string("Hello\0there.\nGood morning!\n", 27);
    EXPECT_EQ(readCandidateList(path).size(), 2u);
    // Each byte of a UTF-16 mark stands here on a line of its own. The file starts with FF 0A, not
    // FF FE, so no mark is found and both lines are read.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "\xFF\n\xFE\n";
    EXPECT_EQ(readCandidateList(path).size(), 2u);
}

}  // namespace
}  // namespace vokt::reference
