/*
 * Converts GUIDs to and from their braced text. Parsing checks the length and the fixed
 * punctuation first, then reads each run of hex digits at a known position; the first bad digit
 * ends it with nullopt.
 */
#include "guid_text.h"

#include <cstdio>

namespace comrt {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos` as one big-endian number.
bool read_hex(std::string_view text, std::size_t pos, std::size_t digits, uint32_t& value) {
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int v = hex_value(text[pos + i]);
        if (v < 0) return false;
        // Four bits a digit, so eight digits, the most parse_guid asks for, just fill the 32 bits:
        // "1F" gives 1, then 0x1F.
        value = (value << 4) | static_cast<uint32_t>(v);
    }
    return true;
}

}  // namespace

std::optional<GUID> parse_guid(std::string_view text) {
    static constexpr std::size_t kLength = 38;
    // The size is tested first, so every index here and in read_hex stays inside text.
    if (text.size() != kLength || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-')
        return std::nullopt;
    GUID guid{};
    uint32_t value;
    if (!read_hex(text, 1, 8, value)) return std::nullopt;
    guid.Data1 = value;
    if (!read_hex(text, 10, 4, value)) return std::nullopt;
    guid.Data2 = static_cast<uint16_t>(value);
    if (!read_hex(text, 15, 4, value)) return std::nullopt;
    guid.Data3 = static_cast<uint16_t>(value);
    // The last eight bytes are written as 2 + 6 but stored byte by byte.
    static constexpr std::size_t kBytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    // Positions 22 and 25 lie three apart to step over the '-' at 24.
    for (int i = 0; i < 8; ++i) {
        if (!read_hex(text, kBytePositions[i], 2, value)) return std::nullopt;
        guid.Data4[i] = static_cast<uint8_t>(value);
    }
    return guid;
}

std::string format_guid(const GUID& guid) {
    // 38 characters and the terminating NUL.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

}  // namespace comrt
