// Runs of the tester whose standard output is read as it comes, so that a
// listing of hundreds of megabytes is compared without being kept, and whose
// peak memory is measured by the kernel.
#ifndef VOKT_TESTS_SUPPORT_STREAMED_RUN_H
#define VOKT_TESTS_SUPPORT_STREAMED_RUN_H

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <vokt/test/process.h>

namespace vokt::test {

struct StreamedRun {
    int status = -1;
    int signal = 0;
    bool timedOut = false;
    long peakRssKiB = 0;
    std::string err;
};

struct StreamOptions {
    std::string stdoutPath;         // a file for standard output instead of the stream
    bool stdoutClosed = false;      // no standard output at all: descriptor 1 closed
    bool stderrClosedPipe = false;  // standard error a pipe whose reader has gone
    bool stderrClosed = false;      // descriptor 2 closed
    // A guard against a hang, not a measure of speed: past it the child is
    // killed and the run reports timedOut.
    std::chrono::milliseconds timeout{std::chrono::minutes(10)};
};

// Runs `spec` with standard input closed, handing each piece of standard
// output to `consume` as it arrives.
StreamedRun runStreamed(const ProcessSpec& spec, const std::function<void(std::string_view)>& consume,
                        const StreamOptions& options = {});

// Compares a stream, piece by piece as it arrives, with the text that a
// generator makes piece by piece, keeping no more of either than a piece.
class StreamComparison {
public:
    // `next` appends the next piece of the expected text, or says that there
    // is none.
    explicit StreamComparison(std::function<bool(std::string&)> next) : next_(std::move(next)) {}

    void operator()(std::string_view got) {
        while (!got.empty() && difference_.empty()) {
            if (pos_ == expected_.size() && !nextPiece()) {
                noteDifference(got, {});  // more than expected
                return;
            }
            const std::size_t n = std::min(got.size(), expected_.size() - pos_);
            const std::string_view want = std::string_view(expected_).substr(pos_);
            if (got.substr(0, n) != want.substr(0, n)) noteDifference(got, want);
            compared_ += n;
            pos_ += n;
            got.remove_prefix(n);
        }
    }

    // Once the stream has ended: empty when it was the expected text, whole;
    // else where and how the two first differ.
    std::string verdict() {
        if (difference_.empty() && (pos_ < expected_.size() || nextPiece()))
            difference_ = "the stream ended at byte " + std::to_string(compared_) + ", before \"" +
                          expected_.substr(pos_, 60) + "\"";
        return difference_;
    }

private:
    bool nextPiece() {
        expected_.clear();
        pos_ = 0;
        while (expected_.empty())
            if (!next_(expected_)) return false;
        return true;
    }

    void noteDifference(std::string_view got, std::string_view want) {
        std::size_t i = 0;
        while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
        difference_ = "first difference at byte " + std::to_string(compared_ + i) + ": got \"" +
                      std::string(got.substr(i, 60)) + "\", expected \"" + std::string(want.substr(i, 60)) + "\"";
    }

    std::function<bool(std::string&)> next_;
    std::string expected_;
    std::size_t pos_ = 0;
    std::size_t compared_ = 0;
    std::string difference_;
};

}  // namespace vokt::test

#endif
