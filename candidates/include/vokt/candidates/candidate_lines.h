// How a candidate list's bytes become lines: text mode first (a carriage
// return directly before a line feed dropped, a lone one kept, byte 0x1A
// ending the text), then the bytes up to each line feed, a last line without
// one counting too, and a line longer than kMaxLineBytes cut there with the
// list ending at it. The tester lists these lines, the reference engine
// chooses among them and vokt-eval checks expected sentences against them,
// so all three must find the same lines in the same bytes.
#ifndef VOKT_CANDIDATES_CANDIDATE_LINES_H
#define VOKT_CANDIDATES_CANDIDATE_LINES_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vokt::candidates {

// The longest line that a list shows whole.
inline constexpr std::size_t kMaxLineBytes = 511;

// The byte-order mark that Notepad and other editors put before UTF-8 text.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

inline bool startsWithUtf8Mark(std::string_view text) { return text.substr(0, kUtf8Mark.size()) == kUtf8Mark; }

struct CandidateLines {
    std::vector<std::string> lines;  // every line, empty ones included, in order
    bool cut = false;                // the last line was longer than kMaxLineBytes: the list ends there
};

// The lines of `bytes`, byte-order mark and all (a caller that drops the
// mark drops it from the first line, so that a long first line is cut at the
// same byte as the tester cuts it). An empty rest after the last line feed
// is no line.
CandidateLines splitCandidateLines(std::string_view bytes);

// The encodings other than UTF-8 that a list is known to be saved in.
enum class Encoding { Utf16LittleEndian, Utf16BigEndian, Utf32LittleEndian, Utf32BigEndian };

struct ForeignEncoding {
    Encoding encoding;
    bool byMark;  // told by a byte-order mark, not by where its NUL bytes stand
};

// The encoding of a list whose first bytes are `start`, when its byte-order
// mark or its NUL bytes tell that it is not UTF-8; nothing when it may be.
// Without a mark, text is UTF-16 when NUL bytes fill one of the two byte
// positions of its first characters and hardly touch the other: Latin text
// then has a NUL in every high byte. UTF-8 text holds no NUL at all, so no
// list that reads as UTF-8 is refused.
std::optional<ForeignEncoding> foreignEncoding(std::string_view start);

}  // namespace vokt::candidates

#endif
