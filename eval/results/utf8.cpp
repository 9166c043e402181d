/*
 * Decodes and encodes UTF-8. utf8Step does the checking, and validUtf8 and displayWidth are loops
 * that advance by the length it returns, so they agree on where each sequence ends. That length is
 * at least 1 even for ill-formed input, which is what makes the loops finish.
 */
#include "utf8.h"

namespace vokt::eval {

Utf8Step utf8Step(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {1, true, lead};
    std::size_t trail;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        // The lead byte gives the top bits and each trailing byte six more: C3 A9 starts as 3 and
        // ends as 3 << 6 | 0x29 = 0xE9.
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        value = lead & 0x0Fu;
        // Past E0 the second byte must skip the overlong forms; past ED, the
        // surrogates.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        // Stray trailing bytes, C0 and C1 (which could only start overlong forms) and F5 upwards.
        return {1, false, 0};
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 0; k < trail; ++k, ++i) {
        // The offending byte is not counted, so the next step starts on it: E2 82 41 gives an
        // ill-formed step of 2 bytes and then "A".
        if (i >= text.size() || byte(i) < low || byte(i) > high) return {i - pos, false, 0};
        value = value << 6 | (byte(i) & 0x3Fu);
        // The narrowed range holds for the second byte only.
        low = 0x80;
        high = 0xBF;
    }
    return {i - pos, true, value};
}

// Does not check its argument: a surrogate would come out as three bytes that utf8Step rejects, so
// callers must pass a scalar value.
void appendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | value >> 6);
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | value >> 12);
        out += static_cast<char>(0x80 | (value >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | value >> 18);
        out += static_cast<char>(0x80 | (value >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (value >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

std::string validUtf8(std::string_view text) {
    std::string out;
    // Only a first guess: a single bad byte grows to the three bytes of U+FFFD.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = utf8Step(text, pos);
        if (step.valid) {
            out.append(text, pos, step.length);
        } else {
            out += "\xEF\xBF\xBD";
        }
        pos += step.length;
    }
    return out;
}

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += utf8Step(text, pos).length) ++width;
    return width;
}

}  // namespace vokt::eval
