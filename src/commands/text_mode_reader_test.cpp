#include <vokt/tester/commands/text_mode_reader.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chunked_source.h"

namespace vokt {
namespace {

std::string readAll(const std::string& raw, std::size_t chunk, std::size_t bufferSize, std::size_t readSize) {
    TextModeReader reader(std::make_unique<test::ChunkedSource>(raw, chunk), bufferSize);
    std::string text;
    char buffer[64];
    while (std::size_t n = reader.read(buffer, std::min(readSize, sizeof buffer))) text.append(buffer, n);
    return text;
}

TEST(TextModeReader, DropsCrBeforeLfAndStopsAtControlZ) {
    const struct {
        std::string raw, text;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb", "a\rb"},      // a lone CR stays
        {"a\r\r\n", "a\r\n"},  // only the CR next to the LF goes
        {"a\r", "a\r"},        // a CR at the very end stays
        {"\r\n\r\n", "\n\n"},
        {"ab\x1A"
         "cd\n",
         "ab"},  // 0x1A ends the text
        {"a\r\x1A\n", "a\r"},
        {std::string("a\0b\n", 4), std::string("a\0b\n", 4)},
        {"\n\r", "\n\r"},
        {"", ""},
    };
    for (const auto& c : cases)
        for (std::size_t chunk : {1, 2, 3, 1000})
            for (std::size_t buffer : {1, 2, 5, 4096})
                for (std::size_t readSize : {1, 2, 64})
                    EXPECT_EQ(readAll(c.raw, chunk, buffer, readSize), c.text)
                        << "chunk " << chunk << " buffer " << buffer << " read " << readSize;
}

TEST(TextModeReader, StaysEndedAfterControlZ) {
    TextModeReader reader(std::make_unique<test::ChunkedSource>("x\x1Ay", 1), 1);
    char c;
    EXPECT_EQ(reader.read(&c, 1), 1u);
    EXPECT_EQ(reader.read(&c, 1), 0u);
    EXPECT_EQ(reader.read(&c, 1), 0u);
}

// Bytes as a pipe delivers them: one chunk a read, as the writer wrote it.
// A read past the chunks written so far is one that would wait for the
// writer.
class PipeSource : public TextSource {
public:
    explicit PipeSource(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        if (next_ == chunks_.size()) return 0;
        const std::string& chunk = chunks_[next_++];
        EXPECT_LE(chunk.size(), size);
        chunk.copy(buffer, size);
        return std::min(chunk.size(), size);
    }
    std::size_t reads() const { return next_; }

private:
    std::vector<std::string> chunks_;
    std::size_t next_ = 0;
};

TEST(TextModeReader, HandsOverWhatHasArrivedBeforeReadingOn) {
    const struct {
        std::vector<std::string> chunks, reads;
    } cases[] = {
        {{"one\n", "two\n"}, {"one\n", "two\n"}},
        {{"one\r\n", "two"}, {"one\n", "two"}},
        {{"a\r", "\nb", "c"}, {"a\nb", "c"}},  // whether a CR stays needs the next byte
        {{"a\r", "b"}, {"a\rb"}},
    };
    for (const auto& c : cases) {
        auto pipe = std::make_unique<PipeSource>(c.chunks);
        const PipeSource& source = *pipe;
        TextModeReader reader(std::move(pipe), 4096);
        char buffer[4096];
        for (const std::string& expected : c.reads) {
            const std::size_t n = reader.read(buffer, sizeof buffer);
            EXPECT_EQ(std::string(buffer, n), expected);
        }
        EXPECT_EQ(source.reads(), c.chunks.size()) << "no read went further than the text needed";
        EXPECT_EQ(reader.read(buffer, sizeof buffer), 0u);
    }
}

}  // namespace
}  // namespace vokt
