#include "script.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host.h"

namespace scripted {
namespace {

// Base 0 accepts hex and decimal. Parsing in 64 bits and cutting to 32 makes 0x80004005 and
// -2147467259 the same HRESULT. Text that is no number gives 0, which is S_OK.
std::optional<HRESULT> readHresult(const char* name) {
    const std::optional<std::string> text = environment(name);
    if (!text || text->empty()) return std::nullopt;
    return static_cast<HRESULT>(static_cast<uint32_t>(std::strtoll(text->c_str(), nullptr, 0)));
}

// A decimal number (inf, nan allowed), or 0x and 16 hex digits of its bits.
double readDouble(const std::string& text) {
    if (text.size() == 18 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const uint64_t bits = std::strtoull(text.c_str() + 2, nullptr, 16);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    return std::strtod(text.c_str(), nullptr);
}

std::optional<double> readScore() {
    const std::optional<std::string> text = environment("SCRIPTED_ENGINE_SCORE");
    if (!text || text->empty()) return std::nullopt;
    return readDouble(*text);
}

// A C integer's low 32 bits, as statuses are read.
std::optional<LONG> readInteger(const char* name) {
    const std::optional<std::string> text = environment(name);
    if (!text || text->empty()) return std::nullopt;
    return static_cast<LONG>(static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(text->c_str(), nullptr, 0))));
}

// Units below 0x80 as they are, others as '?': the numbers and kinds of
// SCRIPTED_ENGINE_WORDS need no more.
std::string narrowed(std::u16string_view units) {
    std::string text;
    for (const char16_t unit : units) text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return text;
}

LONG readKind(const std::string& text) {
    if (text == "good") return 0;
    if (text == "mispronounced") return 1;
    if (text == "missing") return 2;
    return static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10));
}

// SCRIPTED_ENGINE_WORDS (script.h): entries separated by ';', fields by ','.
std::optional<std::vector<ScriptedWord>> readWords() {
    const std::optional<std::u16string> text = environmentText("SCRIPTED_ENGINE_WORDS");
    if (!text) return std::nullopt;
    std::vector<ScriptedWord> words;
    std::size_t from = 0;
    while (from <= text->size()) {
        const std::size_t stop = std::min(text->find(u';', from), text->size());
        const std::u16string_view entry = std::u16string_view(*text).substr(from, stop - from);
        from = stop + 1;
        if (entry.empty()) continue;
        // The first five fields; heard is whatever follows the fifth comma.
        std::vector<std::u16string_view> fields;
        std::size_t at = 0;
        while (fields.size() < 5) {
            const std::size_t comma = entry.find(u',', at);
            if (comma == std::u16string_view::npos) {
                fields.push_back(entry.substr(at));
                at = entry.size() + 1;
                break;
            }
            fields.push_back(entry.substr(at, comma - at));
            at = comma + 1;
        }
        fields.resize(5);
        ScriptedWord word;
        word.word = std::u16string(fields[0]);
        word.score = readDouble(narrowed(fields[1]));
        word.start = readDouble(narrowed(fields[2]));
        word.end = readDouble(narrowed(fields[3]));
        word.kind = readKind(narrowed(fields[4]));
        if (at <= entry.size()) word.heard = std::u16string(entry.substr(at));
        words.push_back(std::move(word));
    }
    return words;
}

// Takes UTF-16 units in hex, so zeros and lone surrogates can be scripted: "0041 D800 0000" gives
// three units. A variable that is set but empty gives an empty string, not nullopt.
std::optional<std::u16string> readUnits(const char* name) {
    const std::optional<std::string> text = environment(name);
    if (!text) return std::nullopt;
    std::u16string units;
    const char* p = text->c_str();
    while (*p != '\0') {
        char* end = nullptr;
        const unsigned long unit = std::strtoul(p, &end, 16);
        if (end == p) {
            ++p;  // a separator
            continue;
        }
        units.push_back(static_cast<char16_t>(unit));
        p = end;
    }
    return units;
}

