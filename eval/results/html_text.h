// Text made safe for HTML: markup characters as entities, control
// characters shown as \xHH, ill-formed UTF-8 as U+FFFD.
#ifndef VOKT_EVAL_HTML_TEXT_H
#define VOKT_EVAL_HTML_TEXT_H

#include <string>
#include <string_view>

namespace vokt::eval {

std::string escapeHtml(std::string_view text);

// A file name or path escaped as escapeHtml does, with a line break allowed
// (<wbr>) after each separator between two parts: / \ _ - and the dot. A
// narrow column then wraps it between its parts ("umbrella.<wbr>wav"), never
// inside a word.
std::string breakablePath(std::string_view text);

}  // namespace vokt::eval

#endif
