#include <vokt/reference/ctc/labels.h>

#include <cctype>
#include <utility>

namespace vokt::reference::ctc {
namespace {

// Accented Latin letters of U+00C0 to U+017F by their base letter; those
// without one (æ, ß, þ, marked #) spell nothing.
constexpr char kLatin1[] = "AAAAAA#CEEEEIIIIDNOOOOO#OUUUUY##"   // U+00C0-U+00DF
                           "aaaaaa#ceeeeiiiidnooooo#ouuuuy#y";  // U+00E0-U+00FF
constexpr char kLatinExtendedA[] = "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi##JjKk#LlLlLlLlLlNnNnNn###OoOoOo#"
                                   "#RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUu"
                                   "WwYyYZzZzZz#";  // U+0100-U+017F

// The base letter of the character at `text`, and its length in bytes; 0
// for a character without one.
std::pair<char, std::size_t> baseLetter(std::string_view text) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(0);
    if (c < 0x80) return {std::isalpha(c) ? static_cast<char>(c) : (c == '\'' ? '\'' : '\0'), 1};
    if (text.size() >= 3 && c == 0xE2 && byte(1) == 0x80 && byte(2) == 0x99) return {'\'', 3};
    if (text.size() >= 2 && (c & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80) {
        const unsigned code = ((c & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
        char base = '\0';
        if (code >= 0xC0 && code <= 0xFF) base = kLatin1[code - 0xC0];
        if (code >= 0x100 && code <= 0x17F) base = kLatinExtendedA[code - 0x100];
        return {std::isalpha(static_cast<unsigned char>(base)) ? base : '\0', 2};
    }
    // Any other character: as many bytes as its lead byte says.
    std::size_t length = (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return {'\0', std::min(length, text.size())};
}

}  // namespace

Labels::Labels(std::vector<std::string> tokens, int blank) : tokens_(std::move(tokens)), blank_(blank) {
    for (std::size_t id = 0; id < tokens_.size(); ++id) {
        const std::string& token = tokens_[id];
        byToken_[token] = static_cast<int>(id);
        if (static_cast<int>(id) == blank_) continue;
        if (token == "|") delimiter_ = static_cast<int>(id);
        const bool letter = token.size() == 1 && (std::isalpha(static_cast<unsigned char>(token[0])) || token == "'");
        if (letter) spelling_[static_cast<int>(id)] = token;
    }
}

std::optional<std::vector<int>> Labels::spell(std::string_view word) const {
    std::vector<int> labels;
    for (std::size_t i = 0; i < word.size();) {
        const auto [base, length] = baseLetter(word.substr(i));
        i += length;
        if (base == '\0') return std::nullopt;
        // The model's letters are of one case; try the other too.
        auto found = byToken_.find(std::string(1, base));
        if (found == byToken_.end() || !spells(found->second))
            found = byToken_.find(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(base)))));
        if (found == byToken_.end() || !spells(found->second))
            found = byToken_.find(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(base)))));
        if (found == byToken_.end() || !spells(found->second)) {
            // An apostrophe that the model does not spell is left out.
            if (base == '\'') continue;
            return std::nullopt;
        }
        labels.push_back(found->second);
    }
    if (labels.empty()) return std::nullopt;
    return labels;
}

std::string Labels::text(const std::vector<int>& labels) const {
    std::string out;
    for (int id : labels) {
        if (id == delimiter_) {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else if (const auto it = spelling_.find(id); it != spelling_.end()) {
            out += it->second;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace vokt::reference::ctc
