// Writes the report of a fixed corpus-sized run to the file named on the
// command line, for the test that renders it in a browser: three labels,
// every Assess item that succeeded with its word scores, and the run
// interrupted before its last items.
#include <fstream>
#include <iostream>

#include <vokt/eval/html_report.h>

#include "results_fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: html_report_sample FILE.html\n";
        return 2;
    }
    vokt::eval::SummaryOptions summaryOptions;
    summaryOptions.keepItems = true;
    vokt::eval::SummaryAccumulator accumulator(summaryOptions);
    for (const auto& record : vokt::eval::test::largerRunWithWords(600)) accumulator.add(record);
    vokt::eval::ReportOptions options;
    options.title = "vokt-eval report: sample corpus";
    options.interrupted = vokt::eval::Interruption{600, 720};
    options.facts = {{"Date", "2026-12-18 23:40:00 UTC"},
                     {"vokt-eval", "1.0.0"},
                     {"Engine", "VOKT_COM.VOKT"},
                     {"Engine module", "/usr/lib/x86_64-linux-gnu/vokt/engines/reference_engine.so"},
                     {"Manifest", "corpus/manifest.tsv (/srv/corpus/manifest.tsv)"},
                     {"Command line", "vokt-eval --out sample.jsonl --report sample.html corpus/manifest.tsv"}};
    const vokt::eval::Summary summary = accumulator.summary();
    vokt::eval::Gates gates;
    gates.minAccuracy = 0.98;
    gates.maxFailed = 20;
    options.gatesChecked = true;
    options.gateFailures = vokt::eval::evaluateGates(gates, summary);
    std::ofstream out(argv[1], std::ios::binary);
    vokt::eval::writeHtmlReport(out, summary, options);
    out.close();
    if (!out) {
        std::cerr << "html_report_sample: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
