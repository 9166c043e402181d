// The words of one Assess item as a terminal shows them: a table of each
// word with its score and a bar that draws it, its kind, its span in the
// audio and what was heard in its place. Unicode blocks draw the bar where
// the terminal takes UTF-8; otherwise plain ASCII, as the progress line.
#ifndef VOKT_EVAL_WORDS_TABLE_H
#define VOKT_EVAL_WORDS_TABLE_H

#include <iosfwd>
#include <string>
#include <vector>

#include <vokt/eval/item_record.h>

namespace vokt::eval {

enum class Glyphs { Unicode, Ascii };

// A score of 0 to 100 as a bar of 20 cells: with Unicode, full blocks and
// one eighth-block for the rest over light shade ("█████▌░░░…"); in ASCII,
// '#' for each whole 5 points over '.' ("[#####...............]"). A score
// outside 0 to 100, or not finite, draws as empty or full at its end.
std::string scoreBar(double score, Glyphs glyphs);

// The table: a heading, then one line a word, numbered from 1.
void writeWordsTable(std::ostream& out, const std::vector<WordRecord>& words, Glyphs glyphs);

}  // namespace vokt::eval

#endif
