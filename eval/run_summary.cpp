#include "run_summary.h"

#include "gates.h"
#include "json_lines.h"
#include "summary.h"
#include "summary_text.h"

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

bool RunSummary::writeReport(const std::string&, std::string& error) const {
    error = "the HTML report is not built into this vokt-eval";
    return false;
}

std::vector<std::string> RunSummary::failedGates() const {
    std::vector<std::string> failed;
    for (const GateFailure& failure : evaluateGates(state_->options.gates, state_->accumulator.summary()))
        failed.push_back(failure.gate + ": " + failure.message);
    return failed;
}

}  // namespace vokt::eval
