// parseRecordTime against a model of the recording-time rule that leaves the
// conversion to strtod: the model finds the longest leading number by the
// rule, respells a d or D exponent as e, and lets strtod (C locale) give the
// value, overflow and underflow included.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <vokt/tester/record_time.h>

#include "fuzz_support.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

double modelRecordTime(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::strchr(" \t\n\v\f\r", text[i]) != nullptr && text[i] != '\0') ++i;

    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    std::size_t mantissaDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++mantissaDigits) number += text[i];
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        for (; i < text.size() && isDigit(text[i]); ++i, ++mantissaDigits) number += text[i];
    }
    if (mantissaDigits == 0) return 0.0;

    if (i < text.size() && std::strchr("eEdD", text[i]) != nullptr && text[i] != '\0') {
        std::string exponent = "e";
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        std::size_t exponentDigits = 0;
        for (; j < text.size() && isDigit(text[j]); ++j, ++exponentDigits) exponent += text[j];
        if (exponentDigits > 0) number += exponent;
    }

    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size())
        vokt::fuzz::mismatch("the model's own number was not read whole by strtod: " + vokt::fuzz::escaped(number));
    return value;
}

std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double parsed = vokt::parseRecordTime(text);
    const double expected = modelRecordTime(text);
    // Bit for bit: the sign of a zero and the exact rounding count.
    if (bitsOf(parsed) != bitsOf(expected)) {
        char values[96];
        std::snprintf(values, sizeof values, "parsed %.17g, model %.17g", parsed, expected);
        vokt::fuzz::mismatch("recordTime of " + vokt::fuzz::escaped(text) + ": " + values);
    }
    return 0;
}
