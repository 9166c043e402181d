#include <vokt/tester/commands/text_mode_reader.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vokt {

TextModeReader::TextModeReader(std::unique_ptr<TextSource> raw, std::size_t bufferSize)
    : raw_(std::move(raw)), buffer_(bufferSize > 0 ? bufferSize : 1) {}

int TextModeReader::peek() {
    if (pos_ == len_) {
        if (rawEnded_) return -1;
        pos_ = 0;
        len_ = raw_->read(buffer_.data(), buffer_.size());
        if (len_ == 0) {
            rawEnded_ = true;
            return -1;
        }
    }
    return static_cast<unsigned char>(buffer_[pos_]);
}

int TextModeReader::next() {
    const int c = peek();
    if (c != -1) ++pos_;
    return c;
}

std::size_t TextModeReader::read(char* out, std::size_t size) {
    std::size_t produced = 0;
    while (produced < size && !ended_) {
        // What is here goes first: on a pipe or a FIFO the next raw read
        // waits for the writer, and the lines already read must be listed
        // before that.
        if (pos_ == len_ && produced > 0) break;
        if (peek() == -1) {
            ended_ = true;
            break;
        }
        // Ordinary bytes go across in runs; only CR and 0x1A need a look.
        const char* begin = buffer_.data() + pos_;
        const std::size_t available = std::min(len_ - pos_, size - produced);
        std::size_t run = 0;
        while (run < available && begin[run] != '\r' && begin[run] != 0x1A) ++run;
        std::memcpy(out + produced, begin, run);
        produced += run;
        pos_ += run;
        if (run == available) continue;
        if (next() == 0x1A) {
            ended_ = true;
            break;
        }
        // A CR: dropped when an LF follows, even in the next raw chunk.
        out[produced++] = peek() == '\n' ? static_cast<char>(next()) : '\r';
    }
    return produced;
}

}  // namespace vokt
