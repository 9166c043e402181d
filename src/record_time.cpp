#include <vokt/tester/record_time.h>

#include <charconv>
#include <limits>
#include <string>

namespace vokt {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// White space as the C locale knows it.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

double parseRecordTime(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isSpace(text[i])) ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    const std::size_t intStart = i;
    while (i < n && isDigit(text[i])) ++i;
    const std::string_view intDigits = text.substr(intStart, i - intStart);
    std::string_view fracDigits;
    if (i < n && text[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < n && isDigit(text[i])) ++i;
        fracDigits = text.substr(fracStart, i - fracStart);
    }
    if (intDigits.empty() && fracDigits.empty()) return 0.0;

    bool negativeExponent = false;
    std::string_view expDigits;
    if (i < n && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) expNegative = text[j++] == '-';
        const std::size_t expStart = j;
        while (j < n && isDigit(text[j])) ++j;
        if (j > expStart) {  // an exponent needs a digit, else the letter is not part of the number
            expDigits = text.substr(expStart, j - expStart);
            negativeExponent = expNegative;
        }
    }

    // from_chars takes the C locale's form whatever the process locale is;
    // it knows neither a plus sign nor the d exponent, so the number is
    // respelled for it.
    std::string spelled;
    spelled.reserve(intDigits.size() + fracDigits.size() + expDigits.size() + 4);
    spelled.append(intDigits.empty() ? std::string_view("0") : intDigits);
    if (!fracDigits.empty()) spelled.append(".").append(fracDigits);
    if (!expDigits.empty()) spelled.append(negativeExponent ? "e-" : "e").append(expDigits);

    double value = 0.0;
    const auto result = std::from_chars(spelled.data(), spelled.data() + spelled.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range either way: decide by the decimal magnitude of the
        // first significant digit whether it overflowed or underflowed.
        const std::string digits = std::string(intDigits) + std::string(fracDigits);
        const std::size_t firstSignificant = digits.find_first_not_of('0');
        if (firstSignificant == std::string::npos) return negative ? -0.0 : 0.0;
        long long exponent = 0;
        for (char c : expDigits) {
            exponent = exponent * 10 + (c - '0');
            if (exponent > 1000000000LL) break;  // far beyond any double
        }
        if (negativeExponent) exponent = -exponent;
        const long long magnitude =
            static_cast<long long>(intDigits.size()) - 1 - static_cast<long long>(firstSignificant) + exponent;
        value = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace vokt
