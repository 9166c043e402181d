// vokt-eval words RESULTS LINE: the words of the result for one manifest
// line, as a results file holds them, in a table for the terminal. A file
// that holds the line more than once (shards or runs put together) has each
// result shown, in the order of the file.
#ifndef VOKT_EVAL_WORDS_COMMAND_H
#define VOKT_EVAL_WORDS_COMMAND_H

#include <ostream>

#include <vokt/eval/words_table.h>

#include "options.h"

namespace vokt::eval {

// Shows the words of options.wordsLine from the results file
// options.inputs[0]; returns the exit status (EvalExit): done when a result
// had words to show, else why not for the first result found. Raises an
// EvalError when the file cannot be read or holds no result for the line.
int showWords(const Options& options, std::ostream& out, std::ostream& err, Glyphs glyphs);

}  // namespace vokt::eval

#endif
