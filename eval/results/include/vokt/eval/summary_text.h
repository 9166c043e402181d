// The summary printed at the end of a run (or of a merge): counts by status,
// Recog accuracy, Assess score percentiles, call times, and the slowest and
// unsuccessful items, as aligned plain text.
#ifndef VOKT_EVAL_SUMMARY_TEXT_H
#define VOKT_EVAL_SUMMARY_TEXT_H

#include <iosfwd>
#include <optional>

#include <vokt/eval/summary.h>

namespace vokt::eval {

// With `interrupted`, the summary opens by saying so.
void writeSummaryText(std::ostream& out, const Summary& summary,
                      const std::optional<Interruption>& interrupted = std::nullopt);

}  // namespace vokt::eval

#endif
