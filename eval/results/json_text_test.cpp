/*
 * Checks the JSON writers and the cursor on their own, below the level of records. Most tests are
 * tables: the writer ones compare the exact output, the reader ones compare the value or a
 * fragment of the error with its position. The two halves meet in the round trip of doubles, where
 * the writer's text is read back by the cursor. Successful reads are followed by atEnd, so that a
 * value read only in part does not pass.
 */
#include <vokt/eval/json_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace vokt::eval {
namespace {

std::string jsonString(std::string_view bytes) {
    std::string out;
    appendJsonString(out, bytes);
    return out;
}

std::string jsonNumber(double value) {
    std::string out;
    appendJsonNumber(out, value);
    return out;
}

// A macro and not a constant, so that it can be joined to the string literals next to it in the
// table.
#define FFFD "\xEF\xBF\xBD"

// The ill-formed cases fix how many replacement characters each sequence gives. A sequence that
// began well and was cut off gives one, while bytes that can begin or continue nothing give one
// each: E2 82 becomes one, but the overlong E0 80 80 becomes three.
TEST(JsonString, EscapesWhatJsonNeedsAndRepairsIllFormedUtf8) {
    // The inputs are string_views so that one can carry an explicit length: the case starting with
    // a NUL byte would be empty as a plain C string.
    const struct {
        std::string_view bytes;
        std::string_view json;
    } cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\corpus\\a.wav", R"("C:\\corpus\\a.wav")"},
        {"tab\tnew\nline\rcr", R"("tab\tnew\nline\rcr")"},
        {"\b\f", R"("\b\f")"},
        {std::string_view("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
        {"/ stays", R"("/ stays")"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"a\xFF"
         "b",
         "\"a" FFFD "b\""},                 // a byte that starts nothing
        {"\x80\x80", "\"" FFFD FFFD "\""},  // stray continuation bytes, one each
        {"\xE2\x82"
         "a",
         "\"" FFFD "a\""},                                    // a cut-off sequence is one replacement
        {"\xF0\x9F\x98", "\"" FFFD "\""},                     // cut off by the end of the text
        {"\xC0\x80", "\"" FFFD FFFD "\""},                    // overlong: C0 can start nothing
        {"\xE0\x80\x80", "\"" FFFD FFFD FFFD "\""},           // overlong three-byte form
        {"\xED\xA0\x80", "\"" FFFD FFFD FFFD "\""},           // a surrogate
        {"\xF4\x90\x80\x80", "\"" FFFD FFFD FFFD FFFD "\""},  // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},         // U+10FFFF itself
        {"\xE2\x82\"", "\"" FFFD "\\\"\""},                   // the quote after a cut sequence survives
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.bytes), c.json) << c.json;
}

TEST(JsonNumber, WritesTheShortestFormThatReadsBack) {
    // Whole values are written without a decimal point, and 1/3 stops at sixteen digits because
    // those already identify the double.
    const struct {
        double value;
        const char* json;
    } cases[] = {
        {87.5, "87.5"},
        {0.53, "0.53"},
        {100, "100"},
        {0, "0"},
        {0.1, "0.1"},
        {1e300, "1e+300"},
        {1.0 / 3, "0.3333333333333333"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonNumber(c.value), c.json) << c.json;
}

TEST(JsonNumber, RoundTripsEveryFiniteDoubleBitForBit) {
    // Includes the edges of the range: negative zero, the smallest subnormal 5e-324, the smallest
    // normal value and the largest finite one. 0.1 + 0.2 differs from 0.3 in its last bits, so
    // rounded output would show.
    const double values[] = {
        87.5, 1.0 / 3, 0.1 + 0.2, -0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 123456789.123456789,
        1e-7, 0.000123};
    for (double value : values) {
        const std::string text = jsonNumber(value);
        JsonCursor cursor(text);
        const double back = cursor.readNumber();
        // Compares the bytes, because == holds between -0.0 and 0.0 and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
        EXPECT_TRUE(cursor.atEnd()) << text;
    }
}

TEST(JsonCursor, ReadsStringsWithEveryEscape) {
    // The hex digits appear in both cases, and the surrogate pair d83d de00 must become one
    // four-byte character. The NUL escape has to yield a string of length 1, hence the explicit
    // length.
    const struct {
        std::string_view json;
        std::string_view value;
    } cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\u0000")", std::string_view("\0", 1)},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
        {R"(  "blanks before")", "blanks before"},
    };
    for (const auto& c : cases) {
        JsonCursor cursor(c.json);
        EXPECT_EQ(cursor.readString(), c.value) << c.json;
        EXPECT_TRUE(cursor.atEnd()) << c.json;
    }
}

