// A model of UTF-8 and UTF-16 written from the Unicode tables, apart from
// every decoder in the tree, for the fuzzers to hold those decoders to.
#ifndef VOKT_TESTS_FUZZ_UTF_MODEL_H
#define VOKT_TESTS_FUZZ_UTF_MODEL_H

#include <string>
#include <string_view>

namespace vokt::fuzz {

inline constexpr char16_t kReplacement = 0xFFFD;

// One code point per well-formed sequence; one U+FFFD per maximal subpart of
// an ill-formed one (the longest start of a well-formed sequence), after
// which decoding resumes at the byte that broke it. `wellFormed`, when given,
// tells whether there was none.
inline std::u16string modelDecode(std::string_view bytes, bool* wellFormed = nullptr) {
    struct Range {
        unsigned char low, high;
    };
    std::u16string units;
    if (wellFormed != nullptr) *wellFormed = true;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        Range follow[3] = {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}};
        int length;
        if (lead <= 0x7F) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) follow[0] = {0xA0, 0xBF};
            if (lead == 0xED) follow[0] = {0x80, 0x9F};
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) follow[0] = {0x90, 0xBF};
            if (lead == 0xF4) follow[0] = {0x80, 0x8F};
        } else {
            if (wellFormed != nullptr) *wellFormed = false;
            units += kReplacement;
            ++i;
            continue;
        }
        int matched = 1;
        while (matched < length && i + matched < bytes.size()) {
            const unsigned char b = static_cast<unsigned char>(bytes[i + matched]);
            if (b < follow[matched - 1].low || b > follow[matched - 1].high) break;
            ++matched;
        }
        if (matched < length) {
            if (wellFormed != nullptr) *wellFormed = false;
            units += kReplacement;
            i += matched;
            continue;
        }
        static const unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        char32_t cp = lead & kLeadMask[length];
        for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
        i += length;
    }
    return units;
}

// Pairs become one code point, a lone surrogate of either kind U+FFFD.
inline std::string modelEncode(const std::u16string& units) {
    std::string bytes;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            bytes += static_cast<char>(cp);
        } else if (cp < 0x800) {
            bytes += static_cast<char>(0xC0 | (cp >> 6));
            bytes += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            bytes += static_cast<char>(0xE0 | (cp >> 12));
            bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (cp >> 18));
            bytes += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return bytes;
}

// Well-formed UTF-8: nothing in it that the model would replace.
inline bool isUtf8(std::string_view text) {
    bool wellFormed;
    modelDecode(text, &wellFormed);
    return wellFormed;
}

}  // namespace vokt::fuzz

#endif
