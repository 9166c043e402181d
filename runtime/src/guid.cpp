/*
 * Parses the braced text form of a GUID. parseGuid checks the length and then walks the text once
 * with a shared position, which readHex and expect advance only on a match; the first mismatch
 * ends the parse. Both helpers index without a bounds check and rely on that length.
 */
#include "guid.h"

#include <cstddef>

namespace comrt {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads digits hex digits from text at *pos, advancing *pos past them.
bool readHex(std::string_view text, size_t* pos, size_t digits, uint32_t* value) {
    // Holds at most 8 digits; with more, the first would be shifted out.
    uint32_t v = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int d = hexValue(text[*pos + i]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *pos += digits;
    *value = v;
    return true;
}

bool expect(std::string_view text, size_t* pos, char c) {
    if (text[*pos] != c) return false;
    ++*pos;
    return true;
}

}  // namespace

std::optional<GUID> parseGuid(std::string_view text) {
    constexpr size_t kLength = 38;  // {8-4-4-4-12}
    // 32 digits, 4 dashes and 2 braces.
    if (text.size() != kLength) return std::nullopt;

    GUID guid{};
    size_t pos = 0;
    uint32_t data1, data2, data3, clockSeq;
    if (!expect(text, &pos, '{') || !readHex(text, &pos, 8, &data1) || !expect(text, &pos, '-') ||
        !readHex(text, &pos, 4, &data2) || !expect(text, &pos, '-') || !readHex(text, &pos, 4, &data3) ||
        !expect(text, &pos, '-') || !readHex(text, &pos, 4, &clockSeq) || !expect(text, &pos, '-'))
        return std::nullopt;
    guid.Data1 = data1;
    guid.Data2 = static_cast<uint16_t>(data2);
    guid.Data3 = static_cast<uint16_t>(data3);
    // The fourth group is split high byte first: FEDC gives FE, then DC.
    guid.Data4[0] = static_cast<uint8_t>(clockSeq >> 8);
    guid.Data4[1] = static_cast<uint8_t>(clockSeq);
    for (size_t i = 2; i < 8; ++i) {
        uint32_t byte;
        if (!readHex(text, &pos, 2, &byte)) return std::nullopt;
        guid.Data4[i] = static_cast<uint8_t>(byte);
    }
    if (!expect(text, &pos, '}')) return std::nullopt;
    return guid;
}

}  // namespace comrt