TEST(JsonCursor, RefusesMalformedValues) {
    // Positions are given where they matter. A raw tab after the quote and "tab" is the fifth
    // byte, so column 5; a text that runs out is reported at the end of the line.
    // 18446744073709551616 is one more than 64 bits can hold.
    const struct {
        std::string_view json;
        const char* kind;  // s: string, n: number, u: unsigned, v: any value
        const char* error;
    } cases[] = {
        {R"("open)", "s", "unterminated string at the end of the line"},
        {R"("\)", "s", "unterminated string at the end of the line"},
        {R"("\x")", "s", "bad escape at column 3"},
        {R"("\u12")", "s", "bad \\u escape"},
        {R"("\udc00")", "s", "unpaired surrogate"},
        {R"("\ud800x")", "s", "unpaired surrogate"},
        {R"("\ud800\u0041")", "s", "unpaired surrogate"},
        {"\"tab\there\"", "s", "control character in a string at column 5"},
        {"\"\xFF\"", "s", "text that is not UTF-8 at column 2"},
        {"plain", "s", "expected '\"' at column 1"},
        {"+1", "n", "expected a number"},
        {".5", "n", "expected a number"},
        {"1.", "n", "expected digits after the decimal point"},
        {"1e", "n", "expected digits in the exponent"},
        {"-", "n", "expected a number"},
        {"1e999", "n", "number out of range"},
        {"1.5", "u", "expected a whole number"},
        {"-1", "u", "expected a whole number"},
        {"18446744073709551616", "u", "expected a whole number"},
        {"[1,2", "v", "expected ']'"},
        {"{\"a\" 1}", "v", "expected ':'"},
        {"nul", "v", "expected a value"},
        {"", "v", "expected a value at the end of the line"},
    };
    for (const auto& c : cases) {
        JsonCursor cursor(c.json);
        // Stays as it is when the cursor accepts the text, so a missing refusal shows up as a
        // mismatch in the check below.
        std::string error = "(read)";
        try {
            // Picks the read method by the case's letter. The text "plain" is an error only for
            // the method asked for, so the method has to be part of the case.
            switch (c.kind[0]) {
                case 's':
                    cursor.readString();
                    break;
                case 'n':
                    cursor.readNumber();
                    break;
                case 'u':
                    cursor.readUnsigned();
                    break;
                default:
                    cursor.skipValue();
                    break;
            }
        } catch (const JsonLineError& refused) {
            error = refused.what();
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " gave: " << error;
    }
}

TEST(JsonCursor, SkipsNestedValuesButNotEndlessNesting) {
    // Three values in a row with blanks between them, and one skip for each. The second and third
    // are empty containers, which take the early return.
    JsonCursor cursor(R"({"a":[1,-2.5e3,{"b":null}],"c":true,"d":"x"} [] {})");
    cursor.skipValue();
    cursor.skipValue();
    cursor.skipValue();
    EXPECT_TRUE(cursor.atEnd());

    // Properly closed, so depth is the only thing wrong with it. The refusal comes at the 34th
    // opening bracket, where the depth reaches 33.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    JsonCursor deepCursor(deep);
    try {
        deepCursor.skipValue();
        // Reached only if nothing was thrown; without it, a missing limit would let the test pass.
        ADD_FAILURE() << "nesting 100 deep was skipped";
    } catch (const JsonLineError& refused) {
        EXPECT_NE(std::string(refused.what()).find("nested too deeply"), std::string::npos) << refused.what();
    }
}

}  // namespace
}  // namespace vokt::eval
