/*
 * Checks line splitting against a shared table of cases, and encoding detection against a table
 * built here. The detection inputs are made by widening one short ASCII text to two or four bytes
 * a character, with or without a mark in front. A separate test pins down how a UTF-8 mark and the
 * length limit work together.
 */
#include <vokt/candidates/candidate_lines.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <vokt/test/candidate_line_cases.h>

namespace vokt::candidates {
namespace {

class CandidateLinesTest : public testing::TestWithParam<test::CandidateLineCase> {};

TEST_P(CandidateLinesTest, SplitsAsTheTesterLists) {
    const test::CandidateLineCase& c = GetParam();
    const CandidateLines found = splitCandidateLines(c.bytes);
    EXPECT_EQ(found.lines, c.lines);
    EXPECT_EQ(found.cut, c.cut);
}

INSTANTIATE_TEST_SUITE_P(Candidates, CandidateLinesTest, testing::ValuesIn(test::candidateLineCases()),
                         [](const testing::TestParamInfo<test::CandidateLineCase>& info) {
                             return std::string(info.param.name);
                         });

// The mark's 3 bytes and 511 letters make 514 bytes before the line feed, so the line is cut to
// the mark and 508 letters.
TEST(CandidateLines, TheMarkCountsTowardsTheFirstLinesLength) {
    const std::string marked = std::string(kUtf8Mark) + std::string(kMaxLineBytes, 'a') + "\n";
    const CandidateLines found = splitCandidateLines(marked);
    EXPECT_TRUE(found.cut);
    // Stops the test here when no line came back, since the checks below index the first one.
    ASSERT_EQ(found.lines.size(), 1u);
    EXPECT_TRUE(startsWithUtf8Mark(found.lines[0]));
    EXPECT_EQ(found.lines[0].size(), kMaxLineBytes);
}

// Each byte becomes one zero-filled unit of the given width, with the byte last for big-endian and
// first for little-endian. That is true UTF-16 or UTF-32 only for ASCII text.
std::string wide(const std::string& text, bool bigEndian, int width) {
    std::string out;
    for (const char c : text) {
        std::string unit(static_cast<std::size_t>(width), '\0');
        unit[bigEndian ? unit.size() - 1 : 0] = c;
        out += unit;
    }
    return out;
}

// An empty encoding means that nothing foreign should be found; byMark is then not compared.
struct EncodingCase {
    const char* name;
    std::string bytes;
    std::optional<Encoding> encoding;
    bool byMark;
};

class ForeignEncodingTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(ForeignEncodingTest, TellsWhatIsNotUtf8) {
    const EncodingCase& c = GetParam();
    const std::optional<ForeignEncoding> found = foreignEncoding(c.bytes);
    // Must be fatal: past it both sides are known to be present or absent together, so the
    // dereferences below are sound.
    ASSERT_EQ(found.has_value(), c.encoding.has_value());
    if (!found) return;
    EXPECT_EQ(found->encoding, *c.encoding);
    EXPECT_EQ(found->byMark, c.byMark);
}

const std::string kText = "one\r\ntwo\r\n";

// The last two cases sit below the thresholds for unmarked text: one NUL in 9 pairs is less than
// half, and "ab" widened gives 2 pairs where 4 are needed. Literals that contain NULs are given an
// explicit length, as they would otherwise end at the first one.
INSTANTIATE_TEST_SUITE_P(
    Candidates, ForeignEncodingTest,
    testing::Values(
        EncodingCase{"Utf8", kText, std::nullopt, false},
        EncodingCase{"Utf8WithMark", std::string(kUtf8Mark) + kText, std::nullopt, false},
        EncodingCase{"Utf16LittleEndian", "\xFF\xFE" + wide(kText, false, 2), Encoding::Utf16LittleEndian, true},
        EncodingCase{"Utf16BigEndian", "\xFE\xFF" + wide(kText, true, 2), Encoding::Utf16BigEndian, true},
        EncodingCase{"Utf32LittleEndian", std::string("\xFF\xFE\0\0", 4) + wide(kText, false, 4),
                     Encoding::Utf32LittleEndian, true},
        EncodingCase{"Utf32BigEndian", std::string("\0\0\xFE\xFF", 4) + wide(kText, true, 4), Encoding::Utf32BigEndian,
                     true},
        EncodingCase{"Utf16LittleEndianUnmarked", wide(kText, false, 2), Encoding::Utf16LittleEndian, false},
        EncodingCase{"Utf16BigEndianUnmarked", wide(kText, true, 2), Encoding::Utf16BigEndian, false},
        EncodingCase{"AFewNulsAreBytes", std::string("a\0b\nmore text here\n", 19), std::nullopt, false},
        EncodingCase{"TooShortToTell", wide("ab", false, 2), std::nullopt, false}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokt::candidates
