#include "utf.h"

#include <gtest/gtest.h>

namespace vokt::reference {
namespace {

TEST(ReferenceUtf, RoundTripsEveryPlane) {
    const std::string text = "A \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";  // A, e-acute, euro, an emoji
    const std::u16string wide = utf8ToUtf16(text);
    EXPECT_EQ(wide, (std::u16string{u'A', u' ', 0xE9, u' ', 0x20AC, u' ', 0xD83D, 0xDE00}));
    EXPECT_EQ(utf16ToUtf8(wide), text);
}

struct BadUtf8 {
    const char* name;
    std::string bytes;
    std::u16string wide;
};

void PrintTo(const BadUtf8& c, std::ostream* os) { *os << c.name; }

class ReferenceBadUtf8Test : public testing::TestWithParam<BadUtf8> {};

TEST_P(ReferenceBadUtf8Test, BecomesReplacementCharacters) { EXPECT_EQ(utf8ToUtf16(GetParam().bytes), GetParam().wide); }

INSTANTIATE_TEST_SUITE_P(ReferenceUtf, ReferenceBadUtf8Test,
    testing::Values(BadUtf8{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
                    BadUtf8{"Latin1Byte", "caf\xE9!", u"caf\uFFFD!"},
                    BadUtf8{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                    BadUtf8{"OverlongThreeBytes", "\xE0\x80\xAF", u"\uFFFD"},
                    BadUtf8{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD"},
                    BadUtf8{"BeyondUnicode", "\xF4\x90\x80\x80", u"\uFFFD"},
                    BadUtf8{"TruncatedAtEnd", "ab\xE2\x82", u"ab\uFFFD"},
                    BadUtf8{"TruncatedBeforeAscii", "\xE2\x82z", u"\uFFFDz"}),
    [](const testing::TestParamInfo<BadUtf8>& info) { return std::string(info.param.name); });

TEST(ReferenceUtf, LoneSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vokt::reference
