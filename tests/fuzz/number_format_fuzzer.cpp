// formatNumber against printf's %g (precision 6, C locale) with the exponent
// widened to three digits, on every double the input's bytes spell: each
// eight bytes are one double's bits.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <vokt/tester/number_format.h>

#include "fuzz_support.h"

namespace {

std::string modelFormat(double value) {
    // The C library may write a NaN's sign; the console never does.
    if (std::isnan(value)) return "nan";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    std::string text = buffer;
    const std::size_t e = text.find('e');
    if (e != std::string::npos) {
        std::size_t digits = text.size() - (e + 2);
        for (; digits < 3; ++digits) text.insert(e + 2, 1, '0');
    }
    return text;
}

void check(double value) {
    const std::string formatted = vokt::formatNumber(value);
    const std::string expected = modelFormat(value);
    if (formatted != expected) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%016llX", static_cast<unsigned long long>(bits));
        vokt::fuzz::mismatch(std::string("formatNumber of ") + hex + ": " + vokt::fuzz::escaped(formatted) +
                             ", model " + vokt::fuzz::escaped(expected));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    for (; i + sizeof(double) <= size; i += sizeof(double)) {
        double value;
        std::memcpy(&value, data + i, sizeof value);
        check(value);
    }
    // A short tail is the low bytes of one more double, so small inputs also
    // reach the tiny subnormals.
    if (i < size) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, data + i, size - i);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        check(value);
    }
    return 0;
}
