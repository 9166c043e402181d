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

std::string breakablePath(std::string_view text) {
    // The escaped text holds a separator only where the text did (an
    // entity is letters, digits, & # and ;), and a break after the
    // backslash of a shown control character does no harm.
    const std::string escaped = escapeHtml(text);
    std::string out;
    out.reserve(escaped.size() + escaped.size() / 4);
    const auto separator = [](char c) { return c == '/' || c == '\\' || c == '_' || c == '-' || c == '.'; };
    // Only between parts: not after a separator that starts or ends a word
    // ("/usr", "--out", "a. b"), nor inside a run of them ("..", "--").
    const auto part = [&](std::size_t i) { return i < escaped.size() && escaped[i] != ' ' && !separator(escaped[i]); };
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        out += escaped[i];
        if (separator(escaped[i]) && i > 0 && part(i - 1) && part(i + 1)) out += "<wbr>";
    }
    return out;
}

}  // namespace vokt::eval
