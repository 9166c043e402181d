/*
 * Pins the exact text that formatNumber gives for zeros, rounded values, exponents of both signs,
 * the ends of a double's range, and infinities and NaN.
 */
#include <vokt/tester/number_format.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vokt {
namespace {

// 1e6 needs seven integer digits, more than the six significant ones, so to_chars writes "1e+06"
// and one zero is inserted after the sign to give "1e+006". 1e100 already has three exponent
// digits and stays as it is.
TEST(FormatNumber, WritesPercentGWithThreeDigitExponents) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.0, "0"},
        {100.0, "100"},
        {87.5, "87.5"},
        {66.666666, "66.6667"},
        {2.5, "2.5"},
        {-2.0, "-2"},
        {-0.0, "-0"},
        {123456.0, "123456"},
        {999999.4, "999999"},
        {999999.5, "1e+006"},  // rounding to six digits moves it into the exponent form
        {1e6, "1e+006"},
        {1234567.0, "1.23457e+006"},
        {0.0001, "0.0001"},
        {0.00001, "1e-005"},
        {1.5e-7, "1.5e-007"},
        {1e100, "1e+100"},
        {-1e-300, "-1e-300"},
        {1.7976931348623157e308, "1.79769e+308"},
        {4.9406564584124654e-324, "4.94066e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.expected) << c.expected;
}

}  // namespace
}  // namespace vokt
