// vokt-eval's results lines, both ways. The first byte picks the direction:
// odd, the rest is a line to read, and whatever reads must write back to a
// line that reads to the same record and writes to the same line again;
// even, the rest is a record's fields (any bytes), and the line written for
// it must be one line of valid UTF-8 without raw control characters that
// reads back to the same record, its texts repaired where they were not
// UTF-8.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <vokt/utf8.h>

#include <vokt/eval/json_lines.h>

#include "fuzz_support.h"
#include "utf_model.h"

namespace {

using vokt::eval::ItemRecord;
using vokt::eval::Operation;
using vokt::eval::Status;
using vokt::fuzz::escaped;
using vokt::fuzz::isUtf8;
using vokt::fuzz::mismatch;

bool sameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectSame(const ItemRecord& a, const ItemRecord& b, const std::string& context) {
    const bool same = a.line == b.line && a.operation == b.operation && a.audio == b.audio && a.text == b.text &&
                      a.expected == b.expected && a.tags == b.tags && a.status == b.status &&
                      sameDouble(a.score, b.score) && a.sentence == b.sentence && a.matched == b.matched &&
                      a.hresult == b.hresult && a.description == b.description && sameDouble(a.seconds, b.seconds) &&
                      a.words.size() == b.words.size() && a.wordsError == b.wordsError;
    if (!same) mismatch("the record read back differs: " + context);
    for (std::size_t i = 0; i < a.words.size(); ++i) {
        const auto& x = a.words[i];
        const auto& y = b.words[i];
        if (x.word != y.word || !sameDouble(x.score, y.score) || !sameDouble(x.start, y.start) ||
            !sameDouble(x.end, y.end) || x.kind != y.kind || x.heard != y.heard)
            mismatch("word " + std::to_string(i + 1) + " read back differs: " + context);
    }
}

// The line's record; a line that is refused gives nothing, and must say why.
// Any other exception escapes, and is a fault.
std::optional<ItemRecord> parsed(std::string_view line, std::string& reason) {
    try {
        return vokt::eval::parseJsonLine(line);
    } catch (const vokt::eval::JsonLineError& refused) {
        reason = refused.what();
        if (reason.empty()) mismatch("refused without a reason: " + escaped(line));
        return std::nullopt;
    }
}

void checkLine(std::string_view line) {
    std::string error;
    const auto record = parsed(line, error);
    if (!record) return;
    const std::string written = vokt::eval::formatJsonLine(*record);
    const auto again = parsed(written, error);
    if (!again) mismatch("the line written for " + escaped(line) + " is refused: " + error + " " + escaped(written));
    expectSame(*record, *again, escaped(line) + " -> " + escaped(written));
    if (vokt::eval::formatJsonLine(*again) != written) mismatch("writing is not stable for " + escaped(line));
}

// Takes fixed-size numbers and NUL-separated texts from the input.
class Fields {
public:
    explicit Fields(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t number(std::size_t size) {
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < size && pos_ < bytes_.size(); ++k) {
            value = value << 8 | static_cast<unsigned char>(bytes_[pos_++]);
        }
        return value;
    }
    double real() {
        const std::uint64_t bits = number(8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    bool more() const { return pos_ < bytes_.size(); }
    std::string text() {
        const std::size_t end = std::min(bytes_.find('\0', pos_), bytes_.size());
        std::string value(bytes_.substr(pos_, end - pos_));
        pos_ = std::min(end + 1, bytes_.size());
        return value;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

void checkRecord(std::string_view bytes) {
    Fields fields(bytes);
    ItemRecord record;
    const auto kind = fields.number(1);
    record.operation = kind & 1 ? Operation::Recog : Operation::Assess;
    record.status = static_cast<Status>(kind >> 1 & 3);
    record.line = fields.number(8);
    if (record.line == 0) record.line = 1;
    record.score = fields.real();
    record.seconds = std::fabs(fields.real());
    if (!std::isfinite(record.seconds)) record.seconds = 0;
    record.hresult = static_cast<std::uint32_t>(fields.number(4));
    record.audio = fields.text();
    record.text = fields.text();
    record.expected = fields.text();
    record.sentence = fields.text();
    record.description = fields.text();
    while (fields.more()) {
        std::string name = fields.text();
        record.tags.emplace_back(std::move(name), fields.text());
    }
    vokt::eval::judgeRecognition(record);

    const std::string line = vokt::eval::formatJsonLine(record);
    if (!isUtf8(line)) mismatch("the line is not UTF-8: " + escaped(line));
    for (char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) mismatch("the line holds a raw control character: " + escaped(line));
    }
    std::string error;
    const auto back = parsed(line, error);
    if (!back) mismatch("the line written is refused: " + error + " " + escaped(line));

    // What the file can hold: repaired texts, and only the fields that apply.
    ItemRecord expected = record;
    for (std::string* text :
         {&expected.audio, &expected.text, &expected.expected, &expected.sentence, &expected.description}) {
        *text = vokt::utf8::valid(*text);
    }
    for (auto& [name, value] : expected.tags) {
        name = vokt::utf8::valid(name);
        value = vokt::utf8::valid(value);
    }
    const bool ok = record.status == Status::Ok;
    if (!(ok && record.operation == Operation::Assess)) expected.score = 0;
    if (ok && record.operation == Operation::Assess && !std::isfinite(record.score)) expected.score = std::nan("");
    if (!(ok && record.operation == Operation::Recog)) expected.sentence.clear();
    if (record.status != Status::Failed) expected.hresult = 0;
    if (ok) expected.description.clear();
    expectSame(expected, *back, escaped(line));

    // The same line among others in a file, with CR LF and without the last
    // line end.
    std::istringstream file(line + "\r\n\n" + line);
    std::uint64_t records = 0;
    const auto stats = vokt::eval::readJsonLines(
        file, [&](ItemRecord&&) { ++records; },
        [&](const vokt::eval::RejectedLine& r) {
            mismatch("line " + std::to_string(r.lineNumber) + " of a file is refused: " + r.reason);
        });
    if (records != 2 || stats.completeBytes != line.size() + 3 || !stats.unterminatedTail) {
        mismatch("the file of two lines reads as " + std::to_string(records) + " records");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        checkLine(rest);
    } else {
        checkRecord(rest);
    }
    return 0;
}
