#include <vokt/reference/candidate_list.h>

#include <algorithm>

#include "input_file.h"

namespace vokt::reference {
namespace {

// More than any list that an operator reads through; a larger file is read
// up to here, as if it ended.
constexpr std::size_t kMaxListBytes = 16u << 20;

}  // namespace

std::vector<CandidateLine> parseCandidateList(std::string_view bytes) {
    const std::size_t end = std::min(bytes.find('\x1A'), bytes.size());
    std::vector<CandidateLine> lines;
    std::string line;
    bool cut = false;
    std::size_t i = 0;
    auto finish = [&] { lines.push_back({static_cast<int>(lines.size()) + 1, line}); line.clear(); };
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
    return parseCandidateList(file.readAll(kMaxListBytes));
}

}  // namespace vokt::reference
