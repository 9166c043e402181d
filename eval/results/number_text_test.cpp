/*
 * Pins the exact text of each number form, since callers show it as it is. Integers are checked at
 * the ends of their ranges, the floating-point and hexadecimal forms against snprintf run on the
 * same values, and durations against a table that crosses the one millisecond boundary.
 */
#include <vokt/eval/number_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace vokt::eval {
namespace {

TEST(Decimal, WritesEveryIntegerWholeWithItsSign) {
    EXPECT_EQ(decimal(0), "0");
    EXPECT_EQ(decimal(-42), "-42");
    EXPECT_EQ(decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(decimal(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(decimal(std::size_t{32}), "32");
}

// The forms that the messages and the progress line had from C's printf,
// which stays the model here: the digits must not move.
TEST(NumberText, WritesWhatPrintfWrote) {
    // The buffer has to hold 3e300 in fixed form, which is 301 digits before the point.
    const auto printed = [](const char* format, auto value) {
        char text[512];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    for (const double v : {0.0, 0.05, 0.25, 1.0, 2.5, 9.95, 12.34567, 120.0, 1234567.0, 1e-7, 3e300}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(fixed(v, 1), printed("%.1f", v));
        EXPECT_EQ(fixed(v, 3), printed("%.3f", v));
        EXPECT_EQ(general(v), printed("%g", v));
    }
    for (const std::uint32_t v : {0u, 0x8007000Du, 0xC0000005u, 0xFFFFFFFFu, 0x1u}) {
        EXPECT_EQ(hex32(v), printed("0x%08X", v));
    }
    // 600 is wider than the two places asked for and must come out whole, not cut.
    for (const unsigned long long v : {0ull, 7ull, 59ull, 600ull}) {
        EXPECT_EQ(zeroPadded(v, 2), printed("%02llu", v));
    }
}

TEST(Fixed, WritesAPointWhateverTheLocale) {
    EXPECT_EQ(fixed(87.25, 1), "87.2");  // ties go to even, as the number is exactly halfway
    EXPECT_EQ(fixed(0.5304, 3), "0.530");
    EXPECT_EQ(fixed(120, 3), "120.000");
    // 301 digits, the point and one decimal make 303 characters.
    EXPECT_EQ(fixed(1e300, 1).size(), 303u);
    EXPECT_EQ(fixed(std::nan(""), 1), "-");
}

// 0.001 is the smallest value still written with three decimals; 0.00081 just below it gets six.
// 1e-12 shows the limit of nine decimals, where nothing but zeros is left.
TEST(FormatDuration, IsAlwaysInSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {120, "120.000 s"},        {0.53, "0.530 s"},        {0.1, "0.100 s"},        {0.0995, "0.100 s"},
        {0.0025, "0.003 s"},       {0.001, "0.001 s"},       {0.00081, "0.000810 s"}, {0.000193, "0.000193 s"},
        {0.000026, "0.0000260 s"}, {1e-12, "0.000000000 s"}, {0, "0.000 s"},          {std::nan(""), "-"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace vokt::eval
