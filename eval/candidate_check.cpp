/*
 * Checks that an expected sentence stands in a candidate list file, and words the fault when it
 * does not. CandidateCheck::fault gets the file's lines from list, which keeps them in lists_, and
 * compares the sentence with them byte for byte. Only after a miss does editDistance, which counts
 * in code points, pick the closest line for the message. A file that cannot be read yields no
 * fault here.
 */
#include "candidate_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <vokt/candidates/candidate_lines.h>
#include <vokt/eval/json_text.h>
#include <vokt/eval/number_text.h>
#include <vokt/utf8.h>

#include "manifest.h"

namespace vokt::eval {
namespace {

// More than any list an operator reads through.
constexpr std::size_t kMaxListBytes = 16u << 20;
constexpr std::size_t kListsKept = 64;

}  // namespace

std::vector<std::string> candidateLines(std::string_view bytes) {
    if (candidates::startsWithUtf8Mark(bytes)) bytes.remove_prefix(candidates::kUtf8Mark.size());
    return candidates::splitCandidateLines(bytes).lines;
}

namespace {

// Each invalid step becomes one U+FFFD, so malformed text still has a distance.
std::u32string codePoints(std::string_view text) {
    std::u32string points;
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Step step = utf8::step(text, i);
        points.push_back(step.valid ? step.value : 0xFFFD);
        i += step.length;
    }
    return points;
}

std::string quoted(const std::string& text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

}  // namespace

// Keeps a single row of the Levenshtein table. While row i is filled, entries left of j are
// already new, row[j] is still the one above, and `diagonal` saves the value overwritten a step
// earlier. From `hello` to `hello.` the result is 1, one insertion.
std::size_t editDistance(std::string_view a, std::string_view b) {
    const std::u32string x = codePoints(a), y = codePoints(b);
    std::vector<std::size_t> row(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[y.size()];
}

// The reference holds until a later call clears the map, so use it before asking for another list.
// The entry is made before the file is opened, so an unreadable list is remembered as well.
const CandidateCheck::List& CandidateCheck::list(const std::string& path) {
    const auto found = lists_.find(path);
    if (found != lists_.end()) return found->second;
    // Items of one list mostly come together; a corpus of many lists costs
    // the memory of a few.
    if (lists_.size() >= kListsKept) lists_.clear();
    List& list = lists_[path];
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return list;
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < kMaxListBytes) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Tested after the append, because the last, short block sets the fail state though its
        // bytes count.
        if (!in) break;
    }
    if (in.bad()) return list;
    list.readable = true;
    if (const std::string encoding = utf16Encoding(bytes); !encoding.empty()) {
        list.encodingFault = "is in " + encoding + "; save it as UTF-8 (with or without a byte order mark)";
        return list;
    }
    list.lines = candidateLines(bytes);
    return list;
}

std::string CandidateCheck::fault(const std::string& path, const std::string& written, const std::string& expected) {
    const List& candidates = list(path);
    if (!candidates.readable) return {};
    if (!candidates.encodingFault.empty())
        return "the candidate list " + quoted(written) + " " + candidates.encodingFault;
    if (std::find(candidates.lines.begin(), candidates.lines.end(), expected) != candidates.lines.end()) return {};
    // Only for the message: the candidate the sentence was most likely meant to be.
    std::size_t closest = 0, closestDistance = 0;
    for (std::size_t i = 0; i < candidates.lines.size(); ++i) {
        const std::string& line = candidates.lines[i];
        if (line.empty()) continue;
        const std::size_t distance = editDistance(expected, line);
        // `closest` is a line number from 1, so 0 means none yet. The strict comparison keeps the
        // earliest of equally close lines.
        if (closest == 0 || distance < closestDistance) {
            closest = i + 1;
            closestDistance = distance;
        }
    }
    std::string reason =
        "the expected sentence " + quoted(expected) + " is not in the candidate list " + quoted(written);
    if (closest == 0) return reason + ", which holds no sentence";
    return reason + "; the closest candidate is " + quoted(candidates.lines[closest - 1]) + " (line " +
           decimal(closest) + ")";
}

}  // namespace vokt::eval
