/*
 * Writes strings and numbers as JSON, and reads JSON back through a cursor that moves over one
 * text. The writers append to the caller's string and never refuse: bytes that are not UTF-8 are
 * replaced and numbers that are not finite become null. The reader is strict: what does not fit
 * the grammar ends in fail, which throws JsonLineError with the place where the cursor stands. For
 * that reason the read methods leave the position on the offending character, or put it back to
 * the start of the value, before they fail.
 */
#include <vokt/eval/json_text.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include <vokt/eval/number_text.h>
#include <vokt/utf8.h>

namespace vokt::eval {
namespace {

constexpr char kHex[] = "0123456789abcdef";
// Bounds the recursion of skipValue, so that a line made of brackets cannot use up the stack. The
// outermost value has depth 0, so 33 levels pass and the next is refused.
constexpr int kMaxDepth = 32;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The escapes of one character after a backslash (\u is read on its own).
struct Escape {
    char written;
    char meant;
};

// The reader accepts an escaped slash, but appendJsonString writes a slash as it is.
constexpr Escape kEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
                               {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}};

}  // namespace

// Bytes below 0x80 are handled one at a time, everything else as a UTF-8 sequence, so a quote or
// backslash is always seen on its own. Valid sequences are copied without escaping.
void appendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    for (std::size_t pos = 0; pos < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[pos]);
        if (c >= 0x80) {
            const utf8::Step step = utf8::step(bytes, pos);
            if (step.valid) {
                out.append(bytes, pos, step.length);
            } else {
                out += "\xEF\xBF\xBD";
            }
            // An invalid sequence is passed over by the length the step reports, so E2 82 followed
            // by "a" gives one replacement character and keeps the "a".
            pos += step.length;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++pos;
    }
    out += '"';
}

void appendJsonNumber(std::string& out, double value) {
    // JSON has no form for NaN or the infinities. All three become null, so a reader cannot tell
    // them apart.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    out += shortest(value);
}

// Always throws, and callers count on that: readBool has no return after it, and readString would
// index past the end if it came back.
void JsonCursor::fail(std::string_view what) const {
    std::string message(what);
    if (pos_ >= text_.size()) {
        message += " at the end of the line";
    } else {
        message += " at column ";
        // Columns count from 1 and in bytes, so a character of two bytes before the error moves
        // the column by two.
        message += decimal(pos_ + 1);
    }
    throw JsonLineError(message);
}

void JsonCursor::skipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n')) {
        ++pos_;
    }
}

// Blanks are consumed even when the character does not match. A failure in expect therefore points
// at the character found, not at the blanks before it.
bool JsonCursor::take(char c) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
        ++pos_;
        return true;
    }
    return false;
}

void JsonCursor::expect(char c) {
    if (!take(c)) fail(std::string("expected '") + c + "'");
}

bool JsonCursor::atEnd() {
    skipBlanks();
    return pos_ >= text_.size();
}

// Text is copied as it is, but for the escapes after a backslash; a control
// character or bytes that are not UTF-8 are refused where they stand.
std::string JsonCursor::readString() {
    // Blanks are skipped only before the opening quote. After it each byte belongs to the value.
    expect('"');
    std::string value;
    while (true) {
        if (pos_ >= text_.size()) fail("unterminated string");
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return value;
        }
        if (c < 0x20) fail("control character in a string");
        if (c == '\\') {
            ++pos_;
            readEscape(value);
        } else if (c < 0x80) {
            value += static_cast<char>(c);
            ++pos_;
        } else {
            const utf8::Step step = utf8::step(text_, pos_);
            // Checked before anything is appended, so a returned string is never partly
            // ill-formed. This is the opposite of the writer, which repairs such bytes.
            if (!step.valid) fail("text that is not UTF-8");
            value.append(text_, pos_, step.length);
            pos_ += step.length;
        }
    }
}

// The character after a backslash: one of kEscapes, or u and a code point.
void JsonCursor::readEscape(std::string& value) {
    if (pos_ >= text_.size()) fail("unterminated string");
    const char written = text_[pos_];
    if (written == 'u') {
        ++pos_;
        utf8::append(value, readUnicodeEscape());
        return;
    }
    for (const Escape& escape : kEscapes) {
        if (written == escape.written) {
            value += escape.meant;
            ++pos_;
            return;
        }
    }
    // The position is still on the character after the backslash, so "\x" reports column 3.
    fail("bad escape");
}

