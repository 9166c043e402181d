/*
 * Pins the exact text of the score bar and of the words table in both glyph sets. The bar is
 * compared with spelled-out expectations first; the table test then compares whole lines, so
 * padding, number formats and column order count too.
 */
#include <vokt/eval/words_table.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace vokt::eval {
namespace {

TEST(ScoreBar, DrawsTheScoreInTwentyCells) {
    const std::string full = "\xE2\x96\x88";
    const std::string shade = "\xE2\x96\x91";
    // Each glyph is three bytes long, so the fill constructor of std::string, which repeats a
    // single char, cannot build these bars.
    const auto times = [](int n, const std::string& s) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Each score goes to both glyph sets because they round differently: 4.99 is 0.998 cells,
    // which rounds to eight eighths and a full block, but rounds down to no mark in ASCII.
    const struct {
        double score;
        std::string unicode;
        std::string ascii;
    } cases[] = {
        {0, times(20, shade), "[....................]"},
        {100, times(20, full), "[####################]"},
        {50, times(10, full) + times(10, shade), "[##########..........]"},
        // 87.5 is 17.5 cells: half a block after the seventeenth.
        {87.5, times(17, full) + "\xE2\x96\x8C" + times(2, shade), "[#################...]"},
        // 0.625 is an eighth of a cell.
        {0.625, "\xE2\x96\x8F" + times(19, shade), "[....................]"},
        // To the nearest eighth: 4.3 is 0.86 cells, seven eighths; 4.99 (shown
        // as 5.0) a whole cell, and 99.97 (shown as 100.0) the whole bar.
        {4.3, "\xE2\x96\x89" + times(19, shade), "[....................]"},
        {4.99, full + times(19, shade), "[....................]"},
        {99.97, times(20, full), "[###################.]"},
        {-3, times(20, shade), "[....................]"},
        {140, times(20, full), "[####################]"},
        {std::nan(""), times(20, shade), "[....................]"},
        {std::numeric_limits<double>::infinity(), times(20, full), "[####################]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scoreBar(c.score, Glyphs::Unicode), c.unicode) << c.score;
        EXPECT_EQ(scoreBar(c.score, Glyphs::Ascii), c.ascii) << c.score;
    }
}

TEST(WordsTable, ListsEachWordOnALineOfItsOwn) {
    // The tab in the third word must come out as a backslash and a "t", or it would upset the
    // columns. Its equal start and end still print as a range, and the empty heard cells must
    // leave no blanks at the line's end.
    const std::vector<WordRecord> words = {{"Hello", 87.5, 0.12, 0.48, WordKind::Good, ""},
                                           {"world", 20, 0.5, 0.9, WordKind::Mispronounced, "ward"},
                                           {"tab\there", 0, 0.9, 0.9, WordKind::Missing, ""}};
    std::ostringstream ascii;
    writeWordsTable(ascii, words, Glyphs::Ascii);
    EXPECT_EQ(ascii.str(), "  #  word       score                          kind           start-end (s)  heard\n"
                           "  1  Hello       87.5  [#################...]  good           0.12-0.48\n"
                           "  2  world       20.0  [####................]  mispronounced  0.50-0.90      ward\n"
                           "  3  tab\\there    0.0  [....................]  missing        0.90-0.90\n");
    std::ostringstream unicode;
    writeWordsTable(unicode, words, Glyphs::Unicode);
    std::istringstream lines(unicode.str());
    std::string heading, first;
    std::getline(lines, heading);
    std::getline(lines, first);
    // The bar column is measured in characters, not bytes: this bar takes 60 bytes but 20 columns.
    // The ASCII bar is 22 wide with its brackets, so "kind" starts two columns further left here.
    EXPECT_EQ(heading, "  #  word       score                        kind           start\xE2\x80\x93"
                       "end (s)  heard");
    EXPECT_EQ(first, "  1  Hello       87.5  " + scoreBar(87.5, Glyphs::Unicode) +
                         "  good           0.12\xE2\x80\x93"
                         "0.48");
}

}  // namespace
}  // namespace vokt::eval
