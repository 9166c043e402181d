// Text-mode reading over raw bytes, for platforms whose files have no text
// mode of their own, so the listing is the same everywhere: a CR directly
// before an LF is dropped, the byte 0x1A ends the text, a lone CR is kept.
#ifndef VOKT_COMMANDS_TEXT_MODE_READER_H
#define VOKT_COMMANDS_TEXT_MODE_READER_H

#include <memory>
#include <vector>

#include <vokt/tester/commands/text_source.h>

namespace vokt {

class TextModeReader : public TextSource {
public:
    explicit TextModeReader(std::unique_ptr<TextSource> raw, std::size_t bufferSize = 64 * 1024);

    std::size_t read(char* buffer, std::size_t size) override;
    std::string failure() const override { return raw_->failure(); }

private:
    // The next raw byte, or -1 when the raw bytes are over.
    int next();
    int peek();

    std::unique_ptr<TextSource> raw_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool rawEnded_ = false;
    bool ended_ = false;  // 0x1A seen, or the raw bytes are over
};

}  // namespace vokt

#endif
