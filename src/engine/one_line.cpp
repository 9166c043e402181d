/*
 * Folds text onto one line: line ends become spaces before the trim, whose set lacks CR and LF.
 */
#include "one_line.h"

namespace vokt {

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    const char* const kSpace = " \t\v\f";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace vokt
