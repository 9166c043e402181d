// The numbered listing of a candidate list: one entry per line read, with the
// line-reading rules of a 512-byte line buffer.
#ifndef VOKT_COMMANDS_CANDIDATE_LIST_H
#define VOKT_COMMANDS_CANDIDATE_LIST_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vokt/candidates/candidate_lines.h>
#include <vokt/tester/commands/text_source.h>

namespace vokt {

class Console;

// A line holds at most this many bytes; the buffer's 512th is its NUL. The
// engine and vokt-eval split lists by the same length.
inline constexpr std::size_t kMaxLineBytes = candidates::kMaxLineBytes;

// Reads lines as a text stream's getline into a 512-byte buffer does: the
// bytes up to the next LF, which is consumed; the end of the text ends a line
// too, and so does a 512th byte, which stops the stream with a failure.
class CandidateListStream {
public:
    // A null source is a list that failed to open: the stream starts failed.
    explicit CandidateListStream(std::unique_ptr<TextSource> source, std::size_t bufferSize = 64 * 1024);

    // Neither at the end of the text nor failed: the listing reads on.
    bool good() const noexcept { return !eof_ && !fail_; }

    // The next line, valid until the next call. It fails the stream when it
    // finds no byte at all before the end, or when the line is cut.
    std::string_view readLine();

    // The last line read was longer than kMaxLineBytes and was cut there.
    bool lineCut() const noexcept { return cut_; }
    // Why a read failed; empty when none did.
    std::string readFailure() const { return source_ ? source_->failure() : std::string(); }

private:
    bool refill();

    std::unique_ptr<TextSource> source_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::string line_;
    bool eof_ = false;
    bool fail_ = false;
    bool cut_ = false;
};

// The candidate list as the dialogues hold it: open from just before the
// listing until the dialogue is over.
struct CandidateList {
    std::string name;
    std::string openFailure;  // why the file did not open; empty when it did
    CandidateListStream stream;
};

// Opens the list by its name, unchanged. Never fails: a list that cannot be
// opened lists no entries.
CandidateList openCandidateList(const std::string& name);

// Writes the "From " line and one numbered entry per line read, until the
// stream ends or fails. What the listing cannot show (a file that did not
// open, a cut line, a read error) is said on standard error.
void listCandidates(CandidateList& list, Console& console);

}  // namespace vokt

#endif
