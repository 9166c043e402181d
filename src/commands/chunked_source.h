// A text source over bytes in memory that hands them out a few at a time, so
// tests can put every read boundary at every position.
#ifndef VOKT_TESTS_SUPPORT_CHUNKED_SOURCE_H
#define VOKT_TESTS_SUPPORT_CHUNKED_SOURCE_H

#include <algorithm>
#include <cstring>
#include <string>

#include <vokt/tester/commands/text_source.h>

namespace vokt::test {

class ChunkedSource : public TextSource {
public:
    ChunkedSource(std::string bytes, std::size_t chunk, std::string failAtEnd = {})
        : bytes_(std::move(bytes)), chunk_(chunk), failure_(std::move(failAtEnd)) {}

    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, chunk_, bytes_.size() - pos_});
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        if (n == 0 && !failure_.empty()) failed_ = true;
        return n;
    }
    std::string failure() const override { return failed_ ? failure_ : std::string(); }

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
    std::string failure_;
    bool failed_ = false;
};

}  // namespace vokt::test

#endif
