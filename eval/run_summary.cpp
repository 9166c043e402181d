#include "run_summary.h"

#include "json_lines.h"

namespace vokt::eval {

struct RunSummary::State {
    Options options;
    std::uint64_t counts[kStatusCount] = {};
};

RunSummary::RunSummary(const Options& options) : state_(std::make_unique<State>()) { state_->options = options; }
RunSummary::~RunSummary() = default;

void RunSummary::add(const ItemRecord& record) { ++state_->counts[static_cast<std::size_t>(record.status)]; }

void RunSummary::addFile(std::istream& in, const std::function<void(std::uint64_t, const std::string&)>& onRejected) {
    readJsonLines(
        in, [this](ItemRecord&& record) { add(record); },
        [&](const RejectedLine& rejected) { onRejected(rejected.lineNumber, rejected.reason); });
}

bool RunSummary::empty() const {
    for (std::uint64_t count : state_->counts)
        if (count != 0) return false;
    return true;
}

void RunSummary::print(std::ostream& out) const {
    for (std::size_t s = 0; s < kStatusCount; ++s)
        out << statusName(static_cast<Status>(s)) << " " << state_->counts[s] << "\n";
}

bool RunSummary::writeReport(const std::string&, std::string& error) const {
    error = "not yet";
    return false;
}

std::vector<std::string> RunSummary::failedGates() const {
    std::vector<std::string> failed;
    const std::uint64_t notOk = state_->counts[1] + state_->counts[2] + state_->counts[3];
    if (state_->options.maxFailed && notOk > *state_->options.maxFailed) failed.push_back("--max-failed");
    return failed;
}

}  // namespace vokt::eval