// The code point of the four hex digits after \u. One of the UTF-16
// surrogates stands only for half of one: a high surrogate must be followed
// by an escaped low one, and the two are one code point; any other is
// refused, since UTF-8 cannot hold it.
char32_t JsonCursor::readUnicodeEscape() {
    const int first = hexUnit();
    if (first < 0) fail("bad \\u escape");
    if (first >= 0xDC00 && first <= 0xDFFF) fail("unpaired surrogate");
    if (first < 0xD800 || first > 0xDBFF) return static_cast<char32_t>(first);
    const bool hasLow = text_.substr(pos_, 2) == "\\u";
    if (hasLow) pos_ += 2;
    // A missing escape and one with bad digits both give -1, which lies below 0xDC00, so one range
    // check covers them along with a unit that is no low surrogate.
    const int second = hasLow ? hexUnit() : -1;
    if (second < 0xDC00 || second > 0xDFFF) fail("unpaired surrogate");
    // For D83D DE00: 0x3D shifted by ten bits is 0xF400, the low half adds 0x200, and with 0x10000
    // the result is U+1F600.
    return 0x10000 + (static_cast<char32_t>(first - 0xD800) << 10) + static_cast<char32_t>(second - 0xDC00);
}

// Four hex digits, taken; -1, taking nothing, when there are not.
int JsonCursor::hexUnit() {
    if (pos_ + 4 > text_.size()) return -1;
    int value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const int digit = hexValue(text_[pos_ + k]);
        if (digit < 0) return -1;
        value = value << 4 | digit;
    }
    // Moved only once all four digits are known to be good, which is what keeps a failed call from
    // taking part of them.
    pos_ += 4;
    return value;
}

// Checks the JSON grammar by hand, because std::from_chars alone would also accept forms such as
// ".5", "1." or "inf". The result is a view into the text, without the blanks before it.
std::string_view JsonCursor::numberText() {
    skipBlanks();
    const std::size_t start = pos_;
    const auto digits = [&] {
        const std::size_t from = pos_;
        while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
        return pos_ > from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    // A leading zero stands alone: "01" yields "0" and leaves the 1 for the caller to stumble
    // over.
    if (pos_ < text_.size() && text_[pos_] == '0') {
        ++pos_;
    } else if (!digits()) {
        fail("expected a number");
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        if (!digits()) fail("expected digits after the decimal point");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (!digits()) fail("expected digits in the exponent");
    }
    return text_.substr(start, pos_ - start);
}

double JsonCursor::readNumber() {
    const std::size_t start = pos_;
    const std::string_view text = numberText();
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The grammar has been checked already, so what remains is a value a double cannot hold, such
    // as 1e999. The position goes back to the number's first character for the message.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        pos_ = start;
        skipBlanks();
        fail("number out of range");
    }
    return value;
}

std::uint64_t JsonCursor::readUnsigned() {
    skipBlanks();
    const std::size_t start = pos_;
    const std::string_view text = numberText();
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The pointer check refuses "1.5", where conversion stops at the point after reading 1. The
    // error code covers "-1" and values above 18446744073709551615.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        pos_ = start;
        fail("expected a whole number");
    }
    return value;
}

bool JsonCursor::readBool() {
    skipBlanks();
    if (text_.substr(pos_, 4) == "true") {
        pos_ += 4;
        return true;
    }
    if (text_.substr(pos_, 5) == "false") {
        pos_ += 5;
        return false;
    }
    fail("expected true or false");
}

// On false nothing but blanks has been taken, so the caller can go on to read another kind of
// value at the same place.
bool JsonCursor::takeNull() {
    skipBlanks();
    if (text_.substr(pos_, 4) != "null") return false;
    pos_ += 4;
    return true;
}

void JsonCursor::skipValue() { skipValue(0); }

// Goes through the ordinary read methods and drops their results, so an unknown value must be as
// well formed as a known one. A string holding a brace cannot end the object early.
void JsonCursor::skipValue(int depth) {
    if (depth > kMaxDepth) fail("values nested too deeply");
    skipBlanks();
    if (pos_ >= text_.size()) fail("expected a value");
    const char c = text_[pos_];
    if (c == '"') {
        readString();
    } else if (c == 't' || c == 'f') {
        readBool();
    } else if (c == 'n') {
        if (!takeNull()) fail("expected a value");
    } else if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        ++pos_;
        // An empty object or array has to be settled first, since the loop below needs at least
        // one element. For the same reason a comma before the closing bracket is refused.
        if (take(close)) return;
        do {
            if (c == '{') {
                readString();
                expect(':');
            }
            skipValue(depth + 1);
        } while (take(','));
        expect(close);
    } else {
        readNumber();
    }
}

}  // namespace vokt::eval
