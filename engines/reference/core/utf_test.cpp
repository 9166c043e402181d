/*
 * Checks the UTF-8 and UTF-16 conversions against literal strings and against shared tables of
 * well-formed and ill-formed UTF-8, which run in one direction only, to UTF-16.
 */
#include "utf.h"

#include <gtest/gtest.h>

#include "utf8_cases.h"

namespace vokt::reference {
namespace {

TEST(ReferenceUtf, RoundTripsEveryPlane) {
    const std::string text = "A \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";  // A, e-acute, euro, an emoji
    const std::u16string wide = utf8ToUtf16(text);
    // The emoji, U+1F600, lies past U+FFFF and takes a surrogate pair: 0xF600 above 0x10000 gives
    // 0xD800 + 0x3D and 0xDC00 + 0x200.
    EXPECT_EQ(wide, (std::u16string{u'A', u' ', 0xE9, u' ', 0x20AC, u' ', 0xD83D, 0xDE00}));
    EXPECT_EQ(utf16ToUtf8(wide), text);
}

// The cases that the runtime's conversion runs too.
class ReferenceBadUtf8Test : public testing::TestWithParam<test::Utf8Case> {};

TEST_P(ReferenceBadUtf8Test, BecomesReplacementCharacters) { EXPECT_EQ(utf8ToUtf16(GetParam().utf8), GetParam().utf16); }

class ReferenceGoodUtf8Test : public testing::TestWithParam<test::Utf8Case> {};

TEST_P(ReferenceGoodUtf8Test, DecodesAsItIs) { EXPECT_EQ(utf8ToUtf16(GetParam().utf8), GetParam().utf16); }

std::string caseName(const testing::TestParamInfo<test::Utf8Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(ReferenceUtf, ReferenceBadUtf8Test, testing::ValuesIn(test::illFormedUtf8Cases()), caseName);
INSTANTIATE_TEST_SUITE_P(ReferenceUtf, ReferenceGoodUtf8Test, testing::ValuesIn(test::wellFormedUtf8Cases()), caseName);

TEST(ReferenceUtf, LoneSurrogatesBecomeReplacementCharacters) {
    // The literal is split because a hex escape takes in every hex digit after it, and the b would
    // join \xBD.
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vokt::reference
