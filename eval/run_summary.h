// What the running side hands the results side: every record of the run
// (those of an earlier run it goes on with included), and at the end the
// summary, the report and the gates.
#ifndef VOKT_EVAL_RUN_SUMMARY_H
#define VOKT_EVAL_RUN_SUMMARY_H

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <vokt/eval/item_record.h>
#include "options.h"

namespace vokt::eval {

class RunSummary {
public:
    explicit RunSummary(const Options& options);
    ~RunSummary();
    RunSummary(const RunSummary&) = delete;
    RunSummary& operator=(const RunSummary&) = delete;

    void add(const ItemRecord& record);
    // Every record of a results file; each line that is no record goes to
    // `onRejected`.
    void addFile(std::istream& in, const std::function<void(std::uint64_t, const std::string&)>& onRejected);
    bool empty() const;

    void print(std::ostream& out) const;
    bool writeReport(const std::string& path, std::string& error) const;
    // One line for each gate that failed.
    std::vector<std::string> failedGates() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vokt::eval

#endif
