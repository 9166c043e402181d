// UTF-8 and UTF-16 conversions for text that crosses the component boundary.
// Ill-formed input never fails: each maximal ill-formed subsequence becomes
// one U+FFFD, as in the runtime's and the platform's conversions, so a file
// name or candidate line with stray bytes still reaches the caller readable.
#ifndef VOKT_REFERENCE_UTF_H
#define VOKT_REFERENCE_UTF_H

#include <string>
#include <string_view>

namespace vokt::reference {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace vokt::reference

#endif
