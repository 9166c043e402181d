#include <vokt/eval/number_text.h>

#include <cmath>
#include <system_error>

namespace vokt::eval {
namespace {

template <class... Format>
std::string floating(double value, Format... format) {
    char text[400];  // room for any double in fixed form with a few decimals
    const auto result = std::to_chars(text, text + sizeof text, value, format...);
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

DurationUnit durationUnit(double typical, double largest) {
    if (!std::isfinite(typical) || typical >= 0.1) return DurationUnit::Seconds;
    if (typical >= 0.001 || largest >= 0.1) return DurationUnit::Milliseconds;
    return DurationUnit::Microseconds;
}

std::string formatDuration(double seconds, DurationUnit unit) {
    if (!std::isfinite(seconds)) return "-";
    switch (unit) {
        case DurationUnit::Seconds:
            break;
        case DurationUnit::Milliseconds:
            return fixed(seconds * 1000, 1) + " ms";
        case DurationUnit::Microseconds:
            return fixed(seconds * 1e6, 0) + " \xC2\xB5s";
    }
    return fixed(seconds, 3) + " s";
}

std::string formatDuration(double seconds) { return formatDuration(seconds, durationUnit(seconds, seconds)); }

}  // namespace vokt::eval