// The wave file's name without its folder, as narrow text (its units below
// 0x80 are all the settings need to match).
std::string waveName(BSTR wavFilename) {
    std::string name;
    const UINT length = SysStringLen(wavFilename);
    for (UINT i = 0; i < length; ++i) {
        const auto unit = static_cast<char16_t>(wavFilename[i]);
        if (unit == u'/' || unit == u'\\') {
            name.clear();
            continue;
        }
        name.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return name;
}

// The setting may match anywhere in the name, so "fox" picks both fox.wav and outfox.wav. The test
// for empty matters, because find locates an empty string in every name.
bool named(const std::string& wave, const char* setting) {
    const std::optional<std::string> text = environment(setting);
    return text && !text->empty() && wave.find(*text) != std::string::npos;
}

std::u16string widened(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

void misbehaveFor(BSTR wavFilename) {
    if (wavFilename == nullptr) return;
    const std::string wave = waveName(wavFilename);
    if (named(wave, "SCRIPTED_ENGINE_CRASH_ON")) std::abort();
    if (named(wave, "SCRIPTED_ENGINE_HANG_ON")) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    // With no path in SCRIPTED_ENGINE_HOLD_UNTIL the check stays false and the wait never ends.
    if (named(wave, "SCRIPTED_ENGINE_HOLD_ON")) {
        // Polled: the file may come from another process, or through Wine.
        while (!fileNamedByExists("SCRIPTED_ENGINE_HOLD_UNTIL"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (named(wave, "SCRIPTED_ENGINE_SLOW_ON")) {
        const std::optional<std::string> text = environment("SCRIPTED_ENGINE_SLOW_SECONDS");
        const double seconds = text && !text->empty() ? std::strtod(text->c_str(), nullptr) : 1.0;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

Script readScript(BSTR wavFilename) {
    Script script;
    script.createHresult = readHresult("SCRIPTED_ENGINE_CREATE_HRESULT");
    script.createNull = environment("SCRIPTED_ENGINE_CREATE_NULL").value_or("") == "1";
    script.hresult = readHresult("SCRIPTED_ENGINE_HRESULT").value_or(S_OK);
    script.score = readScore();
    script.sentence = readUnits("SCRIPTED_ENGINE_SENTENCE_UNITS");
    if (!script.sentence) script.sentence = environmentText("SCRIPTED_ENGINE_SENTENCE");
    const std::string form = environment("SCRIPTED_ENGINE_SENTENCE_FORM").value_or("normal");
    if (form == "unterminated") script.sentenceForm = SentenceForm::Unterminated;
    if (form == "huge") script.sentenceForm = SentenceForm::Huge;
    script.description = environmentText("SCRIPTED_ENGINE_DESCRIPTION");
    const std::string support = environment("SCRIPTED_ENGINE_ERROR_INFO").value_or("yes");
    if (support == "no") script.errorInfo = ErrorInfoSupport::No;
    if (support == "none") script.errorInfo = ErrorInfoSupport::None;
    script.model = environmentText("SCRIPTED_ENGINE_MODEL");
    script.modelHresult = readHresult("SCRIPTED_ENGINE_MODEL_HRESULT").value_or(S_OK);
    script.words = readWords();
    script.wordsHresult = readHresult("SCRIPTED_ENGINE_WORDS_HRESULT").value_or(S_OK);
    script.wordCount = readInteger("SCRIPTED_ENGINE_WORD_COUNT");
    if (wavFilename != nullptr) {
        const std::string wave = waveName(wavFilename);
        if (environment("SCRIPTED_ENGINE_SENTENCE_FROM_WAVE").value_or("") == "1")
            script.sentence = widened(wave.substr(0, wave.rfind('.')));
        if (named(wave, "SCRIPTED_ENGINE_FAIL_ON")) {
            script.hresult = readHresult("SCRIPTED_ENGINE_FAIL_HRESULT").value_or(static_cast<HRESULT>(0x80004005));
            script.description = environmentText("SCRIPTED_ENGINE_FAIL_DESCRIPTION");
        }
    }
    return script;
}

// A record that runs out of memory is dropped, since an exception leaving a noexcept function
// would end the process.
void logRecord(std::string_view record) noexcept {
    try {
        std::string line(record);
        line += '\n';
        appendToFileNamedBy("SCRIPTED_ENGINE_LOG", line);
    } catch (...) {
    }
}

// 1.5 becomes f64:3ff8000000000000, the same 16 digits that readScore accepts after 0x.
std::string formatDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "f64:%016" PRIx64, bits);
    return buffer;
}

// Null and empty stay distinct, as null and u16:[], though SysStringLen is 0 for both. "AB"
// becomes u16:[0041 0042], and embedded zeros are kept because the length comes from the BSTR.
std::string formatString(BSTR s) {
    if (s == nullptr) return "null";
    std::string text = "u16:[";
    const UINT length = SysStringLen(s);
    for (UINT i = 0; i < length; ++i) {
        char unit[8];
        std::snprintf(unit, sizeof unit, i == 0 ? "%04X" : " %04X", static_cast<unsigned>(s[i]));
        text += unit;
    }
    return text + "]";
}

}  // namespace scripted
