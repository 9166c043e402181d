// UTF-8 text and the UTF-16 units that every UTF-8 decoder in the tree makes
// of it, the runtime's, the reference engine's and vokt-eval's alike:
// well-formed text as it is, and each maximal ill-formed subpart (the longest
// start of a well-formed sequence, or else one byte) as one U+FFFD, as the
// Unicode Standard recommends.
#ifndef VOKT_TESTS_SUPPORT_UTF8_CASES_H
#define VOKT_TESTS_SUPPORT_UTF8_CASES_H

#include <ostream>
#include <string>
#include <vector>

namespace vokt::test {

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    bool wellFormed;
};

const std::vector<Utf8Case>& utf8Cases();
// The cases with, and those without, an ill-formed byte.
std::vector<Utf8Case> wellFormedUtf8Cases();
std::vector<Utf8Case> illFormedUtf8Cases();

inline void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

}  // namespace vokt::test

#endif
