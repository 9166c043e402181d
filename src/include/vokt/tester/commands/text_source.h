// A candidate list's text as the listing reads it: bytes after the platform's
// text-mode rules, read in chunks.
#ifndef VOKT_COMMANDS_TEXT_SOURCE_H
#define VOKT_COMMANDS_TEXT_SOURCE_H

#include <cstddef>
#include <string>

namespace vokt {

class TextSource {
public:
    virtual ~TextSource() = default;

    // Up to `size` bytes (size > 0) into `buffer`. 0 means the text is over:
    // its end, or a read error, after which failure() says what failed.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;

    // Why the last read failed; empty when no read has failed.
    virtual std::string failure() const { return {}; }
};

}  // namespace vokt

#endif
