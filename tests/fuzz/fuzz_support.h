// What every fuzzer shares: a mismatch with its model is a crash, so that
// libFuzzer keeps the input that showed it.
#ifndef VOKT_TESTS_FUZZ_FUZZ_SUPPORT_H
#define VOKT_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vokt::fuzz {

// Bytes as a C string literal would spell them, cut after `limit` bytes so a
// long input still gives a readable report.
inline std::string escaped(std::string_view bytes, std::size_t limit = 200) {
    std::string text = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    if (bytes.size() > limit) text += "...(" + std::to_string(bytes.size()) + " bytes)";
    return text + "\"";
}

[[noreturn]] inline void mismatch(const std::string& what) {
    std::fprintf(stderr, "MISMATCH: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace vokt::fuzz

#endif
