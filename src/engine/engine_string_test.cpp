/*
 * Checks both conversions between narrow text and BSTRs: round trips, replacement of invalid
 * input, and where reading stops. The narrow literals are UTF-8, so the expectations hold when
 * that is the active code page. Two tests alter a BSTR in place and restore it before it is freed.
 */
#include <vokt/engine/engine_string.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <vokt/engine/engine_error.h>

namespace vokt {
namespace {

TEST(EngineString, NarrowTextCrossesBothWays) {
    const struct {
        std::string narrow;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"Hello world", u"Hello world"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", u"\u4F60\u597D\u4E16\u754C"},
        {"\xF0\x9F\x8E\xA4 mic", u"\U0001F3A4 mic"},
    };
    for (const auto& c : cases) {
        const UniqueBstr s = toEngineString(c.narrow, "Op");
        ASSERT_TRUE(s) << "empty text is an empty string, never a null one";
        EXPECT_EQ(s.view(), c.wide);
        EXPECT_EQ(s.get()[c.wide.size()], 0);
        EXPECT_EQ(fromEngineString(s.get()), c.narrow);
    }
}

TEST(EngineString, ALongSentenceOfThreeByteCharactersComesBackWhole) {
    std::u16string wide;
    std::string narrow;
    for (int i = 0; i < 1000; ++i) {
        wide += u"\u8BF7";
        narrow += "\xE8\xAF\xB7";
    }
    // 1000 units need 3000 bytes; a buffer of two bytes per unit would hold only 2000.
    EXPECT_EQ(fromEngineString(makeBstr(wide).get()), narrow);
}

TEST(EngineString, InvalidTextIsReplacedNotLost) {
    // The literal is split because b is a hex digit and would join the escape.
    EXPECT_EQ(toEngineString("a\xFF"
                             "b",
                             "Op")
                  .view(),
              u"a\uFFFDb");
    // A lone high surrogate comes out as U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(fromEngineString(makeBstr(u"a\xD800"
                                        "b")
                                   .get()),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(EngineString, StopsAtTheFirstNulAndNeverPassesTheLength) {
    EXPECT_EQ(fromEngineString(makeBstr(std::u16string(u"ab\0cd", 5)).get()), "ab");
    const UniqueBstr unterminated = makeBstr(u"abc");
    // Overwrites the terminator, so only the length of 3 can end the reading.
    unterminated.get()[3] = u'X';
    EXPECT_EQ(fromEngineString(unterminated.get()), "abc");
    unterminated.get()[3] = 0;
}

TEST(EngineString, NullAndOversizedStringsGiveNoText) {
    EXPECT_EQ(fromEngineString(nullptr), std::nullopt);
    const UniqueBstr s = makeBstr(u"abc");
    // A BSTR keeps its length in the four bytes before its first character.
    uint32_t& prefix = reinterpret_cast<uint32_t*>(s.get())[-1];
    const uint32_t saved = prefix;
    // The prefix counts bytes: 0x7FFFFFFE bytes are 0x3FFFFFFF units, the smallest length refused.
    prefix = 0x3FFFFFFFu * 2;
    EXPECT_EQ(fromEngineString(s.get()), std::nullopt);
    prefix = saved;
}

}  // namespace
}  // namespace vokt
