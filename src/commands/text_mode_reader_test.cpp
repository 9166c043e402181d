#include "commands/text_mode_reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "commands/chunked_source.h"

namespace vokt {
namespace {

std::string readAll(const std::string& raw, std::size_t chunk, std::size_t bufferSize, std::size_t readSize) {
    TextModeReader reader(std::make_unique<testing::ChunkedSource>(raw, chunk), bufferSize);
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
        {"a\rb", "a\rb"},                   // a lone CR stays
        {"a\r\r\n", "a\r\n"},               // only the CR next to the LF goes
        {"a\r", "a\r"},                     // a CR at the very end stays
        {"\r\n\r\n", "\n\n"},
        {"ab\x1A" "cd\n", "ab"},            // 0x1A ends the text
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
    TextModeReader reader(std::make_unique<testing::ChunkedSource>("x\x1Ay", 1), 1);
    char c;
    EXPECT_EQ(reader.read(&c, 1), 1u);
    EXPECT_EQ(reader.read(&c, 1), 0u);
    EXPECT_EQ(reader.read(&c, 1), 0u);
}

}  // namespace
}  // namespace vokt
