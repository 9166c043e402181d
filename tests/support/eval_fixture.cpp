/*
 * Carries a run of the evaluator from manifest to results: rows become a tab-separated file with
 * small placeholder wave files, and the output is read back line by line, its fields cut out by
 * text search rather than by a JSON parser. A run and its workers are found through /proc, by the
 * log path in their environment. The checks on hanging runs need the engine scripted to hang
 * before the run starts.
 */
#include <vokt/test/eval_fixture.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace vokt::e2e {

// Takes the first match and wants the colon right after the quoted key: on
// {"line":3,"status":"ok"}, "line" gives 3 and "status" gives "ok" with its quotes.
std::string ResultLine::field(const std::string& key) const {
    const std::string start = "\"" + key + "\":";
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return {};
    std::size_t p = at + start.size();
    std::size_t end = p;
    if (p < text.size() && text[p] == '"') {
        // A backslash takes the next character along, so an escaped quote does not end the value.
        // If the closing quote is absent, end passes the end of the text and substr clamps it.
        for (end = p + 1; end < text.size() && text[end] != '"'; ++end)
            if (text[end] == '\\') ++end;
        ++end;
    } else {
        end = text.find_first_of(",}", p);
    }
    return text.substr(p, end - p);
}

void expectStatuses(const std::map<long, ResultLine>& byLine, const std::map<long, std::string>& expected) {
    // With equal sizes, finding every expected line below also proves that there is no other.
    ASSERT_EQ(byLine.size(), expected.size());
    for (const auto& [line, status] : expected) {
        ASSERT_EQ(byLine.count(line), 1u) << "line " << line << " is missing";
        EXPECT_EQ(byLine.at(line).status, status) << byLine.at(line).text;
    }
}

std::vector<int> processesLoggingTo(const std::string& log) {
    std::vector<int> found;
    const std::string entry = "SCRIPTED_ENGINE_LOG=" + log;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string environment = readFile(process.path().string() + "/environ");
        // The entries of environ are separated by NUL. Whole entries are compared, so a longer
        // path that begins with this one does not match.
        std::istringstream in(environment);
        for (std::string variable; std::getline(in, variable, '\0');)
            if (variable == entry) found.push_back(std::stoi(name));
    }
    return found;
}

void EvalTest::awaitHangingWorkers(RunningProcess& running, long calls, std::size_t workers) {
    const auto logged = [this] {
        const std::vector<std::string> log = engineLog();
        return std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.find("call ") == 0; });
    };
    // The parent has the engine's settings too.
    const std::size_t processes = workers + 1;
    // Two workers need three processes here. A run that ends early also ends the loop, and the
    // assertion below then fails; there is no other time limit.
    while (running.running() && (logged() < calls || processesLoggingTo(forTester(log_)).size() < processes))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(running.running());
}

void EvalTest::expectWorkersEndWithAKilledParent() {
    const std::string m = manifest({"Assess\thang-1.wav\ts\t\tslt", "Assess\thang-2.wav\ts\t\tslt"});
    script("HANG_ON", "hang");
    RunningProcess running(spec({"--out", "out.jsonl", "-j", "2", m}));
    ASSERT_NO_FATAL_FAILURE(awaitHangingWorkers(running, 2, 2));
    // SIGKILL cannot be caught, so the parent gets no chance to stop its workers itself.
    running.sendSignal(SIGKILL);
    running.wait();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!processesLoggingTo(forTester(log_)).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(processesLoggingTo(forTester(log_)).size(), 0u) << "a worker lives on without its parent";
}

void EvalTest::SetUp() {
    TesterTest::SetUp();
    const char* eval = std::getenv("VOKT_E2E_EVAL");
    tester_ = eval != nullptr && *eval != '\0' ? eval : VOKT_E2E_DEFAULT_EVAL;
    if (onWine()) tester_ = std::filesystem::absolute(tester_).string();
    // Derived last, because it must follow the evaluator's final path, made absolute under Wine.
    program_ = forTester(tester_);
}

void EvalTest::scriptMishaps(const std::string& failDescription) {
    script("SCORE", "87.5");
    script("SENTENCE_FROM_WAVE", "1");
    script("CRASH_ON", "crash");
    script("HANG_ON", "hang");
    script("FAIL_ON", "fail");
    script("FAIL_HRESULT", "0x80070005");
    script("FAIL_DESCRIPTION", failDescription);
}

std::string EvalTest::manifest(const std::vector<std::string>& rows, const std::string& name) {
    std::string text = "operation\taudio\ttext\texpected\tvoice\n";
    for (const std::string& row : rows) {
        text += row + "\n";
        const std::size_t tab = row.find('\t');
        if (tab == std::string::npos || row[0] == '#') continue;
        // In "Assess\thang-1.wav\ts" the tabs are at 6 and 17, so 10 characters from index 7 are
        // the name. Without a second tab the rest of the row is taken.
        const std::string audio = row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1);
        if (audio.compare(0, 7, "missing") != 0 && !audio.empty()) file(audio, "RIFF");
    }
    return file(name, text);
}

std::vector<ResultLine> EvalTest::results(const std::string& name) const {
    std::vector<ResultLine> lines;
    std::istringstream in(readFile(hostPath(name)));
    for (std::string text; std::getline(in, text);) {
        ResultLine line;
        line.text = text;
        const std::string number = line.field("line");
        // A line without a number gets -1, so two such lines count as a duplicate in
        // resultsByLine.
        line.line = number.empty() ? -1 : std::atol(number.c_str());
        line.status = line.field("status");
        if (line.status.size() >= 2) line.status = line.status.substr(1, line.status.size() - 2);
        lines.push_back(line);
    }
    return lines;
}

std::map<long, ResultLine> EvalTest::resultsByLine(const std::string& name) const {
    std::map<long, ResultLine> byLine;
    for (const ResultLine& line : results(name)) {
        // Not an ASSERT, which cannot be used in a function that returns a value; the later
        // duplicate replaces the earlier.
        EXPECT_EQ(byLine.count(line.line), 0u) << "line " << line.line << " is in the results twice";
        byLine[line.line] = line;
    }
    return byLine;
}

}  // namespace vokt::e2e
