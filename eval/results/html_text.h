// Text made safe for HTML: markup characters as entities, control
// characters shown as \xHH, ill-formed UTF-8 as U+FFFD.
#ifndef VOKT_EVAL_HTML_TEXT_H
#define VOKT_EVAL_HTML_TEXT_H

#include <string>
#include <string_view>

namespace vokt::eval {

std::string escapeHtml(std::string_view text);

}  // namespace vokt::eval

#endif
