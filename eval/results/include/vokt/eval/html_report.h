// The HTML report of a run: one self-contained page (inline CSS, charts as
// inline SVG, no script, nothing fetched) with the summary's tables, the
// score distributions by label and by tag, Recog accuracy by tag with the
// misrecognised items, the call times, and the slowest and unsuccessful
// items. It reads well on screen and prints well.
#ifndef VOKT_EVAL_HTML_REPORT_H
#define VOKT_EVAL_HTML_REPORT_H

#include <iosfwd>
#include <string>
#include <vector>

#include <vokt/eval/gates.h>
#include <vokt/eval/summary.h>

namespace vokt::eval {

struct ReportOptions {
    std::string title = "vokt-eval report";
    // Lines shown under the title: the manifest or results files, the engine.
    std::vector<std::string> about;
    // The gates checked and those that failed; nothing is said about gates
    // when none were set.
    bool gatesChecked = false;
    std::vector<GateFailure> gateFailures;
};

void writeHtmlReport(std::ostream& out, const Summary& summary, const ReportOptions& options = {});

}  // namespace vokt::eval

#endif
