/*
 * Splits UTF-8 text into words in one pass over its bytes, building the lower-case spelling and
 * the written form side by side. Apostrophes wait in a buffer of their own until the next byte
 * shows whether they lie inside a word. The order of the tests matters: the typographic apostrophe
 * falls within the punctuation ranges, and punctuation beyond ASCII starts with bytes that
 * isWordByte would accept. sentenceWords keeps only the spellings of writtenWords, so the two
 * agree on where words begin and end.
 */
#include <vokt/reference/sentence_words.h>

namespace vokt::reference {
namespace {

bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

// Quotation marks, dashes, no-break spaces and the like from U+0080-U+00BF
// and U+2000-U+206F separate words as ASCII punctuation does.
std::size_t unicodePunctuationLength(std::string_view text) {
    // Answers the length in bytes of the mark at the start of the text, or 0 when there is none,
    // which lets the caller use it as a condition too.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0xBF) return 2;
    if (text.size() >= 3 && byte(0) == 0xE2 && (byte(1) == 0x80 || byte(1) == 0x81) && byte(2) >= 0x80 &&
        byte(2) <= 0xBF)
        return 3;
    return 0;
}

}  // namespace

std::vector<SentenceWord> writtenWords(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    constexpr std::string_view kTypographicApostrophe = "\xE2\x80\x99";
    // Otherwise the mark's three bytes, all above 0x7F, would become part of the first word.
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());

    std::vector<SentenceWord> words;
    SentenceWord word;
    // Apostrophes after the word's last letter so far: inside the word when
    // another letter follows, quoting and gone when none does.
    SentenceWord apostrophes;
    // Ends the current word, if there is one, and drops the apostrophes still waiting. Calling it
    // between words does nothing, so runs of separators yield no empty words.
    auto flush = [&] {
        if (!word.word.empty()) words.push_back(std::move(word));
        word = {};
        apostrophes = {};
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool apostrophe = c == '\'' || text.substr(i, kTypographicApostrophe.size()) == kTypographicApostrophe;
        if (apostrophe) {
            // Only between letters: a quoting apostrophe is punctuation.
            const std::size_t n = c == '\'' ? 1 : kTypographicApostrophe.size();
            if (!word.word.empty()) {
                // The spelling gets the plain apostrophe whichever was typed; the written form
                // keeps the original bytes.
                apostrophes.word.push_back('\'');
                apostrophes.written.append(text.substr(i, n));
            }
            i += n;
        } else if (std::size_t n = unicodePunctuationLength(text.substr(i))) {
            flush();
            i += n;
        } else if (isWordByte(c)) {
            // A further letter proves the waiting apostrophes inner ones: in "o''clock" both join
            // the word at the "c", while the last one in "said''" never does.
            word.word += apostrophes.word;
            word.written += apostrophes.written;
            apostrophes = {};
            // Only A to Z are lowered; bytes beyond ASCII pass unchanged, so an accented capital
            // keeps its case.
            word.word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
            word.written.push_back(static_cast<char>(c));
            ++i;
        } else {
            flush();
            ++i;
        }
    }
    flush();
    return words;
}

std::vector<std::string> sentenceWords(std::string_view text) {
    std::vector<std::string> words;
    for (SentenceWord& word : writtenWords(text)) words.push_back(std::move(word.word));
    return words;
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) {
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
    }
    return joined;
}

}  // namespace vokt::reference
