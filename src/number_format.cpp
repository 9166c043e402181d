#include <vokt/tester/number_format.h>

#include <charconv>
#include <cmath>

namespace vokt {

std::string formatNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // to_chars is %g in the C locale, so a locale that an engine may have set
    // cannot turn the decimal point into a comma.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    std::string text(buffer, result.ptr);

    const std::size_t e = text.find('e');
    if (e != std::string::npos) {
        const std::size_t digits = e + 2;  // past the letter and the sign
        if (text.size() - digits < 3) text.insert(digits, 3 - (text.size() - digits), '0');
    }
    return text;
}

}  // namespace vokt
