#include <vokt/reference/candidate_list.h>

#include <algorithm>

#include <vokt/reference/engine_error.h>
#include <vokt/reference/input_file.h>

namespace vokt::reference {
namespace {

// More than any list that an operator reads through; a larger file is read
// up to here, as if it ended.
constexpr std::size_t kMaxListBytes = 16u << 20;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Text without a byte-order mark is UTF-16 when NUL bytes fill one of the
// two byte positions of its first characters and hardly touch the other:
// Latin text then has a NUL in every high byte. UTF-8 text holds no NUL at
// all, so no list that reads today is refused.
const char* unmarkedUtf16(std::string_view bytes) {
    const std::size_t pairs = std::min<std::size_t>(bytes.size(), 512) / 2;
    std::size_t evenNuls = 0, oddNuls = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        evenNuls += bytes[2 * i] == '\0';
        oddNuls += bytes[2 * i + 1] == '\0';
    }
    if (pairs < 4) return nullptr;
    if (2 * oddNuls >= pairs && 4 * evenNuls < oddNuls) return "UTF-16 (little-endian, without a byte-order mark)";
    if (2 * evenNuls >= pairs && 4 * oddNuls < evenNuls) return "UTF-16 (big-endian, without a byte-order mark)";
    return nullptr;
}

// The encoding of a list that is not UTF-8 as its byte-order mark or its
// NUL bytes tell; none when it may be UTF-8.
const char* foreignEncoding(std::string_view bytes) {
    if (startsWith(bytes, std::string_view("\xFF\xFE\0\0", 4))) return "UTF-32 (little-endian)";
    if (startsWith(bytes, std::string_view("\0\0\xFE\xFF", 4))) return "UTF-32 (big-endian)";
    if (startsWith(bytes, "\xFF\xFE")) return "UTF-16 (little-endian)";
    if (startsWith(bytes, "\xFE\xFF")) return "UTF-16 (big-endian)";
    return unmarkedUtf16(bytes);
}

}  // namespace

std::vector<CandidateLine> parseCandidateList(std::string_view bytes) {
    const std::size_t end = std::min(bytes.find('\x1A'), bytes.size());
    std::vector<CandidateLine> lines;
    std::string line;
    bool cut = false;
    std::size_t i = 0;
    auto finish = [&] {
        lines.push_back({static_cast<int>(lines.size()) + 1, line});
        line.clear();
    };
    while (i < end) {
        const char c = bytes[i];
        if (c == '\n') {
            finish();
            ++i;
            continue;
        }
        const bool crBeforeLf = c == '\r' && i + 1 < end && bytes[i + 1] == '\n';
        if (!crBeforeLf) {
            if (line.size() == kMaxLineBytes) {
                cut = true;
                break;
            }
            line.push_back(c);
        }
        ++i;
    }
    // A last line without a line feed, or the cut line, is an entry too; the
    // tester's extra empty entry after a final line feed is no candidate and
    // is left out.
    if (cut || !line.empty()) finish();
    return lines;
}

std::vector<CandidateLine> readCandidateList(const std::string& path) {
    InputFile file(path, "candidate list");
    const std::string bytes = file.readAll(kMaxListBytes);
    if (const char* encoding = foreignEncoding(bytes))
        throw EngineError(ErrorKind::NotUtf8Text, "the candidate list " + quoted(path) + " is saved as " + encoding +
                                                      ", which the engine does not read; save it as UTF-8 (in "
                                                      "Notepad: Save As, Encoding UTF-8) and try again");
    // The lines are split as the tester lists them, the mark included, so
    // that both cut a long first line at the same byte; the mark that
    // editors put before UTF-8 text is then no part of the first sentence.
    std::vector<CandidateLine> lines = parseCandidateList(bytes);
    if (!lines.empty() && startsWith(lines.front().text, kUtf8Mark)) lines.front().text.erase(0, kUtf8Mark.size());
    return lines;
}

}  // namespace vokt::reference
