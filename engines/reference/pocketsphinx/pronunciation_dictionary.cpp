/*
 * Scans dictionary text line by line and keeps the pronunciations of the wanted words alone. load
 * reads the file and hands its contents to fromText, which does all the parsing and fills the map
 * that find then searches. Keys are stored with A-Z lowered, so the wanted set and the words given
 * to find must be in lower case to match.
 */
#include "pronunciation_dictionary.h"

#include <utility>

#include <vokt/reference/input_file.h>
#include <vokt/reference/operation_error.h>

namespace vokt::reference::pocketsphinx {
namespace {

constexpr std::size_t kMaxDictionaryBytes = 256u << 20;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// "word(2)" is an alternate of "word".
std::string_view baseWord(std::string_view word) {
    // "read(2)" has its last '(' at 4 and gives "read". The test for open > 0 means that a cut
    // never leaves an empty base.
    if (word.size() > 3 && word.back() == ')') {
        const std::size_t open = word.rfind('(');
        if (open != std::string_view::npos && open > 0) return word.substr(0, open);
    }
    return word;
}

}  // namespace

PronunciationDictionary PronunciationDictionary::fromText(std::string_view text, const std::set<std::string>& wanted) {
    PronunciationDictionary dictionary;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Moved on before the line is parsed, so that each continue below goes to the next line
        // instead of looping on this one.
        start = end + 1;

        std::size_t i = 0;
        while (i < line.size() && isBlank(line[i])) ++i;
        std::size_t wordEnd = i;
        while (wordEnd < line.size() && !isBlank(line[wordEnd])) ++wordEnd;
        const std::string_view word = line.substr(i, wordEnd - i);
        if (word.empty() || word[0] == '#') continue;
        const std::string_view base = baseWord(word);
        // The file is lower case; a dictionary in capitals still matches.
        std::string key(base);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Tested before the phones are split, so an unwanted line costs no phone strings.
        if (!wanted.count(key)) continue;

        // Phones up to the end of line or a comment.
        Pronunciation phones;
        std::size_t k = wordEnd;
        while (k < line.size() && line[k] != '#') {
            while (k < line.size() && isBlank(line[k])) ++k;
            const std::size_t phoneStart = k;
            while (k < line.size() && !isBlank(line[k]) && line[k] != '#') ++k;
            if (k > phoneStart) phones.emplace_back(line.substr(phoneStart, k - phoneStart));
        }
        // A word without phones gets no entry, so find returns null for it rather than an empty
        // list. Alternates join the list of their base word.
        if (!phones.empty()) dictionary.entries_[key].push_back(std::move(phones));
    }
    return dictionary;
}

PronunciationDictionary PronunciationDictionary::load(const std::string& path, const std::set<std::string>& wanted) {
    std::string text;
    try {
        InputFile file(path, "pronunciation dictionary");
        text = file.readAll(kMaxDictionaryBytes);
    } catch (const OperationError& error) {
        // Whatever kind of OperationError the reading raised, the caller sees ModelMissing with
        // the first message kept.
        throw OperationError(ErrorKind::ModelMissing,
                             std::string(error.what()) + " (set VOKT_REFERENCE_DICT to the dictionary file)");
    }
    PronunciationDictionary dictionary = fromText(text, wanted);
    dictionary.path_ = path;
    return dictionary;
}

// The pointer leads into the map, so it must not outlive this dictionary.
const std::vector<Pronunciation>* PronunciationDictionary::find(const std::string& word) const {
    const auto it = entries_.find(word);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace vokt::reference::pocketsphinx
