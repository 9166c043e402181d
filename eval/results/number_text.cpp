/*
 * Turns numbers into text through std::to_chars, which takes no notice of the locale. The
 * floating-point forms share one helper and its buffer, and the durations are built on the fixed
 * form, which gives a dash for a value that is not finite.
 */
#include <vokt/eval/number_text.h>
#include <algorithm>

#include <cmath>
#include <system_error>

namespace vokt::eval {
namespace {

template <class... Format>
std::string floating(double value, Format... format) {
    char text[400];  // room for any double in fixed form with a few decimals
    const auto result = std::to_chars(text, text + sizeof text, value, format...);
    // Reached when the text does not fit, as the largest double with a hundred decimals would not.
    if (result.ec != std::errc()) return "-";
    return std::string(text, result.ptr);
}

}  // namespace

std::string zeroPadded(std::uint64_t value, int width) {
    std::string digits = decimal(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

std::string hex32(std::uint32_t value) {
    char text[8];
    const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    std::string out = "0x";
    // to_chars writes no leading zeros: 0x1 gives one digit, so seven zeros go before it.
    out.append(8 - static_cast<std::size_t>(end - text), '0');
    for (const char* c = text; c != end; ++c) out += static_cast<char>(*c >= 'a' ? *c - 'a' + 'A' : *c);
    return out;
}

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return "-";
    return floating(value, std::chars_format::fixed, decimals);
}

std::string shortest(double value) { return floating(value); }

std::string general(double value) { return floating(value, std::chars_format::general, 6); }

std::string formatDuration(double seconds) {
    if (!std::isfinite(seconds)) return "-";
    // Zero is taken here because its log10 is infinite and could not be cast to int.
    if (seconds == 0 || std::fabs(seconds) >= 0.001) return fixed(seconds, 3) + " s";
    // Below a millisecond, three significant digits, still in seconds.
    const int decimals = std::min(9, 2 - static_cast<int>(std::floor(std::log10(std::fabs(seconds)))));
    // 0.00081 has a log10 of about -3.09, floored to -4, so it gets 2 + 4 = 6 decimals: 0.000810
    // s. 1e-12 would ask for 14 and is held to 9.
    return fixed(seconds, decimals) + " s";
}

}  // namespace vokt::eval
