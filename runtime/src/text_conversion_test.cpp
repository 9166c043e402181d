/*
 * Exercises MultiByteToWideChar and WideCharToMultiByte through their public signatures. The
 * helpers to_utf16 and to_utf8 measure, allocate and convert, then return the result, last error
 * and text together, and the table-driven suites run their rows through them in replacing and
 * strict mode. Tests about terminators, capacities and refused arguments call the functions
 * directly, since there the raw arguments are the point. The last error belongs to the thread and
 * outlives a call, so it is seeded before the calls whose error is checked.
 */
#include <comrt/com.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "testing/test_support.h"

namespace {

constexpr DWORD kNoError = 0xDEADBEEF;  // set before each call: must survive success

// What one conversion left behind. On failure result is 0, text is empty and error holds the
// reason; on success error should still be kNoError.
struct Decoded {
    int result;
    DWORD error;
    std::u16string text;
};

// Passes the byte count explicitly, so embedded NULs are converted and no terminator is added. An
// empty string would be a length of zero, which the function refuses.
Decoded to_utf16(const std::string& bytes, DWORD flags = 0, UINT codePage = CP_UTF8) {
    SetLastError(kNoError);
    const int size = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // Returns before any other call can replace the last error of the failed measurement.
    if (size == 0) return {0, GetLastError(), {}};
    // Exactly the measured size, so the second call also proves that the measurement is enough. A
    // unit left unwritten stays '?' and shows up in the comparison.
    std::u16string out(static_cast<std::size_t>(size), u'?');
    const int written =
        MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), size);
    // The seed is not renewed between the two calls, so an error set by either one is seen here.
    return {written, GetLastError(), out};
}

struct Encoded {
    int result;
    DWORD error;
    std::string text;
};

// The mirror of to_utf16. Lengths count UTF-16 units, so a surrogate pair counts as two, and both
// default-character arguments must be null or the call is refused.
Encoded to_utf8(const std::u16string& units, DWORD flags = 0, UINT codePage = CP_UTF8) {
    SetLastError(kNoError);
    const int n = static_cast<int>(units.size());
    const int size = WideCharToMultiByte(codePage, flags, units.data(), n, nullptr, 0, nullptr, nullptr);
    if (size == 0) return {0, GetLastError(), {}};
    std::string out(static_cast<std::size_t>(size), '?');
    const int written = WideCharToMultiByte(codePage, flags, units.data(), n, out.data(), size, nullptr, nullptr);
    return {written, GetLastError(), out};
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string expected;  // with ill-formed input replaced
    // Chooses the strict-mode expectation: the same text when true, ERROR_NO_UNICODE_TRANSLATION
    // when false.
    bool wellFormed;
};

// Cases print as their names, which keeps test listings readable.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Utf8Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decoding, ReplacesEachMaximalSubpartOrRejectsOnRequest) {
    const DecodeCase& c = GetParam();
    const Decoded replaced = to_utf16(c.bytes);
    EXPECT_EQ(replaced.text, c.expected);
    EXPECT_EQ(replaced.result, static_cast<int>(c.expected.size()));
    EXPECT_EQ(replaced.error, kNoError);

    // An ill-formed row already fails in the helper's measuring call, because strict mode converts
    // the whole input even when only the size is asked for.
    const Decoded strict = to_utf16(c.bytes, MB_ERR_INVALID_CHARS);
    if (c.wellFormed) {
        EXPECT_EQ(strict.text, c.expected);
    } else {
        EXPECT_EQ(strict.result, 0);
        EXPECT_EQ(strict.error, ERROR_NO_UNICODE_TRANSLATION);
    }
}

// One replacement character; the number of R's in a row's expected text is the number of maximal
// subparts.
const std::u16string R = u"\uFFFD";

