// Walking UTF-8 one sequence at a time, for the writers that must turn any
// bytes into valid text and the reader that must refuse what is not.
#ifndef VOKT_EVAL_UTF8_H
#define VOKT_EVAL_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace vokt::eval {

struct Utf8Step {
    // Bytes taken: the whole sequence when valid; otherwise its maximal
    // subpart (the longest prefix of some well-formed sequence), at least 1.
    std::size_t length;
    bool valid;
    char32_t value;  // the scalar value when valid
};

// The sequence that starts at text[pos] (pos < text.size()).
Utf8Step utf8Step(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of a scalar value.
void appendUtf8(std::string& out, char32_t value);

// `text` with each ill-formed sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// The number of scalar values, counting each ill-formed sequence as one: the
// width of the text in a monospaced table, near enough.
std::size_t displayWidth(std::string_view text);

}  // namespace vokt::eval

#endif
