/*
 * Reads a candidate list line by line and prints it with numbers. openCandidateList pairs the name
 * with a stream and a possible reason for failure; listCandidates then reads until the stream is
 * no longer good. The stream keeps end, failure and cut flags much as an istream does, and those
 * flags decide whether the listing ends quietly or with a warning.
 */
#include <vokt/tester/commands/candidate_list.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include <vokt/tester/console.h>

#include "candidate_file.h"

namespace vokt {

// The buffer holds at least one byte, because a read of size zero would look like the end of the
// text. The null test uses the member, since the parameter has been moved from by then.
CandidateListStream::CandidateListStream(std::unique_ptr<TextSource> source, std::size_t bufferSize)
    : source_(std::move(source)), buffer_(std::max<std::size_t>(bufferSize, 1)), fail_(source_ == nullptr) {
    line_.reserve(kMaxLineBytes);
}

bool CandidateListStream::refill() {
    pos_ = 0;
    len_ = source_->read(buffer_.data(), buffer_.size());
    return len_ > 0;
}

// The view points into line_ and is valid only until the next call.
std::string_view CandidateListStream::readLine() {
    line_.clear();
    cut_ = false;
    if (!source_) {
        fail_ = true;
        return line_;
    }
    for (;;) {
        // Text that ends inside a line sets only eof_, so "a\nb" yields "a" and "b". Text that
        // ends after an LF yields one more, empty line: "a\n" gives "a" and "".
        if (pos_ == len_ && !refill()) {
            eof_ = true;
            if (line_.empty()) fail_ = true;  // nothing at all was read
            return line_;
        }
        const char* begin = buffer_.data() + pos_;
        const std::size_t available = len_ - pos_;
        const std::size_t room = kMaxLineBytes - line_.size();
        // Looks one byte past the room so that a line of exactly kMaxLineBytes is still accepted
        // when its LF comes next.
        const void* lf = std::memchr(begin, '\n', std::min(available, room + 1));
        if (lf != nullptr) {
            const std::size_t taken = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
            line_.append(begin, taken);
            pos_ += taken + 1;
            return line_;
        }
        if (available > room) {
            // A byte beyond the buffer's room, and it is no LF: the line is cut
            // and the rest of it stays unread.
            line_.append(begin, room);
            pos_ += room;
            fail_ = true;
            cut_ = true;
            return line_;
        }
        line_.append(begin, available);
        pos_ = len_;
    }
}

CandidateList openCandidateList(const std::string& name) {
    OpenedFile file = openCandidateFile(name);
    return CandidateList{name, std::move(file.failure), CandidateListStream(std::move(file.text))};
}

void listCandidates(CandidateList& list, Console& console) {
    console.write("From ");
    console.line(list.name);
    if (!list.openFailure.empty())
        console.error("warning: cannot open candidate list \"" + list.name + "\": " + list.openFailure);

    // Wider than the 32 bits the numbers need, so no list can make them wrap.
    std::int64_t number = 1;
    CandidateListStream& stream = list.stream;
    std::string entry;
    entry.reserve(32 + kMaxLineBytes);
    while (stream.good()) {
        const std::string_view text = stream.readLine();
        entry.assign(std::to_string(number)).append(". ").append(text);
        console.line(entry);
        ++number;
    }
    if (stream.lineCut()) {
        // The number was already advanced after the cut line was printed, so one is taken off.
        console.error("warning: candidate list \"" + list.name + "\", line " + std::to_string(number - 1) +
                      ": longer than " + std::to_string(kMaxLineBytes) + " bytes; the listing stops here");
    } else if (const std::string failure = stream.readFailure(); !failure.empty()) {
        console.error("warning: cannot read candidate list \"" + list.name + "\": " + failure +
                      "; the listing stops here");
    }
}

}  // namespace vokt
