#include "commands/text_mode_reader.h"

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
        int c = next();
        if (c == -1 || c == 0x1A) {
            ended_ = true;
            break;
        }
        if (c == '\r' && peek() == '\n') c = next();
        out[produced++] = static_cast<char>(c);
    }
    return produced;
}

}  // namespace vokt
