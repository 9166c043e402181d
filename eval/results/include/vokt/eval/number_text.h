// Numbers as text, written one way: std::to_chars. No locale, format string
// or stream state decides a digit, so the summary, the report, the results
// files and the messages show a number alike.
#ifndef VOKT_EVAL_NUMBER_TEXT_H
#define VOKT_EVAL_NUMBER_TEXT_H

#include <charconv>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vokt::eval {

// An integer in decimal.
template <class Integer, std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, int> = 0>
std::string decimal(Integer value) {
    char text[24];  // any 64-bit integer with its sign
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// At least `width` digits, zeros in front: 7 as "07".
std::string zeroPadded(std::uint64_t value, int width);

// "0x" and eight upper-case hexadecimal digits, as HRESULTs are written.
std::string hex32(std::uint32_t value);

// `value` with `decimals` digits after the point; "-" when it is not finite.
std::string fixed(double value, int decimals);

// The shortest text that reads back as `value` exactly ("0.1", "1e+300");
// "nan", "inf" or "-inf" when it is not finite.
std::string shortest(double value);

// Six significant digits, the form of C's %g.
std::string general(double value);

// A call's duration, always in seconds, so that the figures of one run and
// of another compare at a glance: "0.530 s", "120.000 s", and below a
// millisecond three significant digits ("0.000193 s").
std::string formatDuration(double seconds);

}  // namespace vokt::eval

#endif
