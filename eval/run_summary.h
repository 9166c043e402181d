// What the running side hands the results side: every record of the run
// (those of an earlier run it goes on with included), the facts of the run,
// and at the end the summary, the report and the gates.
#ifndef VOKT_EVAL_RUN_SUMMARY_H
#define VOKT_EVAL_RUN_SUMMARY_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <vokt/eval/item_record.h>

#include "options.h"
#include "protocol.h"

namespace vokt::eval {

// What the report says of the invocation beyond its options.
struct RunFacts {
    std::chrono::system_clock::time_point started = std::chrono::system_clock::now();
    // The program and its arguments, as given.
    std::vector<std::string> commandLine;
};

class RunSummary {
public:
    explicit RunSummary(const Options& options, RunFacts facts = {});
    ~RunSummary();
    RunSummary(const RunSummary&) = delete;
    RunSummary& operator=(const RunSummary&) = delete;

    void add(const ItemRecord& record);
    bool empty() const;
    // The module that served the engine, as a worker that has it found it
    // (empty: it could not tell); called for each such worker. Results files
    // do not record it, so only a run knows.
    void setEngineModule(const std::string& path);
    // What the engine said of its model, as a worker that has it asked it;
    // called for each such worker. The run's "Model" is the first worker's
    // answer, and says so when another worker answered otherwise.
    void setEngineModel(const ModelDescription& model);
    // Whether the engine gives word scores, as a worker that has it found
    // out; called for each such worker, like setEngineModel.
    void setEngineWords(const WordScoresOffer& words);
    // The run was interrupted, with `itemsInRun` items to make in all (those
    // of the results it went on with included): the summary and the report
    // say after how many of them, the records added so far.
    void setInterrupted(std::uint64_t itemsInRun);

    // The model (a run's, not a merge's) and the words, then the summary.
    void print(std::ostream& out) const;
    // Writes the HTML report to `path`; raises an EvalError when it cannot.
    void writeReport(const std::string& path) const;
    // One line for each gate that failed.
    std::vector<std::string> failedGates() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vokt::eval

#endif
