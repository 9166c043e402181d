// UTF-8 and UTF-16 for the whole tree: the runtime's code-page conversion,
// the reference engine's strings and vokt-eval's JSON all walk text with
// these, so they cannot disagree about what is well formed.
//
// The policy: shortest forms only, no surrogates, nothing past U+10FFFF.
// Where text is ill formed, each maximal subpart (the longest start of a
// well-formed sequence, or else the one byte) is one error, as the Unicode
// Standard recommends, so one bad byte never swallows the good text after it.
// Lenient callers make each error one U+FFFD; strict ones refuse the text.
// An unpaired surrogate in UTF-16 is one error likewise.
#ifndef VOKT_UTF8_H
#define VOKT_UTF8_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vokt::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// One step of UTF-8.
struct Step {
    // Bytes taken: the whole sequence when valid; otherwise its maximal
    // subpart, at least 1.
    std::size_t length;
    bool valid;
    char32_t value;  // the scalar value when valid
};

// The sequence that starts at text[pos] (pos < text.size()).
constexpr Step step(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {1, true, lead};
    std::size_t trail = 0;
    // The first continuation byte's range rules out overlong forms (after E0
    // and F0), surrogates (after ED) and what lies past U+10FFFF (after F4);
    // later ones take any continuation byte.
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        value = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false, 0};
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 0; k < trail; ++k, ++i) {
        if (i >= text.size() || byte(i) < low || byte(i) > high) return {i - pos, false, 0};
        value = value << 6 | (byte(i) & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return {i - pos, true, value};
}

// Hands each scalar value of UTF-8 text to emit, each error as U+FFFD, or
// returns false at the first error when strict.
template <class Emit>
bool decode(std::string_view text, bool strict, Emit&& emit) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Step s = step(text, pos);
        if (!s.valid && strict) return false;
        emit(s.valid ? s.value : kReplacement);
        pos += s.length;
    }
    return true;
}

// The same for UTF-16.
template <class Emit>
bool decodeUtf16(std::u16string_view text, bool strict, Emit&& emit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0xD800 || unit > 0xDFFF) {
            emit(unit);
        } else if (unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            emit(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else {
            if (strict) return false;
            emit(kReplacement);
        }
    }
    return true;
}

// Hands the UTF-8 bytes of a scalar value to put.
template <class Put>
void encode(char32_t value, Put&& put) {
    if (value < 0x80) {
        put(static_cast<char>(value));
    } else if (value < 0x800) {
        put(static_cast<char>(0xC0 | value >> 6));
        put(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        put(static_cast<char>(0xE0 | value >> 12));
        put(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
        put(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        put(static_cast<char>(0xF0 | value >> 18));
        put(static_cast<char>(0x80 | (value >> 12 & 0x3F)));
        put(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
        put(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

// Hands the UTF-16 units of a scalar value to put.
template <class Put>
void encodeUtf16(char32_t value, Put&& put) {
    if (value < 0x10000) {
        put(static_cast<char16_t>(value));
    } else {
        put(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
        put(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
    }
}

inline void append(std::string& out, char32_t value) {
    encode(value, [&](char c) { out += c; });
}

// UTF-8 text as UTF-16, each error as U+FFFD.
inline std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    decode(text, false, [&](char32_t v) { encodeUtf16(v, [&](char16_t u) { out += u; }); });
    return out;
}

// UTF-16 text as UTF-8, each unpaired surrogate as U+FFFD.
inline std::string fromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    decodeUtf16(text, false, [&](char32_t v) { append(out, v); });
    return out;
}

// The same, or nothing when the text holds an unpaired surrogate.
inline std::optional<std::string> fromUtf16Strict(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    if (!decodeUtf16(text, true, [&](char32_t v) { append(out, v); })) return std::nullopt;
    return out;
}

// `text` with each error replaced by U+FFFD; well-formed text as it is.
inline std::string valid(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Step s = step(text, pos);
        if (s.valid) {
            out.append(text, pos, s.length);
        } else {
            append(out, kReplacement);
        }
        pos += s.length;
    }
    return out;
}

// The number of scalar values, counting each error as one: the width of the
// text in a monospaced table, near enough.
inline std::size_t scalarCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += step(text, pos).length) ++count;
    return count;
}

}  // namespace vokt::utf8

#endif
