#include "letter_to_sound.h"

#include <espeak-ng/speak_lib.h>

#include <map>
#include <mutex>
#include <vector>

namespace vokt::reference::pocketsphinx {
namespace {

// espeak-ng's English phonemes and the model's phones for each. Vowels with
// an r colouring and syllabic consonants become two phones, as the
// dictionary writes them ("bottle" B AA1 T AH0 L).
const std::map<std::string, Pronunciation, std::less<>>& phoneTable() {
    static const std::map<std::string, Pronunciation, std::less<>> table = {
        // Consonants.
        {"p", {"P"}},
        {"b", {"B"}},
        {"t", {"T"}},
        {"d", {"D"}},
        {"k", {"K"}},
        {"g", {"G"}},
        {"f", {"F"}},
        {"v", {"V"}},
        {"T", {"TH"}},
        {"D", {"DH"}},
        {"s", {"S"}},
        {"z", {"Z"}},
        {"S", {"SH"}},
        {"Z", {"ZH"}},
        {"h", {"HH"}},
        {"m", {"M"}},
        {"n", {"N"}},
        {"N", {"NG"}},
        {"l", {"L"}},
        {"r", {"R"}},
        {"w", {"W"}},
        {"j", {"Y"}},
        {"tS", {"CH"}},
        {"dZ", {"JH"}},
        {"t#", {"T"}},
        {"t2", {"T"}},
        {"d#", {"D"}},
        {"?", {"T"}},
        {"x", {"K"}},
        {"C", {"HH"}},
        {"hw", {"W"}},
        {"W", {"W"}},
        {"n-", {"AH", "N"}},
        {"m-", {"AH", "M"}},
        {"l-", {"AH", "L"}},
        {"@L", {"AH", "L"}},
        {"r-", {"ER"}},
        {"z#", {"Z"}},
        {"s#", {"S"}},
        // Vowels.
        {"a", {"AE"}},
        {"aa", {"AE"}},
        {"a#", {"AH"}},
        {"A:", {"AA"}},
        {"A", {"AA"}},
        {"0", {"AA"}},
        {"O", {"AO"}},
        {"O:", {"AO"}},
        {"O2", {"AO"}},
        {"V", {"AH"}},
        {"@", {"AH"}},
        {"@2", {"AH"}},
        {"@5", {"AH"}},
        {"@-", {"AH"}},
        {"3", {"ER"}},
        {"3:", {"ER"}},
        {"E", {"EH"}},
        {"e", {"EH"}},
        {"I", {"IH"}},
        {"I2", {"IH"}},
        {"I#", {"IH"}},
        {"i", {"IY"}},
        {"i:", {"IY"}},
        {"U", {"UH"}},
        {"u", {"UW"}},
        {"u:", {"UW"}},
        {"eI", {"EY"}},
        {"aI", {"AY"}},
        {"OI", {"OY"}},
        {"oU", {"OW"}},
        {"o", {"OW"}},
        {"aU", {"AW"}},
        {"A@", {"AA", "R"}},
        {"o@", {"AO", "R"}},
        {"O@", {"AO", "R"}},
        {"e@", {"EH", "R"}},
        {"i@", {"IH", "R"}},
        {"i@3", {"IH", "R"}},
        {"U@", {"UH", "R"}},
        {"aI@", {"AY", "ER"}},
        {"aI3", {"AY", "ER"}},
        {"aU@", {"AW", "ER"}},
        {"IR", {"IH", "R"}},
        {"VR", {"ER"}},
        {"3r", {"ER"}},
    };
    return table;
}

// Marks that say how a phoneme is said, not which: stress, length,
// syllable and pause marks.
bool isMark(char c) { return c == '\'' || c == ',' || c == ':' || c == ';' || c == '%' || c == '=' || c == '!'; }

std::optional<Pronunciation> mapPhoneme(std::string phoneme) {
    const auto& table = phoneTable();
    if (auto it = table.find(phoneme); it != table.end()) return it->second;
    // Length and stress marks also come glued to a phoneme's name ("i:" is
    // a name of its own, "i;" is "i" before a palatal).
    while (!phoneme.empty() && (isMark(phoneme.back()) || phoneme.back() == '#' || phoneme.back() == '/' ||
                                (phoneme.back() >= '0' && phoneme.back() <= '9' && phoneme.size() > 1))) {
        phoneme.pop_back();
        if (auto it = table.find(phoneme); it != table.end()) return it->second;
    }
    while (!phoneme.empty() && isMark(phoneme.front())) phoneme.erase(phoneme.begin());
    if (auto it = table.find(phoneme); it != table.end()) return it->second;
    return std::nullopt;
}

}  // namespace

std::optional<Pronunciation> modelPhones(std::string_view espeakPhonemes) {
    Pronunciation phones;
    std::size_t i = 0;
    while (i < espeakPhonemes.size()) {
        std::size_t end = i;
        while (end < espeakPhonemes.size() && espeakPhonemes[end] != '_' && espeakPhonemes[end] != ' ' &&
               espeakPhonemes[end] != '\n')
            ++end;
        std::string phoneme(espeakPhonemes.substr(i, end - i));
        i = end + 1;
        // A language switch ("(fr)") means the rules of another language
        // took over: not an English pronunciation.
        if (phoneme.find('(') != std::string::npos) return std::nullopt;
        // Pure marks ("'" before a phoneme split off, "_:" pauses).
        std::string bare;
        for (char c : phoneme)
            if (!isMark(c)) bare.push_back(c);
        if (bare.empty()) continue;
        std::string name;
        for (std::size_t k = 0; k < phoneme.size(); ++k)
            if (!((phoneme[k] == '\'' || phoneme[k] == ',' || phoneme[k] == '%' || phoneme[k] == '=') && k == 0))
                name.push_back(phoneme[k]);
        const std::optional<Pronunciation> mapped = mapPhoneme(name);
        if (!mapped) return std::nullopt;
        phones.insert(phones.end(), mapped->begin(), mapped->end());
    }
    if (phones.empty()) return std::nullopt;
    return phones;
}

bool isLatinWord(std::string_view word) {
    bool letter = false;
    for (std::size_t i = 0; i < word.size();) {
        const auto c = static_cast<unsigned char>(word[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            letter = true;
            ++i;
        } else if (c == '\'') {
            ++i;
        } else if (i + 1 < word.size() && c >= 0xC3 && c <= 0xC9 &&
                   (static_cast<unsigned char>(word[i + 1]) & 0xC0) == 0x80) {
            // U+00C0 to U+027F: Latin-1 letters and Latin Extended-A and -B,
            // without the multiplication and division signs.
            const auto next = static_cast<unsigned char>(word[i + 1]);
            if (c == 0xC3 && (next == 0x97 || next == 0xB7)) return false;
            letter = true;
            i += 2;
        } else {
            return false;
        }
    }
    return letter;
}

namespace {

class Espeak {
public:
    static Espeak& instance() {
        static Espeak espeak;
        return espeak;
    }

    std::optional<std::string> phonemes(const std::string& word) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ready_) return std::nullopt;
        // Phonemes separated by '_' (bits 8 to 23 name the separator).
        const int mode = static_cast<int>('_') << 8;
        std::string all;
        const void* text = word.c_str();
        while (text) {
            const char* clause = espeak_TextToPhonemes(&text, espeakCHARS_UTF8, mode);
            if (!clause) break;
            if (!all.empty()) all.push_back(' ');
            all += clause;
        }
        return all;
    }

private:
    Espeak() {
        // Synchronous, no sound output; the library must not end the
        // process when its data is missing.
        ready_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) > 0 &&
                 espeak_SetVoiceByName("en-us") == EE_OK;
    }

    std::mutex mutex_;
    bool ready_ = false;
};

}  // namespace

std::optional<Pronunciation> letterToSound(const std::string& word) {
    if (!isLatinWord(word)) return std::nullopt;
    const std::optional<std::string> phonemes = Espeak::instance().phonemes(word);
    if (!phonemes) return std::nullopt;
    return modelPhones(*phonemes);
}

}  // namespace vokt::reference::pocketsphinx
