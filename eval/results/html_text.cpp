#include "html_text.h"

#include "text_table.h"

namespace vokt::eval {

std::string escapeHtml(std::string_view text) {
    // cleanCell already shows control characters and repairs the UTF-8; the
    // width 0 keeps the whole text.
    const std::string clean = cleanCell(text, 0);
    std::string out;
    out.reserve(clean.size());
    for (char c : clean) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace vokt::eval
