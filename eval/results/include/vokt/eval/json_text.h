// The JSON text of results files: writing strings and numbers, and a cursor
// that reads values back. Strings are bytes on our side and UTF-8 in the
// file; numbers are written in the shortest form that reads back to the same
// double, whatever the C locale says about decimal points.
#ifndef VOKT_EVAL_JSON_TEXT_H
#define VOKT_EVAL_JSON_TEXT_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vokt::eval {

// Appends `bytes` as a JSON string, quotes included. Quotes, backslashes and
// control characters are escaped; well-formed UTF-8 is copied as it is; each
// ill-formed sequence (a maximal subpart of one, or a byte that cannot start
// one) becomes one U+FFFD, so that any bytes give valid UTF-8 JSON and the
// same bytes always give the same text.
void appendJsonString(std::string& out, std::string_view bytes);

// Appends a finite double in its shortest round-trip form (87.5, 0.1, 1e+300);
// NaN and the infinities, which JSON cannot spell, as null.
void appendJsonNumber(std::string& out, double value);

// A line of JSON that is not what its reader expected. The message is the
// reason as the user reads it: what was wrong and, for malformed text, where
// ("expected ':' at column 12", "unterminated string at the end of the
// line").
class JsonLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads JSON values from one line of text. Every method skips the blanks
// before what it reads; on malformed text it raises a JsonLineError that
// says what was wrong and where.
class JsonCursor {
public:
    explicit JsonCursor(std::string_view text) : text_(text) {}

    // Whether the next character (after blanks) is `c`; takes it if so.
    bool take(char c);
    // Requires the next character to be `c`.
    void expect(char c);
    std::string readString();
    // A number with JSON's grammar.
    double readNumber();
    // A number that is a whole, non-negative integer without exponent or
    // fraction, up to 2^64 - 1.
    std::uint64_t readUnsigned();
    bool readBool();
    // Takes `null` if it comes next.
    bool takeNull();
    // Skips one value of any kind (nested up to a modest depth).
    void skipValue();
    // Whether only blanks are left.
    bool atEnd();

    // Raises the failure `what` at the current position.
    [[noreturn]] void fail(std::string_view what) const;

private:
    void skipBlanks();
    std::string_view numberText();
    void skipValue(int depth);
    // The steps of readString: the character after a backslash, and the
    // code point of a \u escape (a surrogate pair taken whole).
    void readEscape(std::string& value);
    char32_t readUnicodeEscape();
    int hexUnit();

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace vokt::eval

#endif
