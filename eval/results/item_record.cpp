/*
 * Turns the enumerated fields and HRESULTs of a record into the words the results files hold, and
 * back, looks up tags and judges recognition. The parsers answer nullopt for text they don't know,
 * which the JSON reader turns into a refused line. Names match by exact bytes, case included.
 */
#include <vokt/eval/item_record.h>
#include <vokt/eval/number_text.h>

namespace vokt::eval {

std::string_view ItemRecord::tag(std::string_view name) const {
    for (const auto& [tagName, value] : tags) {
        // The first match wins when a record carries the same tag name twice; the view points into
        // the record, so it must not outlive it.
        if (tagName == name) return value;
    }
    return {};
}

void judgeRecognition(ItemRecord& record) {
    // Assigns both outcomes, so an earlier verdict never lingers; the sentences must agree byte
    // for byte.
    record.matched = record.judged() && record.status == Status::Ok && record.sentence == record.expected;
}

const char* operationName(Operation operation) { return operation == Operation::Assess ? "Assess" : "Recog"; }

const char* statusName(Status status) {
    switch (status) {
        case Status::Ok:
            return "ok";
        case Status::Failed:
            return "failed";
        case Status::Timeout:
            return "timeout";
        case Status::Crashed:
            return "crashed";
    }
    return "?";
}

std::optional<Operation> parseOperation(std::string_view name) {
    if (name == "Assess") return Operation::Assess;
    if (name == "Recog") return Operation::Recog;
    return std::nullopt;
}

std::optional<Status> parseStatus(std::string_view name) {
    // Comparing against statusName keeps both directions in step, but a new status must join this
    // list too, or its written name won't read back.
    for (Status status : {Status::Ok, Status::Failed, Status::Timeout, Status::Crashed}) {
        if (name == statusName(status)) return status;
    }
    return std::nullopt;
}

const char* wordKindName(WordKind kind) {
    switch (kind) {
        case WordKind::Good:
            return "good";
        case WordKind::Mispronounced:
            return "mispronounced";
        case WordKind::Missing:
            return "missing";
    }
    return "?";
}

std::optional<WordKind> parseWordKind(std::string_view name) {
    for (WordKind kind : {WordKind::Good, WordKind::Mispronounced, WordKind::Missing}) {
        if (name == wordKindName(kind)) return kind;
    }
    return std::nullopt;
}

std::string formatHresult(std::uint32_t hresult) { return hex32(hresult); }

std::optional<std::uint32_t> parseHresult(std::string_view text) {
    // Exactly eight digits must follow the prefix, so the shifts below can't push any bits out of
    // the 32.
    if (text.size() != 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text.substr(2)) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Each digit moves the earlier ones up four bits: "0x0000001F" gives 1, then 1 << 4 | 15 =
        // 31.
        value = value << 4 | digit;
    }
    return value;
}

}  // namespace vokt::eval
