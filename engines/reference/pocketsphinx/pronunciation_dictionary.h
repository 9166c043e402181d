// The pronunciations of the words one call needs, taken from a CMU-style
// dictionary file ("word PH ON ES", alternates as "word(2) ..."). Reading the
// whole 130,000-word dictionary into the decoder costs more than the rest of a
// call, so each call scans the file for its own few words only.
#ifndef VOKT_REFERENCE_POCKETSPHINX_PRONUNCIATION_DICTIONARY_H
#define VOKT_REFERENCE_POCKETSPHINX_PRONUNCIATION_DICTIONARY_H

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <vokt/reference/pocketsphinx/alignment.h>

namespace vokt::reference::pocketsphinx {

class PronunciationDictionary {
public:
    // Scans `text` (the dictionary file's contents) for the wanted words.
    static PronunciationDictionary fromText(std::string_view text, const std::set<std::string>& wanted);
    // Reads the file; throws OperationError (ModelMissing) naming it.
    static PronunciationDictionary load(const std::string& path, const std::set<std::string>& wanted);

    // The word's pronunciations in file order, or null when the dictionary
    // lacks the word.
    const std::vector<Pronunciation>* find(const std::string& word) const;
    const std::string& path() const { return path_; }

private:
    std::map<std::string, std::vector<Pronunciation>, std::less<>> entries_;
    std::string path_;
};

}  // namespace vokt::reference::pocketsphinx

#endif
