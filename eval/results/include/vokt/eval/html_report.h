// The HTML report of a run: one self-contained page (inline CSS, charts as
// inline SVG, no script, nothing fetched) with the summary's tables, the
// score distributions by label and by tag, Recog accuracy by tag with the
// misrecognised items, the call times, the slowest and unsuccessful items,
// the words scored low most often, and, when the summary kept them, every
// item with each word of an Assess text marked by its score. It reads well on screen and
// prints well.
#ifndef VOKT_EVAL_HTML_REPORT_H
#define VOKT_EVAL_HTML_REPORT_H

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <vokt/eval/gates.h>
#include <vokt/eval/summary.h>

namespace vokt::eval {

// A fact about the run shown at the head of the report, e.g. {"Engine",
// "VOKT_COM.VOKT"}.
struct ReportFact {
    std::string name;
    std::string value;
};

// Above this many items the table of every item starts folded away.
constexpr std::size_t kItemsShownOpen = 50;

struct ReportOptions {
    std::string title = "vokt-eval report";
    // The run's facts, in this order, shown under the title.
    std::vector<ReportFact> facts;
    // Set for a run that was interrupted: the facts and the cards say so,
    // and that every figure is of the items that finished.
    std::optional<Interruption> interrupted;
    // Further lines shown under the facts.
    std::vector<std::string> about;
    // The gates checked and those that failed; nothing is said about gates
    // when none were set.
    bool gatesChecked = false;
    std::vector<GateFailure> gateFailures;
};

void writeHtmlReport(std::ostream& out, const Summary& summary, const ReportOptions& options = {});

}  // namespace vokt::eval

#endif