// After E0 the next byte must be at least A0, so in E0 80 80 the lead ends alone and each 80 is
// then an invalid lead: three replacements. ED A0 80 and F4 90 80 80 break the upper bounds 9F and
// 8F in the same way. E2 82 followed by A is a valid start cut short, so both bytes share one
// replacement and A is decoded afresh. Literals are split where the next letter is a hex digit,
// which the \x escape would swallow; the embedded NUL needs an explicit length.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Utf8Decoding,
    testing::Values(DecodeCase{"ascii", "Hello", u"Hello", true},
                    DecodeCase{"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600",
                               true},
                    DecodeCase{"embedded_nul_is_a_character", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
                    DecodeCase{"highest_scalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
                    DecodeCase{"lone_continuation", "a\x80" "b", u"a" + R + u"b", false},
                    DecodeCase{"overlong_two_byte", "\xC0\x80", R + R, false},
                    DecodeCase{"overlong_three_byte", "\xE0\x80\x80", R + R + R, false},
                    DecodeCase{"encoded_surrogate", "\xED\xA0\x80", R + R + R, false},
                    DecodeCase{"beyond_10FFFF", "\xF4\x90\x80\x80", R + R + R + R, false},
                    DecodeCase{"invalid_lead", "\xF5" "a", R + u"a", false},
                    DecodeCase{"truncated_sequence_is_one_subpart", "\xE2\x82" "A", R + u"A", false},
                    DecodeCase{"truncated_at_end", "x\xF0\x9F\x98", u"x" + R, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct EncodeCase {
    const char* name;
    std::u16string units;
    std::string expected;
    bool wellFormed;
};

// googletest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class Utf16Encoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(Utf16Encoding, ReplacesUnpairedSurrogatesOrRejectsOnRequest) {
    const EncodeCase& c = GetParam();
    const Encoded replaced = to_utf8(c.units);
    EXPECT_EQ(replaced.text, c.expected);
    EXPECT_EQ(replaced.result, static_cast<int>(c.expected.size()));

    const Encoded strict = to_utf8(c.units, WC_ERR_INVALID_CHARS);
    if (c.wellFormed) {
        EXPECT_EQ(strict.text, c.expected);
    } else {
        EXPECT_EQ(strict.result, 0);
        EXPECT_EQ(strict.error, ERROR_NO_UNICODE_TRANSLATION);
    }
}

// EF BF BD is U+FFFD in UTF-8. A high surrogate pairs only with a low one right after it, so in
// DE00 D83D the first cannot start a pair and the second has no follower, giving two replacements.
// In lone_high the b after D83D is kept.
INSTANTIATE_TEST_SUITE_P(Inputs, Utf16Encoding,
                         testing::Values(EncodeCase{"bmp", u"caf\u00E9\u20AC", "caf\xC3\xA9\xE2\x82\xAC", true},
                                         EncodeCase{"pair", u"\U0001F600", "\xF0\x9F\x98\x80", true},
                                         EncodeCase{"lone_high", u"a\xD83D" "b", "a\xEF\xBF\xBD" "b", false},
                                         EncodeCase{"lone_low", u"\xDE00", "\xEF\xBF\xBD", false},
                                         EncodeCase{"reversed_pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
                                         EncodeCase{"high_at_end", u"x\xD83D", "x\xEF\xBF\xBD", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextConversion, EveryScalarValueSurvivesTheRoundTrip) {
    std::u16string all;
    // Starts at 1; U+0000 is exercised by the embedded NUL row and the terminator test.
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not scalar values, and a lone one would make the strict conversion below
        // fail.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp < 0x10000) {
            all.push_back(static_cast<char16_t>(cp));
        } else {
            // For U+1F600 the offset is F600: its top ten bits, 3D, give D83D and its low ten,
            // 200, give DE00.
            all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    const Encoded encoded = to_utf8(all, WC_ERR_INVALID_CHARS);
    ASSERT_GT(encoded.result, 0);
    const Decoded decoded = to_utf16(encoded.text, MB_ERR_INVALID_CHARS);
    // Compared as a bool, so a failure does not print two strings of over two million units.
    EXPECT_TRUE(decoded.text == all);
}

TEST(TextConversion, NulTerminatedInputConvertsItsTerminatorToo) {
    char16_t wide[8];
    SetLastError(kNoError);
    // Length -1 counts the terminator: four bytes go in, and h, U+00E9 and NUL come out. The other
    // direction turns three units into 1 + 2 + 1 = 4 bytes.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
    // ASSERT, because the next check reads the three units this call must have filled.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"h\u00E9\0", 3));

    char narrow[8];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00E9", -1, nullptr, 0, nullptr, nullptr), 4);
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00E9", -1, narrow, 8, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(narrow, 4), std::string("h\xC3\xA9\0", 4));
    // Seeded once at the top, so this covers all four conversions.
    EXPECT_EQ(GetLastError(), kNoError);
}

TEST(TextConversion, BuffersAreFilledExactlyOrRefused) {
    char16_t wide[3];
    // Counted input gets no terminator, so three units fit a buffer of three exactly.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 3), 3);
    SetLastError(kNoError);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, wide, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // A character never goes in half: three bytes of room for a four-byte one.
    char narrow[3];
    SetLastError(kNoError);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\U0001F600", 2, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(TextConversion, TheNarrowCodePagesAreAllUtf8) {
    for (UINT codePage : {CP_ACP, CP_OEMCP, CP_THREAD_ACP, CP_UTF8}) {
        SCOPED_TRACE(codePage);
        // Three bytes must become one character; a single-byte code page would give three.
        EXPECT_EQ(to_utf16("\xE2\x82\xAC", 0, codePage).text, u"\u20AC");
        EXPECT_EQ(to_utf8(u"\u20AC", 0, codePage).text, "\xE2\x82\xAC");
    }
}

struct BadCall {
    const char* name;
    DWORD expectedError;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    int (*call)();
};

void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }

class RefusedConversion : public testing::TestWithParam<BadCall> {};

TEST_P(RefusedConversion, FailsWithTheReasonAsLastError) {
    SetLastError(kNoError);
    EXPECT_EQ(GetParam().call(), 0);
    EXPECT_EQ(GetLastError(), GetParam().expectedError);
}

// At namespace scope so that the captureless lambdas can reach them.
char16_t wideOut[16];
char narrowOut[16];

// Each row breaks one rule and keeps the other arguments valid, so the error can be traced to that
// rule. The negative length is -2 because -1 means NUL-terminated input. In mb_same_buffer the
// cast makes input and output the same address, which is refused before anything is converted.
INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedConversion,
    testing::Values(
        BadCall{"mb_other_code_page", ERROR_INVALID_PARAMETER,
                [] { return MultiByteToWideChar(1252, 0, "a", 1, wideOut, 16); }},
        BadCall{"mb_unknown_flag", ERROR_INVALID_FLAGS,
                [] { return MultiByteToWideChar(CP_UTF8, 0x1, "a", 1, wideOut, 16); }},
        BadCall{"mb_null_input", ERROR_INVALID_PARAMETER,
                [] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wideOut, 16); }},
        BadCall{"mb_zero_length", ERROR_INVALID_PARAMETER,
                [] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wideOut, 16); }},
        BadCall{"mb_negative_length", ERROR_INVALID_PARAMETER,
                [] { return MultiByteToWideChar(CP_UTF8, 0, "a", -2, wideOut, 16); }},
        BadCall{"mb_negative_capacity", ERROR_INVALID_PARAMETER,
                [] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, wideOut, -1); }},
        BadCall{"mb_null_output_with_capacity", ERROR_INVALID_PARAMETER,
                [] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4); }},
        BadCall{"mb_same_buffer", ERROR_INVALID_PARAMETER,
                [] { return MultiByteToWideChar(CP_UTF8, 0, narrowOut, 1, reinterpret_cast<LPWSTR>(narrowOut), 4); }},
        BadCall{"wc_other_code_page", ERROR_INVALID_PARAMETER,
                [] { return WideCharToMultiByte(1252, 0, u"a", 1, narrowOut, 16, nullptr, nullptr); }},
        BadCall{"wc_unknown_flag", ERROR_INVALID_FLAGS,
                [] { return WideCharToMultiByte(CP_UTF8, 0x400, u"a", 1, narrowOut, 16, nullptr, nullptr); }},
        BadCall{"wc_default_char", ERROR_INVALID_PARAMETER,
                [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrowOut, 16, "?", nullptr); }},
        BadCall{"wc_used_default_char", ERROR_INVALID_PARAMETER,
                [] {
                    // Only its address matters: a non-null pointer is refused, here under CP_ACP
                    // as well, and nothing is written to it.
                    BOOL used;
                    return WideCharToMultiByte(CP_ACP, 0, u"a", 1, narrowOut, 16, nullptr, &used);
                }},
        BadCall{"wc_null_input", ERROR_INVALID_PARAMETER,
                [] { return WideCharToMultiByte(CP_UTF8, 0, nullptr, 1, narrowOut, 16, nullptr, nullptr); }},
        BadCall{"wc_zero_length", ERROR_INVALID_PARAMETER,
                [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 0, narrowOut, 16, nullptr, nullptr); }},
        BadCall{"wc_negative_capacity", ERROR_INVALID_PARAMETER,
                [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrowOut, -1, nullptr, nullptr); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
