#include "run_summary.h"

#include <filesystem>
#include <fstream>

#include <vokt/eval/gates.h>
#include <vokt/eval/html_report.h>
#include <vokt/eval/json_lines.h>
#include <vokt/eval/summary.h>
#include <vokt/eval/summary_text.h>

namespace vokt::eval {

struct RunSummary::State {
    explicit State(const Options& o) : options(o), accumulator(SummaryOptions{o.by}) {}
    Options options;
    SummaryAccumulator accumulator;
    std::uint64_t records = 0;
};

RunSummary::RunSummary(const Options& options) : state_(std::make_unique<State>(options)) {}
RunSummary::~RunSummary() = default;

void RunSummary::add(const ItemRecord& record) {
    state_->accumulator.add(record);
    ++state_->records;
}

void RunSummary::addFile(std::istream& in, const std::function<void(std::uint64_t, const std::string&)>& onRejected) {
    readJsonLines(
        in, [this](ItemRecord&& record) { add(record); },
        [&](const RejectedLine& rejected) { onRejected(rejected.lineNumber, rejected.reason); });
}

bool RunSummary::empty() const { return state_->records == 0; }

void RunSummary::print(std::ostream& out) const { writeSummaryText(out, state_->accumulator.summary()); }

bool RunSummary::writeReport(const std::string& path, std::string& error) const {
    const Summary summary = state_->accumulator.summary();
    ReportOptions report;
    const Options& options = state_->options;
    if (options.merge) {
        std::string files;
        for (const std::string& input : options.inputs) files += (files.empty() ? "" : ", ") + input;
        report.about.push_back("Results files: " + files);
    } else {
        report.about.push_back("Manifest: " + options.inputs.front());
        report.about.push_back("Engine: " + options.progId);
        if (options.shard.count > 1)
            report.about.push_back("Shard " + std::to_string(options.shard.index) + " of " +
                                   std::to_string(options.shard.count));
    }
    report.gatesChecked = options.gates.any();
    report.gateFailures = evaluateGates(options.gates, summary);
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    if (out) writeHtmlReport(out, summary, report);
    out.flush();
    if (!out) {
        error = "the file cannot be written";
        return false;
    }
    return true;
}

std::vector<std::string> RunSummary::failedGates() const {
    std::vector<std::string> failed;
    for (const GateFailure& failure : evaluateGates(state_->options.gates, state_->accumulator.summary()))
        failed.push_back(failure.gate + ": " + failure.message);
    return failed;
}

}  // namespace vokt::eval
