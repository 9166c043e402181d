// The summary printed at the end of a run (or of a merge): counts by status,
// Recog accuracy, Assess score percentiles, call times, and the slowest and
// unsuccessful items, as aligned plain text.
#ifndef VOKT_EVAL_SUMMARY_TEXT_H
#define VOKT_EVAL_SUMMARY_TEXT_H

#include <iosfwd>

#include <vokt/eval/summary.h>

namespace vokt::eval {

void writeSummaryText(std::ostream& out, const Summary& summary);

}  // namespace vokt::eval

#endif
