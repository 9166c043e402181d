/*
 * Lays out scored words as a text table, one row per word, with a twenty-cell bar beside each
 * score. Numbers and text are turned into cells first, and TextTable writes them out together
 * after the last row. One glyph choice governs both the bar and the dash in the time range.
 */
#include <vokt/eval/words_table.h>

#include <cmath>
#include <ostream>

#include <vokt/eval/number_text.h>

#include "text_table.h"

namespace vokt::eval {
namespace {

constexpr int kBarCells = 20;

// U+2588 FULL BLOCK, then U+258F to U+2589: one eighth to seven eighths.
constexpr const char* kEighths[] = {
    "", "\xE2\x96\x8F", "\xE2\x96\x8E", "\xE2\x96\x8D", "\xE2\x96\x8C", "\xE2\x96\x8B", "\xE2\x96\x8A", "\xE2\x96\x89"};
constexpr const char* kFull = "\xE2\x96\x88";
constexpr const char* kShade = "\xE2\x96\x91";  // U+2591 LIGHT SHADE

// NaN needs its own test: it fails both comparisons and would reach the integer conversions in
// scoreBar.
double clamped(double score) {
    if (std::isnan(score)) return 0;
    return score < 0 ? 0 : score > 100 ? 100 : score;
}

}  // namespace

std::string scoreBar(double score, Glyphs glyphs) {
    const double cells = clamped(score) / 100 * kBarCells;
    if (glyphs == Glyphs::Ascii) {
        // Rounds down, so a part-filled cell stays a dot: 87.5 is 17.5 cells and gets 17 marks.
        const int filled = static_cast<int>(std::floor(cells));
        return "[" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(kBarCells - filled), '.') + "]";
    }
    // To the nearest eighth, so that a score shown as 100.0 fills the bar.
    const int eighths = static_cast<int>(std::lround(cells * 8));
    // 87.5 gives 140 eighths: 17 full cells and a remainder of 4, the half block. The clamp keeps
    // eighths within 0 to 160, so the bar cannot outgrow its cells.
    const int full = eighths / 8;
    std::string bar;
    for (int i = 0; i < full; ++i) bar += kFull;
    int drawn = full;
    if (eighths % 8 != 0) {
        bar += kEighths[eighths % 8];
        ++drawn;
    }
    for (int i = drawn; i < kBarCells; ++i) bar += kShade;
    return bar;
}

void writeWordsTable(std::ostream& out, const std::vector<WordRecord>& words, Glyphs glyphs) {
    using Align = TextTable::Align;
    const bool unicode = glyphs == Glyphs::Unicode;
    // The Unicode heading is split after the dash because a hex escape takes in every hex digit
    // that follows, and the "e" of "end" is one.
    TextTable table({{"#", Align::Right},
                     {"word", Align::Left},
                     {"score", Align::Right},
                     {"", Align::Left},
                     {"kind", Align::Left},
                     {unicode ? "start\xE2\x80\x93"
                                "end (s)"
                              : "start-end (s)",
                      Align::Left},
                     {"heard", Align::Left}});
    for (std::size_t i = 0; i < words.size(); ++i) {
        const WordRecord& word = words[i];
        table.addRow({decimal(i + 1), cleanCell(word.word, 40), fixed(word.score, 1), scoreBar(word.score, glyphs),
                      wordKindName(word.kind),
                      fixed(word.start, 2) + (unicode ? "\xE2\x80\x93" : "-") + fixed(word.end, 2),
                      cleanCell(word.heard, 40)});
    }
    table.write(out);
}

}  // namespace vokt::eval
