#include <vokt/eval/json_lines.h>

#include <algorithm>
#include <cmath>
#include <istream>
#include <iterator>
#include <limits>

#include <vokt/eval/json_text.h>
#include <vokt/eval/number_text.h>

namespace vokt::eval {
namespace {

enum Key : unsigned {
    kLine = 1u << 0,
    kOperation = 1u << 1,
    kAudio = 1u << 2,
    kText = 1u << 3,
    kExpected = 1u << 4,
    kTags = 1u << 5,
    kStatus = 1u << 6,
    kScore = 1u << 7,
    kSentence = 1u << 8,
    kMatched = 1u << 9,
    kHresult = 1u << 10,
    kDescription = 1u << 11,
    kSeconds = 1u << 12,
    // Optional: Assess ok only, and one of the two at most.
    kWords = 1u << 13,
    kWordsError = 1u << 14,
};

struct KeyName {
    const char* name;
    Key key;
};

constexpr KeyName kKeys[] = {
    {"line", kLine},       {"operation", kOperation}, {"audio", kAudio},
    {"text", kText},       {"expected", kExpected},   {"tags", kTags},
    {"status", kStatus},   {"score", kScore},         {"sentence", kSentence},
    {"matched", kMatched}, {"hresult", kHresult},     {"description", kDescription},
    {"seconds", kSeconds}, {"words", kWords},         {"words_error", kWordsError},
};

unsigned keyOf(std::string_view name) {
    for (const auto& k : kKeys) {
        if (name == k.name) return k.key;
    }
    return 0;
}

const char* nameOf(unsigned key) {
    for (const auto& k : kKeys) {
        if (key == k.key) return k.name;
    }
    return "?";
}

void appendKey(std::string& out, const char* name) {
    out += ",\"";
    out += name;
    out += "\":";
}

// The keys a record of this operation and status must have beyond the
// common ones, and those it must not have.
unsigned keysFor(const ItemRecord& record) {
    switch (record.status) {
        case Status::Ok:
            if (record.operation == Operation::Assess) return kScore;
            return record.judged() ? kSentence | kMatched : kSentence;
        case Status::Failed:
            return kHresult | kDescription;
        case Status::Timeout:
        case Status::Crashed:
            return kDescription;
    }
    return 0;
}

constexpr unsigned kCommon = kLine | kOperation | kAudio | kText | kStatus | kSeconds;
constexpr unsigned kVarying = kScore | kSentence | kMatched | kHresult | kDescription;

bool readTags(JsonCursor& cursor, Tags& tags) {
    if (!cursor.expect('{')) return false;
    if (cursor.take('}')) return true;
    do {
        // Names are kept as they come, twice if need be: two manifest
        // columns whose names differ only in bytes that are not UTF-8 are
        // written with the same repaired name, and must still read back.
        auto name = cursor.readString();
        if (!name || !cursor.expect(':')) return false;
        auto value = cursor.readString();
        if (!value) return false;
        tags.emplace_back(std::move(*name), std::move(*value));
    } while (cursor.take(','));
    return cursor.expect('}');
}

// The words of an Assess ok record, or why the engine gave none.
void appendWords(std::string& out, const ItemRecord& record) {
    if (!record.words.empty()) {
        appendKey(out, "words");
        out += '[';
        for (std::size_t i = 0; i < record.words.size(); ++i) {
            const WordRecord& word = record.words[i];
            out += i > 0 ? ",{\"word\":" : "{\"word\":";
            appendJsonString(out, word.word);
            appendKey(out, "score");
            appendJsonNumber(out, word.score);
            appendKey(out, "start");
            appendJsonNumber(out, word.start);
            appendKey(out, "end");
            appendJsonNumber(out, word.end);
            appendKey(out, "kind");
            appendJsonString(out, wordKindName(word.kind));
            if (!word.heard.empty()) {
                appendKey(out, "heard");
                appendJsonString(out, word.heard);
            }
            out += '}';
        }
        out += ']';
    }
    if (!record.wordsError.empty()) {
        appendKey(out, "words_error");
        appendJsonString(out, record.wordsError);
    }
}

// A number of a word: null stands for one that is not finite, as for the
// item's score.
bool readWordNumber(JsonCursor& cursor, double& value) {
    if (cursor.takeNull()) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const auto number = cursor.readNumber();
    if (number) value = *number;
    return number.has_value();
}

enum WordField : unsigned {
    kWordText = 1u << 0,
    kWordScore = 1u << 1,
    kWordStart = 1u << 2,
    kWordEnd = 1u << 3,
    kWordKind = 1u << 4,
    kWordHeard = 1u << 5,
};

struct WordFieldName {
    const char* name;
    WordField field;
};

constexpr WordFieldName kWordFields[] = {{"word", kWordText}, {"score", kWordScore}, {"start", kWordStart},
                                         {"end", kWordEnd},   {"kind", kWordKind},   {"heard", kWordHeard}};
constexpr unsigned kWordRequired = kWordText | kWordScore | kWordStart | kWordEnd | kWordKind;

// One field's value; `name` ("word 2") leads the reason for a kind that is
// not one.
bool readWordField(JsonCursor& cursor, WordField field, const std::string& name, WordRecord& word) {
    switch (field) {
        case kWordText:
        case kWordHeard: {
            auto text = cursor.readString();
            if (text) (field == kWordText ? word.word : word.heard) = std::move(*text);
            return text.has_value();
        }
        case kWordKind: {
            const auto text = cursor.readString();
            if (!text) return false;
            const auto kind = parseWordKind(*text);
            if (!kind) return cursor.fail(name + "'s kind \"" + *text + "\" is none of good, mispronounced, missing");
            word.kind = *kind;
            return true;
        }
        case kWordScore:
            return readWordNumber(cursor, word.score);
        case kWordStart:
            return readWordNumber(cursor, word.start);
        case kWordEnd:
            return readWordNumber(cursor, word.end);
    }
    return false;
}

// One word's object. Unknown keys are skipped, as in the record.
bool readWord(JsonCursor& cursor, const std::string& name, WordRecord& word) {
    if (!cursor.take('{')) return cursor.fail(name + " is not an object");
    unsigned seen = 0;
    if (!cursor.take('}')) {
        do {
            const auto key = cursor.readString();
            if (!key || !cursor.expect(':')) return false;
            const auto known = std::find_if(std::begin(kWordFields), std::end(kWordFields),
                                            [&key](const WordFieldName& f) { return *key == f.name; });
            if (known == std::end(kWordFields)) {
                if (!cursor.skipValue()) return false;
                continue;
            }
            if (seen & known->field) return cursor.fail(name + " gives \"" + *key + "\" twice");
            seen |= known->field;
            if (!readWordField(cursor, known->field, name, word)) return false;
        } while (cursor.take(','));
        if (!cursor.expect('}')) return false;
    }
    for (const WordFieldName& f : kWordFields) {
        if ((kWordRequired & f.field) && !(seen & f.field))
            return cursor.fail(name + " has no \"" + std::string(f.name) + "\"");
    }
    if (word.start > word.end) return cursor.fail(name + " ends before it starts");
    return true;
}

bool readWords(JsonCursor& cursor, std::vector<WordRecord>& words) {
    if (!cursor.take('[')) return cursor.fail("\"words\" is not an array");
    if (cursor.take(']')) return true;
    do {
        words.emplace_back();
        if (!readWord(cursor, "word " + decimal(words.size()), words.back())) return false;
    } while (cursor.take(','));
    return cursor.expect(']');
}

// Reads the value of "words" or "words_error".
bool readWordsKey(JsonCursor& cursor, unsigned key, ItemRecord& record) {
    if (key == kWords) return readWords(cursor, record.words);
    auto text = cursor.readString();
    if (text) record.wordsError = std::move(*text);
    return text.has_value();
}

// What is wrong with the keys a record gave, for its operation and status;
// empty when nothing is.
std::string keysProblem(const ItemRecord& record, unsigned seen) {
    for (unsigned key = 1; key <= kSeconds; key <<= 1) {
        if ((kCommon & key) && !(seen & key)) return std::string("no \"") + nameOf(key) + "\"";
    }
    const unsigned wanted = keysFor(record);
    const std::string what = std::string(operationName(record.operation)) + " " + statusName(record.status);
    for (unsigned key = 1; key <= kSeconds; key <<= 1) {
        if (!(kVarying & key)) continue;
        if ((wanted & key) && !(seen & key)) return "no \"" + std::string(nameOf(key)) + "\" for " + what;
        if (!(wanted & key) && (seen & key)) return "\"" + std::string(nameOf(key)) + "\" on " + what;
    }
    const bool assessOk = record.operation == Operation::Assess && record.status == Status::Ok;
    for (const unsigned key : {kWords, kWordsError}) {
        if ((seen & key) && !assessOk) return "\"" + std::string(nameOf(key)) + "\" on " + what;
    }
    if ((seen & kWords) && (seen & kWordsError)) return "both \"words\" and \"words_error\"";
    return {};
}

}  // namespace

std::string formatJsonLine(const ItemRecord& record) {
    std::string out;
    out.reserve(160 + record.audio.size() + record.text.size() + record.expected.size() + record.sentence.size() +
                record.description.size());
    out += "{\"line\":";
    out += decimal(record.line);
    appendKey(out, "operation");
    appendJsonString(out, operationName(record.operation));
    appendKey(out, "audio");
    appendJsonString(out, record.audio);
    appendKey(out, "text");
    appendJsonString(out, record.text);
    appendKey(out, "expected");
    appendJsonString(out, record.expected);
    appendKey(out, "tags");
    out += '{';
    for (std::size_t i = 0; i < record.tags.size(); ++i) {
        if (i > 0) out += ',';
        appendJsonString(out, record.tags[i].first);
        out += ':';
        appendJsonString(out, record.tags[i].second);
    }
    out += '}';
    appendKey(out, "status");
    appendJsonString(out, statusName(record.status));
    const unsigned extra = keysFor(record);
    if (extra & kScore) {
        appendKey(out, "score");
        appendJsonNumber(out, record.score);
    }
    if (extra & kScore) appendWords(out, record);
    if (extra & kSentence) {
        appendKey(out, "sentence");
        appendJsonString(out, record.sentence);
    }
    if (extra & kMatched) {
        appendKey(out, "matched");
        out += record.matched ? "true" : "false";
    }
    if (extra & kHresult) {
        appendKey(out, "hresult");
        appendJsonString(out, formatHresult(record.hresult));
    }
    if (extra & kDescription) {
        appendKey(out, "description");
        appendJsonString(out, record.description);
    }
    appendKey(out, "seconds");
    appendJsonNumber(out, record.seconds);
    out += '}';
    return out;
}

std::optional<ItemRecord> parseJsonLine(std::string_view line, std::string& error) {
    JsonCursor cursor(line);
    ItemRecord record;
    unsigned seen = 0;
    const auto refuse = [&](std::string reason) -> std::optional<ItemRecord> {
        error = cursor.failed() ? cursor.error() : std::move(reason);
        return std::nullopt;
    };
    if (!cursor.expect('{')) return refuse({});
    if (!cursor.take('}')) {
        do {
            auto name = cursor.readString();
            if (!name || !cursor.expect(':')) return refuse({});
            const unsigned key = keyOf(*name);
            if (key == 0) {
                if (!cursor.skipValue()) return refuse({});
                continue;
            }
            if (seen & key) return refuse("key \"" + *name + "\" given twice");
            seen |= key;
            bool good = true;
            switch (key) {
                case kLine: {
                    const auto value = cursor.readUnsigned();
                    good = value && *value > 0;
                    if (good) record.line = *value;
                    break;
                }
                case kOperation: {
                    const auto value = cursor.readString();
                    const auto operation = value ? parseOperation(*value) : std::nullopt;
                    good = operation.has_value();
                    if (good) record.operation = *operation;
                    break;
                }
                case kStatus: {
                    const auto value = cursor.readString();
                    const auto status = value ? parseStatus(*value) : std::nullopt;
                    good = status.has_value();
                    if (good) record.status = *status;
                    break;
                }
                case kAudio:
                case kText:
                case kExpected:
                case kSentence:
                case kDescription: {
                    auto value = cursor.readString();
                    good = value.has_value();
                    if (!good) break;
                    std::string& field = key == kAudio      ? record.audio
                                         : key == kText     ? record.text
                                         : key == kExpected ? record.expected
                                         : key == kSentence ? record.sentence
                                                            : record.description;
                    field = std::move(*value);
                    break;
                }
                case kTags:
                    good = readTags(cursor, record.tags);
                    break;
                case kScore:
                    if (cursor.takeNull()) {
                        record.score = std::numeric_limits<double>::quiet_NaN();
                    } else {
                        const auto value = cursor.readNumber();
                        good = value.has_value();
                        if (good) record.score = *value;
                    }
                    break;
                case kMatched: {
                    const auto value = cursor.readBool();
                    good = value.has_value();
                    if (good) record.matched = *value;
                    break;
                }
                case kHresult: {
                    const auto value = cursor.readString();
                    const auto hresult = value ? parseHresult(*value) : std::nullopt;
                    good = hresult.has_value();
                    if (good) record.hresult = *hresult;
                    break;
                }
                case kSeconds: {
                    const auto value = cursor.readNumber();
                    good = value && *value >= 0;
                    if (good) record.seconds = *value;
                    break;
                }
                case kWords:
                case kWordsError:
                    good = readWordsKey(cursor, key, record);
                    break;
            }
            if (!good) return refuse("bad value for \"" + *name + "\"");
        } while (cursor.take(','));
        if (!cursor.expect('}')) return refuse({});
    }
    if (!cursor.atEnd()) return refuse("text after the object");
    if (std::string problem = keysProblem(record, seen); !problem.empty()) return refuse(std::move(problem));
    return record;
}

ReadStats readJsonLines(std::istream& in, const std::function<void(ItemRecord&&)>& onRecord,
                        const std::function<void(const RejectedLine&)>& onRejected) {
    return readNumberedJsonLines(
        in, [&onRecord](ItemRecord&& record, std::uint64_t) { onRecord(std::move(record)); }, onRejected);
}

ReadStats readNumberedJsonLines(std::istream& in,
                                const std::function<void(ItemRecord&&, std::uint64_t lineNumber)>& onRecord,
                                const std::function<void(const RejectedLine&)>& onRejected) {
    ReadStats stats;
    std::string line;
    std::string error;
    std::uint64_t lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const bool terminated = !in.eof();
        if (terminated) {
            stats.completeBytes += line.size() + 1;
        } else {
            stats.unterminatedTail = true;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        auto record = parseJsonLine(line, error);
        if (record) {
            ++stats.records;
            onRecord(std::move(*record), lineNumber);
        } else {
            ++stats.rejected;
            if (!terminated) stats.tailRejected = true;
            onRejected({lineNumber, terminated ? error : error + " (the last line is cut off)"});
        }
    }
    return stats;
}

}  // namespace vokt::eval
