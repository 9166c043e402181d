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

// The records a key that depends on the operation and the status belongs to.
bool isAssessOk(const ItemRecord& record) {
    return record.operation == Operation::Assess && record.status == Status::Ok;
}
bool isRecogOk(const ItemRecord& record) { return record.operation == Operation::Recog && record.status == Status::Ok; }
bool isJudgedOk(const ItemRecord& record) { return isRecogOk(record) && record.judged(); }
bool isFailed(const ItemRecord& record) { return record.status == Status::Failed; }
bool isNotOk(const ItemRecord& record) { return record.status != Status::Ok; }

// Writes the comma first, so it can't be used for the first key of an object; formatJsonLine
// writes "line" by hand for that reason.
void appendKey(std::string& out, const char* name) {
    out += ",\"";
    out += name;
    out += "\":";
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

[[noreturn]] void refuse(const std::string& reason) { throw JsonLineError(reason); }

// Reads the members of an object whose '{' was taken, up to its '}': each
// name, then `readValue(name)` for its value.
template <typename ReadValue>
void readMembers(JsonCursor& cursor, ReadValue readValue) {
    if (cursor.take('}')) return;
    do {
        const std::string name = cursor.readString();
        cursor.expect(':');
        readValue(name);
    } while (cursor.take(','));
    cursor.expect('}');
}

// A number that may be null, which stands for one that is not finite.
double readScoreNumber(JsonCursor& cursor) {
    return cursor.takeNull() ? std::numeric_limits<double>::quiet_NaN() : cursor.readNumber();
}

// A word's fields: how each is read, and whether a word must have it. A
// reader that finds a value it cannot take raises the failure, led by the
// word's name ("word 2").
struct WordField {
    const char* name;
    void (*read)(JsonCursor&, const std::string& wordName, WordRecord&);
    bool required;
};

template <std::string WordRecord::*field>
void readWordText(JsonCursor& cursor, const std::string&, WordRecord& word) {
    word.*field = cursor.readString();
}

template <double WordRecord::*field>
void readWordNumber(JsonCursor& cursor, const std::string&, WordRecord& word) {
    word.*field = readScoreNumber(cursor);
}

void readWordKind(JsonCursor& cursor, const std::string& wordName, WordRecord& word) {
    const std::string text = cursor.readString();
    const auto kind = parseWordKind(text);
    if (!kind) cursor.fail(wordName + "'s kind \"" + text + "\" is none of good, mispronounced, missing");
    word.kind = *kind;
}

constexpr WordField kWordFields[] = {
    {"word", readWordText<&WordRecord::word>, true},
    {"score", readWordNumber<&WordRecord::score>, true},
    {"start", readWordNumber<&WordRecord::start>, true},
    {"end", readWordNumber<&WordRecord::end>, true},
    {"kind", readWordKind, true},
    {"heard", readWordText<&WordRecord::heard>, false},
};

// One word's object. Unknown keys are skipped, as in the record.
void readWord(JsonCursor& cursor, const std::string& name, WordRecord& word) {
    if (!cursor.take('{')) cursor.fail(name + " is not an object");
    unsigned seen = 0;
    readMembers(cursor, [&](const std::string& key) {
        const auto known = std::find_if(std::begin(kWordFields), std::end(kWordFields),
                                        [&key](const WordField& f) { return key == f.name; });
        if (known == std::end(kWordFields)) return cursor.skipValue();
        const unsigned bit = 1u << (known - std::begin(kWordFields));
        if (seen & bit) cursor.fail(name + " gives \"" + key + "\" twice");
        seen |= bit;
        known->read(cursor, name, word);
    });
    for (std::size_t i = 0; i < std::size(kWordFields); ++i) {
        if (kWordFields[i].required && !(seen & 1u << i))
            cursor.fail(name + " has no \"" + std::string(kWordFields[i].name) + "\"");
    }
    if (word.start > word.end) cursor.fail(name + " ends before it starts");
}

// The readers of the record's keys: each reads the value into its field of
// the record, and is false for a value of the right JSON type that the
// field cannot take ("bad value for ..."); malformed text raises.
bool readLine(JsonCursor& cursor, ItemRecord& record) {
    record.line = cursor.readUnsigned();
    return record.line > 0;
}

bool readOperation(JsonCursor& cursor, ItemRecord& record) {
    const auto operation = parseOperation(cursor.readString());
    if (operation) record.operation = *operation;
    return operation.has_value();
}

bool readStatus(JsonCursor& cursor, ItemRecord& record) {
    const auto status = parseStatus(cursor.readString());
    if (status) record.status = *status;
    return status.has_value();
}

template <std::string ItemRecord::*field>
bool readText(JsonCursor& cursor, ItemRecord& record) {
    record.*field = cursor.readString();
    return true;
}

bool readTags(JsonCursor& cursor, ItemRecord& record) {
    cursor.expect('{');
    // Names are kept as they come, twice if need be: two manifest columns
    // whose names differ only in bytes that are not UTF-8 are written with
    // the same repaired name, and must still read back.
    readMembers(cursor, [&](const std::string& name) { record.tags.emplace_back(name, cursor.readString()); });
    return true;
}

bool readScore(JsonCursor& cursor, ItemRecord& record) {
    record.score = readScoreNumber(cursor);
    return true;
}

bool readMatched(JsonCursor& cursor, ItemRecord& record) {
    record.matched = cursor.readBool();
    return true;
}

bool readHresult(JsonCursor& cursor, ItemRecord& record) {
    const auto hresult = parseHresult(cursor.readString());
    if (hresult) record.hresult = *hresult;
    return hresult.has_value();
}

bool readSeconds(JsonCursor& cursor, ItemRecord& record) {
    record.seconds = cursor.readNumber();
    return record.seconds >= 0;
}

bool readWords(JsonCursor& cursor, ItemRecord& record) {
    if (!cursor.take('[')) cursor.fail("\"words\" is not an array");
    if (cursor.take(']')) return true;
    do {
        record.words.emplace_back();
        readWord(cursor, "word " + decimal(record.words.size()), record.words.back());
    } while (cursor.take(','));
    cursor.expect(']');
    return true;
}

// Which records a key belongs in.
enum class Presence {
    Always,        // every record
    Optional,      // any record may have it
    WhenApplies,   // exactly the records `applies` is true of
    OnlyIfApplies  // only those, which may leave it out
};

struct RecordKey {
    const char* name;
    bool (*read)(JsonCursor&, ItemRecord&);
    Presence presence;
    bool (*applies)(const ItemRecord&);
};

// In the order checkKeys looks for a key missing or out of place, which
// decides the reason given when there are several: the keys of every record
// first, then those of the operation and status, the optional words last.
constexpr RecordKey kKeys[] = {
    {"line", readLine, Presence::Always, nullptr},
    {"operation", readOperation, Presence::Always, nullptr},
    {"audio", readText<&ItemRecord::audio>, Presence::Always, nullptr},
    {"text", readText<&ItemRecord::text>, Presence::Always, nullptr},
    {"expected", readText<&ItemRecord::expected>, Presence::Optional, nullptr},
    {"tags", readTags, Presence::Optional, nullptr},
    {"status", readStatus, Presence::Always, nullptr},
    {"score", readScore, Presence::WhenApplies, isAssessOk},
    {"sentence", readText<&ItemRecord::sentence>, Presence::WhenApplies, isRecogOk},
    {"matched", readMatched, Presence::WhenApplies, isJudgedOk},
    {"hresult", readHresult, Presence::WhenApplies, isFailed},
    {"description", readText<&ItemRecord::description>, Presence::WhenApplies, isNotOk},
    {"seconds", readSeconds, Presence::Always, nullptr},
    {"words", readWords, Presence::OnlyIfApplies, isAssessOk},
    {"words_error", readText<&ItemRecord::wordsError>, Presence::OnlyIfApplies, isAssessOk},
};

// A key's bit in the set of keys a record gave.
unsigned bitOf(const RecordKey& key) { return 1u << (&key - std::begin(kKeys)); }

unsigned bitNamed(std::string_view name) {
    for (const RecordKey& key : kKeys) {
        if (name == key.name) return bitOf(key);
    }
    return 0;
}

// Reads the object's keys into the record; the set of those it gave.
unsigned readKeys(JsonCursor& cursor, ItemRecord& record) {
    unsigned seen = 0;
    cursor.expect('{');
    readMembers(cursor, [&](const std::string& name) {
        const auto key =
            std::find_if(std::begin(kKeys), std::end(kKeys), [&name](const RecordKey& k) { return name == k.name; });
        if (key == std::end(kKeys)) return cursor.skipValue();
        if (seen & bitOf(*key)) refuse("key \"" + name + "\" given twice");
        seen |= bitOf(*key);
        if (!key->read(cursor, record)) refuse("bad value for \"" + name + "\"");
    });
    return seen;
}

// Refuses a record whose keys do not fit its operation and status: one
// missing, one that does not apply, or both kinds of words.
void checkKeys(const ItemRecord& record, unsigned seen) {
    for (const RecordKey& key : kKeys) {
        if (key.presence == Presence::Always && !(seen & bitOf(key))) refuse(std::string("no \"") + key.name + "\"");
    }
    const std::string what = std::string(operationName(record.operation)) + " " + statusName(record.status);
    for (const RecordKey& key : kKeys) {
        if (key.presence == Presence::Always || key.presence == Presence::Optional) continue;
        const bool given = seen & bitOf(key);
        const bool applies = key.applies(record);
        if (key.presence == Presence::WhenApplies && applies && !given)
            refuse("no \"" + std::string(key.name) + "\" for " + what);
        if (!applies && given) refuse("\"" + std::string(key.name) + "\" on " + what);
    }
    const unsigned words = bitNamed("words") | bitNamed("words_error");
    if ((seen & words) == words) refuse("both \"words\" and \"words_error\"");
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
    if (isAssessOk(record)) {
        appendKey(out, "score");
        appendJsonNumber(out, record.score);
        appendWords(out, record);
    }
    if (isRecogOk(record)) {
        appendKey(out, "sentence");
        appendJsonString(out, record.sentence);
    }
    if (isJudgedOk(record)) {
        appendKey(out, "matched");
        out += record.matched ? "true" : "false";
    }
    if (isFailed(record)) {
        appendKey(out, "hresult");
        appendJsonString(out, formatHresult(record.hresult));
    }
    if (isNotOk(record)) {
        appendKey(out, "description");
        appendJsonString(out, record.description);
    }
    appendKey(out, "seconds");
    appendJsonNumber(out, record.seconds);
    out += '}';
    return out;
}

ItemRecord parseJsonLine(std::string_view line) {
    JsonCursor cursor(line);
    ItemRecord record;
    const unsigned seen = readKeys(cursor, record);
    if (!cursor.atEnd()) refuse("text after the object");
    checkKeys(record, seen);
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
        ItemRecord record;
        try {
            record = parseJsonLine(line);
        } catch (const JsonLineError& refused) {
            ++stats.rejected;
            if (!terminated) stats.tailRejected = true;
            const std::string reason = refused.what();
            onRejected({lineNumber, terminated ? reason : reason + " (the last line is cut off)"});
            continue;
        }
        ++stats.records;
        onRecord(std::move(record), lineNumber);
    }
    return stats;
}

}  // namespace vokt::eval
