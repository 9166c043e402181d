// The candidate listing (listCandidates over CandidateListStream over
// TextModeReader) against a model of text-mode line reading, with the read
// sizes at every level taken from the input, so line ends, CR LF pairs and
// 0x1A fall on every kind of read boundary.
//
// Input: four header bytes, the raw chunk sizes they announce, then the
// list's bytes.
//   h0  bit 0: the raw source reports a read error at its end
//       bit 1: the reader's buffer has its default size
//       bit 2: the line stream's buffer has its default size
//   h1  the reader's buffer size (1 + 3 * h1), unless bit 1
//   h2  the line stream's buffer size (1 + 3 * h2), unless bit 2
//   h3  how many raw chunk sizes follow (1 + h3 % 4), each a byte: 1 + b,
//       or 64 KiB for 0xFF; the raw reads cycle through them
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <vokt/tester/commands/candidate_list.h>
#include <vokt/tester/commands/text_mode_reader.h>
#include <vokt/tester/console.h>

#include "fuzz_support.h"

namespace {

class ScheduledSource : public vokt::TextSource {
public:
    ScheduledSource(std::string bytes, std::vector<std::size_t> chunks, bool failAtEnd)
        : bytes_(std::move(bytes)), chunks_(std::move(chunks)), failAtEnd_(failAtEnd) {}

    std::size_t read(char* buffer, std::size_t size) override {
        if (size == 0) vokt::fuzz::mismatch("a read of zero bytes was asked for");
        if (pos_ == bytes_.size()) {
            // Once a FIFO or a terminal has said "end", another read may
            // block for good.
            if (++readsAtEnd_ > 1) vokt::fuzz::mismatch("the raw source was read again after its end");
            failed_ = failAtEnd_;
            return 0;
        }
        std::size_t n = chunks_[next_++ % chunks_.size()];
        if (n > size) n = size;
        if (n > bytes_.size() - pos_) n = bytes_.size() - pos_;
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    std::string failure() const override { return failed_ ? "Input/output error" : std::string(); }

private:
    std::string bytes_;
    std::vector<std::size_t> chunks_;
    bool failAtEnd_;
    std::size_t pos_ = 0;
    std::size_t next_ = 0;
    int readsAtEnd_ = 0;
    bool failed_ = false;
};

struct Listing {
    std::string out, err;
};

// The listing as text-mode getline into a 512-byte buffer gives it: the text
// ends at the first 0x1A, a CR directly before an LF is dropped, each read
// takes the bytes up to the next LF and consumes it, the end of the text ends
// the last line (and an empty text still gives one empty entry), and a line
// of more than 511 bytes shows its first 511 and ends the listing.
Listing modelListing(const std::string& raw, bool failAtEnd) {
    const std::size_t controlZ = raw.find('\x1A');
    const std::string beforeEnd = raw.substr(0, controlZ);
    std::string text;
    for (std::size_t i = 0; i < beforeEnd.size(); ++i)
        if (!(beforeEnd[i] == '\r' && i + 1 < beforeEnd.size() && beforeEnd[i + 1] == '\n')) text += beforeEnd[i];

    Listing listing{"From L\n", ""};
    std::size_t pos = 0;
    for (long number = 1;; ++number) {
        const std::size_t lf = text.find('\n', pos);
        const std::size_t end = lf == std::string::npos ? text.size() : lf;
        const std::string entry = std::to_string(number) + ". ";
        if (end - pos > 511) {
            listing.out += entry + text.substr(pos, 511) + "\n";
            listing.err = "vokt-tester: warning: candidate list \"L\", line " + std::to_string(number) +
                          ": longer than 511 bytes; the listing stops here\n";
            return listing;
        }
        listing.out += entry + text.substr(pos, end - pos) + "\n";
        if (lf == std::string::npos) break;
        pos = lf + 1;
    }
    if (failAtEnd && controlZ == std::string::npos)
        listing.err = "vokt-tester: warning: cannot read candidate list \"L\": Input/output error; the listing "
                      "stops here\n";
    return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kDefault = 64 * 1024;
    std::size_t at = 0;
    auto header = [&]() -> unsigned { return at < size ? data[at++] : 0u; };
    const unsigned flags = header();
    const unsigned readerByte = header();
    const unsigned streamByte = header();
    const unsigned chunkCount = 1 + header() % 4;
    const bool failAtEnd = (flags & 1) != 0;
    const std::size_t readerBuffer = (flags & 2) ? kDefault : 1 + 3 * readerByte;
    const std::size_t streamBuffer = (flags & 4) ? kDefault : 1 + 3 * streamByte;
    std::vector<std::size_t> chunks;
    for (unsigned i = 0; i < chunkCount; ++i) {
        const unsigned b = header();
        chunks.push_back(b == 0xFF ? kDefault : 1 + b);
    }
    const std::string raw(reinterpret_cast<const char*>(data) + at, size - at);

    std::istringstream in;
    std::ostringstream out, err;
    vokt::Console console(in, out, err);
    vokt::CandidateList list{
        "L", "",
        vokt::CandidateListStream(std::make_unique<vokt::TextModeReader>(
                                      std::make_unique<ScheduledSource>(raw, chunks, failAtEnd), readerBuffer),
                                  streamBuffer)};
    vokt::listCandidates(list, console);

    const Listing expected = modelListing(raw, failAtEnd);
    if (out.str() != expected.out || err.str() != expected.err) {
        const std::string got = out.str();
        const std::size_t differ =
            std::mismatch(got.begin(), got.end(), expected.out.begin(), expected.out.end()).first - got.begin();
        vokt::fuzz::mismatch(
            "listing of " + vokt::fuzz::escaped(raw) + " (reader buffer " + std::to_string(readerBuffer) +
            ", stream buffer " + std::to_string(streamBuffer) + ")\n  stdout from byte " + std::to_string(differ) +
            ": " + vokt::fuzz::escaped(got.substr(differ)) + "\n  model  from byte " + std::to_string(differ) + ": " +
            vokt::fuzz::escaped(expected.out.substr(differ)) + "\n  stderr " + vokt::fuzz::escaped(err.str()) +
            "\n  model  " + vokt::fuzz::escaped(expected.err));
    }
    return 0;
}
