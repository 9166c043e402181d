#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <vokt/bstr.h>

namespace {

using vokt::UniqueBstr;

uint32_t prefixOf(BSTR s) {
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(s) - sizeof bytes, sizeof bytes);
    return bytes;
}

// Prefix, units and terminator exactly as the automation layout has them.
void expectLayout(BSTR s, std::u16string_view units) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(prefixOf(s), units.size() * 2);
    EXPECT_EQ(SysStringByteLen(s), units.size() * 2);
    EXPECT_EQ(SysStringLen(s), units.size());
    EXPECT_EQ(std::u16string_view(s, units.size()), units);
    EXPECT_EQ(s[units.size()], u'\0');
}

TEST(Bstr, CountedStringsKeepTheirLayout) {
    const std::u16string cases[] = {
        u"",
        u"a",
        u"VOKT_COM.VOKT",
        std::u16string(u"a\0b\0", 4),  // embedded NULs are content
        u"\xD83D\xDE00 \x00E9",        // a surrogate pair and a BMP letter
        std::u16string(1000, u'x'),
    };
    for (const auto& units : cases) {
        SCOPED_TRACE(testing::Message() << "length " << units.size());
        UniqueBstr s(SysAllocStringLen(units.data(), static_cast<UINT>(units.size())));
        expectLayout(s.get(), units);
    }
}

TEST(Bstr, SysAllocStringStopsAtTheFirstNul) {
    const OLECHAR text[] = u"ab\0cd";
    UniqueBstr s(SysAllocString(text));
    expectLayout(s.get(), u"ab");
}

TEST(Bstr, NullSourceGivesZeroedStorage) {
    UniqueBstr s(SysAllocStringLen(nullptr, 5));
    expectLayout(s.get(), std::u16string(5, u'\0'));
}

TEST(Bstr, NullAndEmptyAreDistinctButBothMeasureZero) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);

    UniqueBstr empty(SysAllocString(u""));
    expectLayout(empty.get(), u"");
    UniqueBstr emptyCounted(SysAllocStringLen(nullptr, 0));
    expectLayout(emptyCounted.get(), u"");
}

// Lengths whose byte count or block size does not fit the 32-bit prefix: a
// wrapped computation would hand back a tiny block labelled as huge, or a
// huge one labelled as tiny.
TEST(Bstr, LengthsBeyondThePrefixFailInsteadOfWrapping) {
    const UINT tooLong[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x7FFFFFFDu};
    for (UINT units : tooLong) {
        SCOPED_TRACE(testing::Message() << std::hex << units);
        EXPECT_EQ(SysAllocStringLen(nullptr, units), nullptr);
        EXPECT_EQ(SysAllocStringLen(u"x", units), nullptr);
    }
}

}  // namespace
