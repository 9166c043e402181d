/*
 * Writes JSON strings and numbers, and reads JSON from one line with a cursor that only moves
 * forward, apart from small steps back to place an error. The two sides treat bad bytes
 * differently: the writer repairs what isn't UTF-8, while the reader refuses it. Reading methods
 * skip blanks before their token and return an empty or false result on failure. The first failure
 * is kept with its position, so callers can simply return and let the innermost message stand.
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
// Bounds the recursion of skipValue, so a line of many opening brackets can't exhaust the stack.
constexpr int kMaxDepth = 32;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a character that isn't a hex digit; both cases of letter are accepted.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Appends the string with its quotes. Valid UTF-8 passes through as it is, and each invalid step
// becomes one U+FFFD, so the output is valid whatever bytes come in.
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
            // Moves past the whole sequence, or past the invalid bytes that the replacement stands
            // for.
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

// JSON can't express NaN or infinity, so both become null, and a reader has to allow for that
// where it matters.
void appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    out += shortest(value);
}

// Returns false so that callers can write "return fail(...)".
bool JsonCursor::fail(std::string_view what) {
    // Only the first error is recorded. Outer calls that fail as a consequence don't hide the
    // original cause.
    if (error_.empty()) {
        error_.assign(what);
        if (pos_ >= text_.size()) {
            error_ += " at the end of the line";
        } else {
            error_ += " at column ";
            // Columns count bytes from 1, so a text that starts with the wrong character is
            // reported at column 1.
            error_ += decimal(pos_ + 1);
        }
    }
    return false;
}

void JsonCursor::skipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n')) {
        ++pos_;
    }
}

// Consumes c if it comes next. Otherwise only blanks are passed and no error is recorded, which
// makes it fit for optional tokens.
bool JsonCursor::take(char c) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
        ++pos_;
        return true;
    }
    return false;
}

bool JsonCursor::expect(char c) {
    if (take(c)) return true;
    return fail(std::string("expected '") + c + "'");
}

bool JsonCursor::atEnd() {
    skipBlanks();
    return pos_ >= text_.size();
}

// Returns the decoded text without quotes. Blanks are skipped before the opening quote only; those
// inside belong to the value.
std::optional<std::string> JsonCursor::readString() {
    if (!expect('"')) return std::nullopt;
    std::string value;
    while (true) {
        if (pos_ >= text_.size()) {
            fail("unterminated string");
            return std::nullopt;
        }
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return value;
        }
        if (c < 0x20) {
            fail("control character in a string");
            return std::nullopt;
        }
        if (c >= 0x80) {
            const utf8::Step step = utf8::step(text_, pos_);
            if (!step.valid) {
                fail("text that is not UTF-8");
                return std::nullopt;
            }
            value.append(text_, pos_, step.length);
            pos_ += step.length;
            continue;
        }
        if (c != '\\') {
            value += static_cast<char>(c);
            ++pos_;
            continue;
        }
        // A backslash as the last byte has no escape letter to read.
        if (++pos_ >= text_.size()) {
            fail("unterminated string");
            return std::nullopt;
        }
        const char escape = text_[pos_++];
        switch (escape) {
            case '"':
                value += '"';
                break;
            case '\\':
                value += '\\';
                break;
            case '/':
                value += '/';
                break;
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case 'u': {
                // Reads four hex digits, or returns -1 and leaves the position where it was.
                const auto unit = [&]() -> int {
                    if (pos_ + 4 > text_.size()) return -1;
                    int v = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = hexValue(text_[pos_ + static_cast<std::size_t>(k)]);
                        if (h < 0) return -1;
                        v = v << 4 | h;
                    }
                    pos_ += 4;
                    return v;
                };
                const int first = unit();
                if (first < 0) {
                    fail("bad \\u escape");
                    return std::nullopt;
                }
                char32_t scalar = static_cast<char32_t>(first);
                // A low surrogate can't come first; it is valid only after a high one, where the
                // code below consumes it.
                if (first >= 0xDC00 && first <= 0xDFFF) {
                    fail("unpaired surrogate");
                    return std::nullopt;
                }
                if (first >= 0xD800 && first <= 0xDBFF) {
                    const bool hasLow = pos_ + 2 <= text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u';
                    if (hasLow) pos_ += 2;
                    const int second = hasLow ? unit() : -1;
                    // This also catches the -1 from a missing or malformed second escape, so all
                    // three cases give the same message.
                    if (second < 0xDC00 || second > 0xDFFF) {
                        fail("unpaired surrogate");
                        return std::nullopt;
                    }
                    scalar = 0x10000 + ((scalar - 0xD800) << 10) + static_cast<char32_t>(second - 0xDC00);
                }
                utf8::append(value, scalar);
                break;
            }
            default:
                // Steps back so that the reported column is that of the unknown letter after the
                // backslash.
                --pos_;
                fail("bad escape");
                return std::nullopt;
        }
    }
}

// Checks the JSON number grammar and returns the matching text without converting it. from_chars
// alone is looser and would accept "inf" or "nan" for a double.
std::optional<std::string_view> JsonCursor::numberText() {
    skipBlanks();
    const std::size_t start = pos_;
    const auto digits = [&] {
        const std::size_t from = pos_;
        while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
        return pos_ > from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    // A leading zero stands alone: of "01" only "0" is taken, and the "1" left behind fails as the
    // next token.
    if (pos_ < text_.size() && text_[pos_] == '0') {
        ++pos_;
    } else if (!digits()) {
        fail("expected a number");
        return std::nullopt;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        if (!digits()) {
            fail("expected digits after the decimal point");
            return std::nullopt;
        }
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (!digits()) {
            fail("expected digits in the exponent");
            return std::nullopt;
        }
    }
    return text_.substr(start, pos_ - start);
}

// Fails both on text that isn't a number and on one that a double can't hold, such as 1e999.
std::optional<double> JsonCursor::readNumber() {
    const std::size_t start = pos_;
    const auto text = numberText();
    if (!text) return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
    if (result.ec != std::errc() || result.ptr != text->data() + text->size()) {
        pos_ = start;
        // start was taken before the blanks, so they are skipped again to put the error column on
        // the number itself.
        skipBlanks();
        fail("number out of range");
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> JsonCursor::readUnsigned() {
    skipBlanks();
    const std::size_t start = pos_;
    const auto text = numberText();
    if (!text) return std::nullopt;
    std::uint64_t value = 0;
    const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars stops at the '.' of "1.5" and at the 'e' of "1e3", and takes no minus sign, so
    // these are refused like a value above 64 bits.
    if (result.ec != std::errc() || result.ptr != text->data() + text->size()) {
        pos_ = start;
        fail("expected a whole number");
        return std::nullopt;
    }
    return value;
}

std::optional<bool> JsonCursor::readBool() {
    skipBlanks();
    // substr throws if the position is past the end, but the position never exceeds the size, and
    // at the end it gives an empty view. The same holds for takeNull.
    if (text_.substr(pos_, 4) == "true") {
        pos_ += 4;
        return true;
    }
    if (text_.substr(pos_, 5) == "false") {
        pos_ += 5;
        return false;
    }
    fail("expected true or false");
    return std::nullopt;
}

// Not finding null isn't an error here, so that a caller can go on to try another kind of value.
bool JsonCursor::takeNull() {
    skipBlanks();
    if (text_.substr(pos_, 4) != "null") return false;
    pos_ += 4;
    return true;
}

bool JsonCursor::skipValue() { return skipValue(0); }

// Passes over one value of whatever kind, checking its syntax through the same readers as for
// known keys. The first character decides which reader is used.
bool JsonCursor::skipValue(int depth) {
    // The outermost value has depth 0, so depth 32 is still accepted and 33 is refused.
    if (depth > kMaxDepth) return fail("values nested too deeply");
    skipBlanks();
    if (pos_ >= text_.size()) return fail("expected a value");
    const char c = text_[pos_];
    if (c == '"') return readString().has_value();
    if (c == 't' || c == 'f') return readBool().has_value();
    if (c == 'n') return takeNull() || fail("expected a value");
    if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        ++pos_;
        // An empty object or array ends here, because the loop requires an element. That also
        // refuses a trailing comma, as in [1,].
        if (take(close)) return true;
        do {
            // Object members have a name and a colon before the value; array elements go straight
            // to the value.
            if (c == '{' && !(readString() && expect(':'))) return false;
            if (!skipValue(depth + 1)) return false;
        } while (take(','));
        return expect(close);
    }
    // Everything else must be a number, so a stray character is reported as "expected a number".
    return readNumber().has_value();
}

}  // namespace vokt::eval
