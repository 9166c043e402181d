#include <vokt/utf8.h>

#include <gtest/gtest.h>

#include <vokt/test/utf8_cases.h>

namespace vokt::utf8 {
namespace {

// The UTF-16 units of what step() walks: each valid scalar value, and one
// U+FFFD for each ill-formed step.
std::u16string stepsAsUtf16(const std::string& text) {
    std::u16string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const Step s = step(text, pos);
        EXPECT_GE(s.length, 1u);
        encodeUtf16(s.valid ? s.value : kReplacement, [&](char16_t u) { out += u; });
        pos += s.length;
    }
    return out;
}

std::size_t scalarsIn(const std::u16string& units) {
    std::size_t count = 0;
    for (const char16_t unit : units)
        if (unit < 0xDC00 || unit > 0xDFFF) ++count;
    return count;
}

// The cases that the runtime's code-page conversion runs too, one test each.
class Utf8CaseTest : public testing::TestWithParam<vokt::test::Utf8Case> {};

TEST_P(Utf8CaseTest, DecodesAndReplacesEachMaximalIllFormedSubpart) {
    const auto& c = GetParam();
    EXPECT_EQ(stepsAsUtf16(c.utf8), c.utf16);
    EXPECT_EQ(toUtf16(c.utf8), c.utf16);
    EXPECT_EQ(decode(c.utf8, true, [](char32_t) {}), c.wellFormed);
    // The cases' UTF-16 holds no lone surrogate, so it comes back whole.
    const std::string repaired = valid(c.utf8);
    EXPECT_EQ(repaired, fromUtf16(c.utf16));
    EXPECT_EQ(fromUtf16Strict(c.utf16), repaired);
    if (c.wellFormed) {
        EXPECT_EQ(repaired, c.utf8);
    }
    EXPECT_EQ(scalarCount(c.utf8), scalarsIn(c.utf16));
}

std::string caseName(const testing::TestParamInfo<vokt::test::Utf8Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Utf8, Utf8CaseTest, testing::ValuesIn(vokt::test::utf8Cases()), caseName);

TEST(Utf8, RoundTripsEveryPlane) {
    const std::string text = "A \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";  // A, e-acute, euro, an emoji
    const std::u16string wide = toUtf16(text);
    EXPECT_EQ(wide, (std::u16string{u'A', u' ', 0xE9, u' ', 0x20AC, u' ', 0xD83D, 0xDE00}));
    EXPECT_EQ(fromUtf16(wide), text);
}

TEST(Utf8, LoneSurrogatesAreErrors) {
    EXPECT_EQ(fromUtf16(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD"
                                                             "b");
    EXPECT_EQ(fromUtf16(std::u16string{0xDC00}), "\xEF\xBF\xBD");
    EXPECT_EQ(fromUtf16(std::u16string{0xD800, 0xD800, 0xDC00}), "\xEF\xBF\xBD\xF0\x90\x80\x80");
    EXPECT_EQ(fromUtf16Strict(std::u16string{u'a', 0xD800}), std::nullopt);
}

}  // namespace
}  // namespace vokt::utf8
