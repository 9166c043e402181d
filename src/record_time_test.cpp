/*
 * Checks where parseRecordTime ends a number, what it takes for no number, and what becomes of
 * values outside a double's range.
 */
#include <vokt/tester/record_time.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vokt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The range depends on digits and exponent together: 1000e-326 is 1e-323, which a double can still
// hold as a subnormal, although 1e-326 alone would underflow.
TEST(ParseRecordTime, TakesTheLongestLeadingNumber) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"2.50", 2.5},
        {"1e1", 10},
        {"3s", 3},
        {"abc", 0},
        {"", 0},
        {"-2", -2},
        {" \t\n\v\f\r5", 5},
        {"+.5e1", 5},
        {"5.", 5},
        {".5", 0.5},
        {".", 0},
        {"+", 0},
        {"-.", 0},
        {"1d2", 100},
        {"1D-2", 0.01},
        {"1E+2x", 100},
        {"1e", 1},
        {"1e+", 1},
        {"2.5e-", 2.5},
        {"1,5", 1},
        {"0x10", 0},
        {"inf", 0},
        {"-infinity", 0},
        {"nan", 0},
        {"1.2.3", 1.2},
        {"007", 7},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"1e-400", 0},
        {"0e99999999999", 0},
        {"1e-99999999999999999999", 0},
        {"1e99999999999999999999", kInf},
        {"0.000000000000000000001e330", kInf},
        {"1000e-326", 1e-323},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRecordTime(c.text), c.expected) << '"' << c.text << '"';
}

// The sign needs signbit, since EXPECT_EQ takes -0.0 and 0.0 as equal.
TEST(ParseRecordTime, KeepsTheSignOfZeroAndOfUnderflow) {
    EXPECT_TRUE(std::signbit(parseRecordTime("-0")));
    EXPECT_TRUE(std::signbit(parseRecordTime("-1e-400")));
}

// With 1048576 nines the first significant digit has magnitude 1048575, hence infinity; in the
// second text it is -1048577, hence zero.
TEST(ParseRecordTime, HandlesVeryLongNumbers) {
    EXPECT_EQ(parseRecordTime(std::string(1 << 20, '9')), kInf);
    EXPECT_EQ(parseRecordTime("0." + std::string(1 << 20, '0') + "1"), 0.0);
    EXPECT_DOUBLE_EQ(parseRecordTime("1." + std::string(1 << 20, '0') + "1"), 1.0);
}

}  // namespace
}  // namespace vokt
