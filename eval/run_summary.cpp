#include "run_summary.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include <vokt/eval/gates.h>
#include <vokt/eval/html_report.h>
#include <vokt/eval/json_lines.h>
#include <vokt/eval/number_text.h>
#include <vokt/eval/summary.h>
#include <vokt/eval/summary_text.h>

#include "eval_error.h"
#include "evaluation.h"
#include "words_fact.h"

namespace vokt::eval {

#ifndef VOKT_EVAL_VERSION
#define VOKT_EVAL_VERSION "unknown"
#endif

namespace {

SummaryOptions summaryOptions(const Options& options) {
    SummaryOptions summary;
    summary.groupBy = options.by;
    // Only the report lists every item; without one a run of any length
    // keeps no record whole.
    summary.keepItems = !options.report.empty();
    return summary;
}

std::string utcText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &seconds);
#else
    gmtime_r(&seconds, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

#ifdef _WIN32
// An argument as a Windows program's command line parser reads it back:
// bare without blanks or quotes, else in double quotes, with a quote and
// the backslashes before one escaped.
std::string commandWord(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}
#else
// An argument as a POSIX shell reads it back: bare when it holds nothing
// the shell would take apart, else in single quotes.
std::string commandWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789_./=:,+-@%") == std::string::npos;
    if (plain) return word;
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
#endif

// A worker's answer as the facts show it.
std::string modelText(const ModelDescription& model) {
    switch (model.answer) {
        case ModelAnswer::NotOffered:
            return "not described by the engine";
        case ModelAnswer::Described:
            return model.text;
        case ModelAnswer::Failed:
            break;
    }
    return "not known: " + model.text;
}

// A path as given, and in full when that differs.
std::string pathText(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), error).lexically_normal();
    if (error || full.string() == path) return path;
    return path + " (" + full.string() + ")";
}

}  // namespace

struct RunSummary::State {
    State(const Options& o, RunFacts f) : options(o), facts(std::move(f)), accumulator(summaryOptions(o)) {}
    Options options;
    RunFacts facts;
    SummaryAccumulator accumulator;
    std::uint64_t records = 0;
    std::optional<Interruption> interrupted;
    bool engineReady = false;
    // The modules the workers named, each once, in the order first named.
    std::vector<std::string> engineModules;
    // The workers' answers about the model, the same way.
    std::vector<std::string> engineModels;
    // The workers' answers about word scores, and the words the records carry.
    WordsFact words;

    std::string modelFact() const {
        if (engineModels.empty()) return "not loaded: this run made no engine call";
        std::string fact = engineModels.front();
        if (engineModels.size() == 1) return fact;
        // A worker that started after the model changed (fetched anew, or
        // another registered) loads another, and its results are another
        // model's: the report must not hide it.
        fact += " (the first worker's; the workers disagree, others said: ";
        for (std::size_t i = 1; i < engineModels.size(); ++i) fact += (i > 1 ? "; " : "") + engineModels[i];
        return fact + ")";
    }
};

RunSummary::RunSummary(const Options& options, RunFacts facts)
    : state_(std::make_unique<State>(options, std::move(facts))) {}
RunSummary::~RunSummary() = default;

void RunSummary::add(const ItemRecord& record) {
    state_->accumulator.add(record);
    state_->words.add(record);
    ++state_->records;
}

bool RunSummary::empty() const { return state_->records == 0; }

void RunSummary::setEngineModule(const std::string& path) {
    // Workers normally all load the same module, but one started after the
    // registration changed loads another, and the report must say so.
    state_->engineReady = true;
    auto& modules = state_->engineModules;
    if (std::find(modules.begin(), modules.end(), path) == modules.end()) modules.push_back(path);
}

void RunSummary::setEngineModel(const ModelDescription& model) {
    auto& models = state_->engineModels;
    std::string text = modelText(model);
    if (std::find(models.begin(), models.end(), text) == models.end()) models.push_back(std::move(text));
}

void RunSummary::setEngineWords(const WordScoresOffer& words) { state_->words.setEngineWords(words); }

void RunSummary::setInterrupted(std::uint64_t itemsInRun) {
    state_->interrupted = Interruption{state_->records, itemsInRun};
}

void RunSummary::print(std::ostream& out) const {
    if (!state_->options.merge) out << "Model: " << state_->modelFact() << "\n";
    out << "Words: " << state_->words.text() << "\n\n";
    writeSummaryText(out, state_->accumulator.summary(false), state_->interrupted);
}

void RunSummary::writeReport(const std::string& path) const {
    const Summary summary = state_->accumulator.summary();
    ReportOptions report;
    const Options& options = state_->options;
    auto& facts = report.facts;
    facts.push_back({options.merge ? "Merged" : "Date", utcText(state_->facts.started)});
    facts.push_back({"vokt-eval", VOKT_EVAL_VERSION});
    if (options.merge) {
        std::string files;
        for (const std::string& input : options.inputs) files += (files.empty() ? "" : ", ") + input;
        facts.push_back({"Results files", files});
        // A results file holds items only: the engine and the command of
        // the runs that made it are in those runs' own reports.
        facts.push_back({"Engine", "not recorded in results files"});
        facts.push_back({"Words", state_->words.text()});
    } else {
        facts.push_back({"Engine", options.progId});
        std::string module;
        if (!state_->engineReady) module = "not loaded: this run made no engine call";
        for (const std::string& path : state_->engineModules) {
            if (!module.empty()) module += "; ";
            module += path.empty() ? "not known: the loader could not tell" : path;
        }
        facts.push_back({"Engine module", module});
        facts.push_back({"Model", state_->modelFact()});
        facts.push_back({"Words", state_->words.text()});
        facts.push_back({"Manifest", pathText(options.inputs.front())});
        if (options.shard.count > 1)
            facts.push_back({"Shard", decimal(options.shard.index) + " of " + decimal(options.shard.count)});
        if (!options.out.empty())
            facts.push_back({"Results file", pathText(options.out) + (options.resume ? ", resumed" : "")});
    }
    if (!state_->facts.commandLine.empty()) {
        std::string line;
        for (const std::string& word : state_->facts.commandLine) line += (line.empty() ? "" : " ") + commandWord(word);
        facts.push_back({"Command line", line});
    }
    report.interrupted = state_->interrupted;
    report.gatesChecked = options.gates.any();
    report.gateFailures = evaluateGates(options.gates, summary);
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    if (out) writeHtmlReport(out, summary, report);
    out.flush();
    if (!out) throw EvalError(kExitInternal, "cannot write the report \"" + path + "\": the file cannot be written");
}

std::vector<std::string> RunSummary::failedGates() const {
    std::vector<std::string> failed;
    for (const GateFailure& failure : evaluateGates(state_->options.gates, state_->accumulator.summary(false)))
        failed.push_back(failure.gate + ": " + failure.message);
    return failed;
}

}  // namespace vokt::eval
