/*
 * Checks the exact text that TextTable prints and that cleanCell returns, with multi-byte
 * characters in both so that counting bytes would fail.
 */
#include "text_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace vokt::eval {
namespace {

// The accented name is 5 bytes but 4 characters, so it needs one blank to reach the width of
// "voice". Its row lacks the third cell and the next row has an empty one; both must end right
// after the number.
TEST(TextTable, AlignsColumnsByCharactersNotBytes) {
    TextTable table(
        {{"voice", TextTable::Align::Left}, {"items", TextTable::Align::Right}, {"note", TextTable::Align::Left}});
    table.addRow({"slt", "12", "fine"});
    table.addRow({"caf\xC3\xA9", "3"});
    table.addRow({"a", "1000", ""});
    std::ostringstream out;
    table.write(out, "  ");
    EXPECT_EQ(out.str(), "  voice  items  note\n"
                         "  slt       12  fine\n"
                         "  caf\xC3\xA9       3\n"
                         "  a       1000\n");
}

// "abcde" at width 5 fits exactly and stays uncut. The last case cuts three two-byte characters to
// one and an ellipsis, never through a byte pair.
TEST(CleanCell, KeepsACellOnOneHarmlessLine) {
    const struct {
        std::string_view text;
        std::size_t width;
        Elide elide;
        std::string_view clean;
    } cases[] = {
        {"plain", 60, Elide::End, "plain"},
        {"a\tb\nc\rd", 60, Elide::End, "a\\tb\\nc\\rd"},
        {"\x1b[31mred", 60, Elide::End, "\\x1b[31mred"},
        {"del\x7f", 60, Elide::End, "del\\x7f"},
        {"c1\xC2\x85", 60, Elide::End, "c1\\x85"},
        {"bad\xFF", 60, Elide::End, "bad\xEF\xBF\xBD"},
        {"caf\xC3\xA9", 60, Elide::End, "caf\xC3\xA9"},
        {"abcdefgh", 5, Elide::End, "abcd\xE2\x80\xA6"},
        {"abcdefgh", 5, Elide::Start,
         "\xE2\x80\xA6"
         "efgh"},
        {"abcde", 5, Elide::Start, "abcde"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, Elide::End, "\xC3\xA9\xE2\x80\xA6"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanCell(c.text, c.width, c.elide), c.clean) << c.text;
}

}  // namespace
}  // namespace vokt::eval
