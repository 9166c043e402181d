/*
 * Tests MultiByteToWideChar and WideCharToMultiByte with UTF-8 as the narrow side. Two helpers
 * wrap the usual pair of calls, a size query and then the conversion, and turn a failed query into
 * nullopt, so that the table tests can compare whole strings. The later tests mostly call the
 * functions directly, because they need a length of -1, a buffer that is too small or arguments
 * the helpers don't pass. Wherever the last error is checked it is set to 0 first, so that a stale
 * code cannot satisfy the check.
 */
#include <comrt/com.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vokt/test/utf8_cases.h>

namespace {

// Size query, then conversion into a buffer of exactly that size.
std::optional<std::u16string> toUtf16(std::string_view in, DWORD flags = 0, UINT code_page = CP_UTF8) {
    const int size = static_cast<int>(in.size());
    const int needed = MultiByteToWideChar(code_page, flags, in.data(), size, nullptr, 0);
    // Zero is the failure result, and returning at once leaves the last error for the caller to
    // read. Empty input ends up here too, because an explicit length of 0 is an error.
    if (needed == 0) return std::nullopt;
    std::u16string out(static_cast<size_t>(needed), u'?');
    // EXPECT rather than ASSERT: gtest's fatal assertions only work in functions that return void.
    // The conversion must report the same count as the query did.
    EXPECT_EQ(MultiByteToWideChar(code_page, flags, in.data(), size, out.data(), needed), needed);
    return out;
}

std::optional<std::string> toUtf8(std::u16string_view in, DWORD flags = 0, UINT code_page = CP_UTF8) {
    const int size = static_cast<int>(in.size());
    // The default character and the used-default flag stay null, because either one is refused for
    // UTF-8, as the bad-argument table checks.
    const int needed = WideCharToMultiByte(code_page, flags, in.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed == 0) return std::nullopt;
    std::string out(static_cast<size_t>(needed), '?');
    EXPECT_EQ(WideCharToMultiByte(code_page, flags, in.data(), size, out.data(), needed, nullptr, nullptr), needed);
    return out;
}

constexpr char16_t R = 0xFFFD;

// The cases that the reference engine's decoder runs too.
TEST(MultiByteToWideChar, ConvertsAndReplacesIllFormedSequences) {
    for (const auto& c : vokt::test::utf8Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf16(c.utf8), c.utf16);
        if (c.wellFormed) {
            EXPECT_EQ(toUtf16(c.utf8, MB_ERR_INVALID_CHARS), c.utf16);
        } else {
            SetLastError(0);
            // Strict mode must fail in the size query already: toUtf16 gives nullopt only when
            // that first call returns 0.
            EXPECT_EQ(toUtf16(c.utf8, MB_ERR_INVALID_CHARS), std::nullopt);
            EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        }
    }
}

// One UTF-16 input and the UTF-8 it gives without flags. wellFormed tells whether strict mode
// gives the same bytes or refuses the input.
struct Utf16Case {
    const char* what;
    std::u16string utf16;
    std::string utf8;
    bool wellFormed;
};

