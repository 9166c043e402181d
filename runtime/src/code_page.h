// Conversion between narrow text and UTF-16. Narrow text is UTF-8 on POSIX:
// the ANSI, OEM and thread code pages all name it.
#ifndef COMRT_CODE_PAGE_H
#define COMRT_CODE_PAGE_H

#include <optional>
#include <string>
#include <string_view>

namespace comrt {

// Ill-formed sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// Nothing when text holds an unpaired surrogate.
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

}  // namespace comrt

#endif
