// Runs the built vokt-eval, like the tester, against the scripted engine:
// a work directory per test, a manifest and its wave files made in it, and
// the results file read back line by line.
//
//   VOKT_E2E_EVAL   the vokt-eval executable (default: the build's own)
#ifndef VOKT_TESTS_E2E_EVAL_FIXTURE_H
#define VOKT_TESTS_E2E_EVAL_FIXTURE_H

#include <map>
#include <string>
#include <vector>

#include <vokt/test/report_fact.h>
#include <vokt/test/tester_fixture.h>

namespace vokt::e2e {

// One line of a results file, with the few fields the tests look at.
struct ResultLine {
    std::string text;  // the whole line
    long line = -1;
    std::string status;
    // The value of "key" as it is written (a string with its quotes), or
    // empty when the key is not there.
    std::string field(const std::string& key) const;
};

// Expects each of these manifest lines in the results once, with its status,
// and no other line; fatal on a missing line, so wrap it in
// ASSERT_NO_FATAL_FAILURE.
void expectStatuses(const std::map<long, ResultLine>& byLine, const std::map<long, std::string>& expected);

using test::reportFact;

// The processes of this machine whose environment names this log file: a
// run and its workers.
std::vector<int> processesLoggingTo(const std::string& log);

class EvalTest : public TesterTest {
protected:
    void SetUp() override;

    // Writes manifest.tsv from its rows (tab-separated, without the header
    // "operation audio text expected voice") and an empty wave file for each
    // audio name that does not start with "missing". Returns its name.
    std::string manifest(const std::vector<std::string>& rows, const std::string& name = "manifest.tsv");
    // The lines of a results file in the work directory.
    std::vector<ResultLine> results(const std::string& name = "out.jsonl") const;
    // The results by manifest line; fails the test when a line shows twice.
    std::map<long, ResultLine> resultsByLine(const std::string& name = "out.jsonl") const;

    // Scripts an engine that scores 87.5, recognises the sentence its wave
    // file names, and crashes, hangs or fails (0x80070005 with
    // `failDescription`) on the items whose audio names say "crash", "hang"
    // or "fail".
    void scriptMishaps(const std::string& failDescription);

    // Waits while `running` lives until the engine has logged `calls` calls
    // and `workers` workers are alive: with an engine scripted to hang, until
    // the workers hang in their calls.
    void awaitHangingWorkers(RunningProcess& running, long calls, std::size_t workers);

    // Starts a run of two items that hang, kills it outright once both
    // workers are in their calls, and expects the workers to go with it.
    void expectWorkersEndWithAKilledParent();
};

}  // namespace vokt::e2e

#endif