// Each unpaired surrogate becomes one U+FFFD, which is EF BF BD in UTF-8. In the last row D800 is
// replaced alone, as another high surrogate follows it, and D83D DE00 still joins into U+1F600.
// The "b" after a hex escape is a literal of its own, since the escape would otherwise swallow it
// as a digit. The embedded NUL row states its lengths, or the strings would end at "a".
const Utf16Case kUtf16Cases[] = {
    {"ASCII", u"Hello", "Hello", true},
    {"two-byte", u"\x00E9", "\xC3\xA9", true},
    {"three-byte", u"\x20AC", "\xE2\x82\xAC", true},
    {"surrogate pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80", true},
    {"embedded NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3), true},
    {"lone high",
     {u'a', 0xD800, u'b'},
     "a\xEF\xBF\xBD"
     "b",
     false},
    {"lone low", {0xDC00}, "\xEF\xBF\xBD", false},
    {"high at the end", {u'a', 0xDBFF}, "a\xEF\xBF\xBD", false},
    {"pair reversed", {0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
    {"two highs then a low", {0xD800, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80", false},
};

TEST(WideCharToMultiByte, ConvertsAndReplacesUnpairedSurrogates) {
    for (const auto& c : kUtf16Cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toUtf8(c.utf16), c.utf8);
        if (c.wellFormed) {
            EXPECT_EQ(toUtf8(c.utf16, WC_ERR_INVALID_CHARS), c.utf8);
        } else {
            SetLastError(0);
            EXPECT_EQ(toUtf8(c.utf16, WC_ERR_INVALID_CHARS), std::nullopt);
            EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        }
    }
}

// Every scalar value, in one string each way: catches a wrong boundary
// between the 1-, 2-, 3- and 4-byte forms that the table would miss.
TEST(CodePages, EveryScalarValueSurvivesTheRoundTrip) {
    std::u16string all;
    size_t expectedBytes = 0;
    for (char32_t v = 1; v <= 0x10FFFF; ++v) {
        // Surrogates are not scalar values and would make the strict conversion fail.
        if (v >= 0xD800 && v <= 0xDFFF) continue;
        if (v < 0x10000) {
            all += static_cast<char16_t>(v);
        } else {
            // Splits v - 0x10000 into two 10-bit halves. For 0x1F600 that is 0xF600: the upper
            // half 0x3D gives D83D and the lower half 0x200 gives DE00.
            all += static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
            all += static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
        }
        // The sum is 127 + 1,920 * 2 + 61,440 * 3 + 1,048,576 * 4 = 4,382,591 bytes.
        expectedBytes += v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
    }
    // Strict in both directions, so that a valid value wrongly taken for ill-formed fails the call
    // instead of turning into U+FFFD.
    const auto utf8 = toUtf8(all, WC_ERR_INVALID_CHARS);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->size(), expectedBytes);
    EXPECT_EQ(toUtf16(*utf8, MB_ERR_INVALID_CHARS), all);
}

TEST(CodePages, TheAnsiOemAndThreadCodePagesAreUtf8) {
    for (UINT code_page : {CP_ACP, CP_OEMCP, CP_THREAD_ACP, CP_UTF8}) {
        SCOPED_TRACE(code_page);
        // C3 A9 must come out as the single unit 00E9. A single-byte code page would give three
        // units here instead of two.
        EXPECT_EQ(toUtf16("h\xC3\xA9", 0, code_page), u"h\x00E9");
        EXPECT_EQ(toUtf8(u"h\x00E9", 0, code_page), "h\xC3\xA9");
    }
}

TEST(CodePages, MinusOneIncludesTheTerminator) {
    char16_t wide[8];
    // With length -1 the input ends at its NUL, which is converted and counted: two characters and
    // the terminator make 3 units.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, wide, 8), 3);
    // The explicit length of 3 takes in the literal's own terminator, so the NUL is compared as
    // well.
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"h\x00E9", 3));
    // The terminator alone counts as 1, which keeps an empty string apart from the failure result
    // 0.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", -1, wide, 8), 1);
    EXPECT_EQ(wide[0], u'\0');

    char narrow[8];
    // One byte for h, two for U+00E9 and one for the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\x00E9", -1, nullptr, 0, nullptr, nullptr), 4);
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\x00E9", -1, narrow, 8, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(narrow, 4), std::string("h\xC3\xA9", 4));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"", -1, narrow, 8, nullptr, nullptr), 1);
    EXPECT_EQ(narrow[0], '\0');
}

// One unit or byte short fails as a whole, and the guard bytes past the
// buffer's end stay untouched.
TEST(CodePages, ABufferTooSmallFailsWithoutOverrunning) {
    // The calls are told of fewer units than the vector has, so an overrun would land in memory
    // the test owns and can read back.
    std::vector<char16_t> wide(8, u'#');
    SetLastError(0);
    // U+1F600 needs a surrogate pair, so one unit cannot hold it.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, wide.data(), 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(wide[1], u'#');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide.data(), 3), 0);  // the terminator does not fit
    EXPECT_EQ(wide[3], u'#');

    std::vector<char> narrow(8, '#');
    SetLastError(0);
    // U+20AC takes 3 bytes. Failing with 2 and succeeding with 3 below pins the limit to the exact
    // size.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\x20AC", 1, narrow.data(), 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(narrow[2], '#');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\x20AC", 1, narrow.data(), 3, nullptr, nullptr), 3);
}

TEST(CodePages, BadArgumentsFailWithTheirLastError) {
    char16_t wide[4];
    char narrow[4];
    BOOL used = FALSE;
    // Each row gets one argument wrong and keeps the others valid, so the error can only come from
    // that one. The lambdas let two functions with different signatures share one loop, and they
    // refer to the buffers above.
    const struct {
        const char* what;
        std::function<int()> call;
        DWORD error;
    } cases[] = {
        {"null input", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 4); }, ERROR_INVALID_PARAMETER},
        {"zero length", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 4); }, ERROR_INVALID_PARAMETER},
        {"length below -1", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -2, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"negative output size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, -1); },
         ERROR_INVALID_PARAMETER},
        {"null output with a size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 4); },
         ERROR_INVALID_PARAMETER},
        {"Windows-1252", [&] { return MultiByteToWideChar(1252, 0, "abc", 3, wide, 4); }, ERROR_INVALID_PARAMETER},
        {"UTF-7", [&] { return MultiByteToWideChar(65000, 0, "abc", 3, wide, 4); }, ERROR_INVALID_PARAMETER},
        {"precomposed flag", [&] { return MultiByteToWideChar(CP_UTF8, 0x1, "abc", 3, wide, 4); }, ERROR_INVALID_FLAGS},
        {"unknown flag", [&] { return MultiByteToWideChar(CP_UTF8, 0x10000, "abc", 3, wide, 4); }, ERROR_INVALID_FLAGS},

        {"wide null input", [&] { return WideCharToMultiByte(CP_UTF8, 0, nullptr, 3, narrow, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide zero length", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 0, narrow, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide length below -1",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", -2, narrow, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide negative output size",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, -1, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide null output with a size",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, nullptr, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide Windows-1252", [&] { return WideCharToMultiByte(1252, 0, u"abc", 3, narrow, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"default character", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, 4, "?", nullptr); },
         ERROR_INVALID_PARAMETER},
        {"used-default flag", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, 4, nullptr, &used); },
         ERROR_INVALID_PARAMETER},
        {"no best fit flag",
         [&] { return WideCharToMultiByte(CP_UTF8, 0x400, u"abc", 3, narrow, 4, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(CodePages, ConvertingInPlaceIsRefused) {
    char16_t buffer[8] = {u'a', u'b', 0};
    SetLastError(0);
    // Input and output start at the same address. The size of 16 is the whole buffer in bytes, 8
    // units of 2, so the overlap is the only thing left to refuse.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, buffer, 2, reinterpret_cast<char*>(buffer), 16, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
