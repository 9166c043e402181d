// Conversion between UTF-8, the narrow encoding on POSIX, and UTF-16, the
// encoding of OLECHAR text. The exported code-page functions are built on
// these; the runtime also uses them for its own strings.
#ifndef COMRT_TEXT_CONVERSION_H
#define COMRT_TEXT_CONVERSION_H

#include <optional>
#include <string>
#include <string_view>

namespace comrt {

enum class IllFormed {
    Replace,  // each maximal ill-formed subsequence becomes one U+FFFD
    Reject,   // the whole conversion fails
};

std::optional<std::u16string> utf8_to_utf16(std::string_view text, IllFormed policy);
std::optional<std::string> utf16_to_utf8(std::u16string_view text, IllFormed policy);

}  // namespace comrt

#endif
