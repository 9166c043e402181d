/*
 * Turns a candidate list's raw bytes into lines, and tells from its first bytes whether it is
 * saved as UTF-16 or UTF-32. The two jobs share no state: splitting works on single bytes and
 * takes no notice of the encoding. Detection tries the byte-order marks first and counts NULs only
 * when none matches.
 */
#include <vokt/candidates/candidate_lines.h>

#include <algorithm>
#include <utility>

namespace vokt::candidates {
namespace {

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Looks at no more than the first 256 byte pairs and gives no answer below four. One position must
// be NUL in at least half of the pairs, the other less than a quarter as often: 10 pairs with 10
// odd NULs and no even ones are little-endian.
std::optional<ForeignEncoding> unmarkedUtf16(std::string_view bytes) {
    const std::size_t pairs = std::min<std::size_t>(bytes.size(), 512) / 2;
    if (pairs < 4) return std::nullopt;
    std::size_t evenNuls = 0, oddNuls = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        evenNuls += bytes[2 * i] == '\0';
        oddNuls += bytes[2 * i + 1] == '\0';
    }
    if (2 * oddNuls >= pairs && 4 * evenNuls < oddNuls) return ForeignEncoding{Encoding::Utf16LittleEndian, false};
    if (2 * evenNuls >= pairs && 4 * oddNuls < evenNuls) return ForeignEncoding{Encoding::Utf16BigEndian, false};
    return std::nullopt;
}

}  // namespace

CandidateLines splitCandidateLines(std::string_view bytes) {
    const std::size_t end = std::min(bytes.find('\x1A'), bytes.size());
    CandidateLines result;
    std::string line;
    for (std::size_t i = 0; i < end; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            result.lines.push_back(std::move(line));
            // A moved-from string has unspecified contents, so it is emptied before reuse.
            line.clear();
            continue;
        }
        if (c == '\r' && i + 1 < end && bytes[i + 1] == '\n') continue;
        // Reached only when another byte is to be stored, so 511 bytes and then a line feed stay
        // whole.
        if (line.size() == kMaxLineBytes) {
            result.cut = true;
            break;
        }
        line.push_back(c);
    }
    // A last line without a line feed, or the cut line, is a line too.
    if (result.cut || !line.empty()) result.lines.push_back(std::move(line));
    return result;
}

std::optional<ForeignEncoding> foreignEncoding(std::string_view start) {
    // UTF-32's little-endian mark begins with UTF-16's, so it is looked for first.
    if (startsWith(start, std::string_view("\xFF\xFE\0\0", 4)))
        return ForeignEncoding{Encoding::Utf32LittleEndian, true};
    if (startsWith(start, std::string_view("\0\0\xFE\xFF", 4))) return ForeignEncoding{Encoding::Utf32BigEndian, true};
    if (startsWith(start, "\xFF\xFE")) return ForeignEncoding{Encoding::Utf16LittleEndian, true};
    if (startsWith(start, "\xFE\xFF")) return ForeignEncoding{Encoding::Utf16BigEndian, true};
    return unmarkedUtf16(start);
}

}  // namespace vokt::candidates
