#include <comrt/com.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "testing/test_support.h"

namespace {

using comrt_testing::Bstr;

// What a module compiled elsewhere sees: the prefix in front of the pointer.
uint32_t stored_prefix(BSTR text) {
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<const char*>(text) - sizeof prefix, sizeof prefix);
    return prefix;
}

struct LayoutCase {
    const char* name;
    std::u16string text;  // may hold NUL units
};

// Cases print as their names, which keeps test listings readable.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class BstrLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(BstrLayout, PrefixCountsBytesAndTextIsTerminated) {
    const std::u16string& text = GetParam().text;
    Bstr b = Bstr::adopt(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(stored_prefix(b.get()), text.size() * 2);
    EXPECT_EQ(SysStringByteLen(b.get()), text.size() * 2);
    EXPECT_EQ(SysStringLen(b.get()), text.size());
    EXPECT_EQ(std::u16string(b.get(), text.size()), text);
    EXPECT_EQ(b.get()[text.size()], u'\0');
}

INSTANTIATE_TEST_SUITE_P(Texts, BstrLayout,
                         testing::Values(LayoutCase{"empty", u""}, LayoutCase{"ascii", u"hello"},
                                         LayoutCase{"embedded_nul", std::u16string(u"a\0b", 3)},
                                         LayoutCase{"surrogate_pair", u"\U0001F600x"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bstr, AllocStringStopsAtTheFirstNul) {
    const char16_t text[] = u"ab\0cd";
    Bstr b(text);
    EXPECT_EQ(SysStringLen(b.get()), 2u);
    EXPECT_EQ(b.str(), u"ab");
}

TEST(Bstr, NullSourceGivesAZeroedBufferOfTheRequestedLength) {
    Bstr b = Bstr::adopt(SysAllocStringLen(nullptr, 5));
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(SysStringLen(b.get()), 5u);
    EXPECT_EQ(b.str(), std::u16string(5, u'\0'));
    EXPECT_EQ(b.get()[5], u'\0');
}

TEST(Bstr, NullIsTheEmptyStringEverywhere) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, LengthsThePrefixCannotHoldAreRefused) {
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

}  // namespace
