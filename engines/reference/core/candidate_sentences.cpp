#include <vokt/reference/candidate_sentences.h>

#include <utility>

#include <vokt/candidates/candidate_lines.h>
#include <vokt/reference/input_file.h>
#include <vokt/reference/operation_error.h>

namespace vokt::reference {
namespace {

// More than any list that an operator reads through; a larger file is read
// up to here, as if it ended.
constexpr std::size_t kMaxListBytes = 16u << 20;

// How the engine names the encoding of a list that it refuses.
const char* describe(const candidates::ForeignEncoding& found) {
    using candidates::Encoding;
    switch (found.encoding) {
        case Encoding::Utf32LittleEndian:
            return "UTF-32 (little-endian)";
        case Encoding::Utf32BigEndian:
            return "UTF-32 (big-endian)";
        case Encoding::Utf16LittleEndian:
            return found.byMark ? "UTF-16 (little-endian)" : "UTF-16 (little-endian, without a byte-order mark)";
        case Encoding::Utf16BigEndian:
            return found.byMark ? "UTF-16 (big-endian)" : "UTF-16 (big-endian, without a byte-order mark)";
    }
    return "an encoding other than UTF-8";
}

}  // namespace

std::vector<CandidateLine> parseCandidateList(std::string_view bytes) {
    candidates::CandidateLines split = candidates::splitCandidateLines(bytes);
    std::vector<CandidateLine> lines;
    lines.reserve(split.lines.size());
    for (std::string& text : split.lines) lines.push_back({static_cast<int>(lines.size()) + 1, std::move(text)});
    return lines;
}

std::vector<CandidateLine> readCandidateList(const std::string& path) {
    InputFile file(path, "candidate list");
    const std::string bytes = file.readAll(kMaxListBytes);
    if (const auto encoding = candidates::foreignEncoding(bytes))
        throw OperationError(ErrorKind::NotUtf8Text, "the candidate list " + quoted(path) + " is saved as " +
                                                         describe(*encoding) +
                                                         ", which the engine does not read; save it as UTF-8 (in "
                                                         "Notepad: Save As, Encoding UTF-8) and try again");
    // The lines are split as the tester lists them, the mark included, so
    // that both cut a long first line at the same byte; the mark that
    // editors put before UTF-8 text is then no part of the first sentence.
    std::vector<CandidateLine> lines = parseCandidateList(bytes);
    if (!lines.empty() && candidates::startsWithUtf8Mark(lines.front().text))
        lines.front().text.erase(0, candidates::kUtf8Mark.size());
    return lines;
}

}  // namespace vokt::reference
