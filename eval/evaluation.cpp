#include "evaluation.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <vokt/eval/json_lines.h>
#include <vokt/eval/number_text.h>

#include "console_signals.h"
#include "eval_error.h"
#include "item_identity.h"
#include "manifest.h"
#include "manifest_check.h"
#include "options.h"
#include "progress.h"
#include "results_file.h"
#include "run_summary.h"
#include "words_command.h"
#include "worker_pool.h"

// The build gives the version, which --version prints.
#ifndef VOKT_EVAL_VERSION
#define VOKT_EVAL_VERSION "unknown"
#endif

namespace vokt::eval {
namespace {

constexpr char kName[] = "vokt-eval";

std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// The items of the manifest this run is to make, in order.
class ManifestSource final : public ItemSource {
public:
    ManifestSource(const std::string& path, const Shard& shard, const decltype(EarlierResults::lines)& done)
        : in_(openManifestFile(path)), reader_(*in_, path), folder_(folderOf(path)), shard_(shard), done_(done) {}

    bool next(ManifestItem& item, std::string& audioPath, std::string& text) override {
        while (reader_.next(item)) {
            // Passes over items of other shards and items that already have a result; false is
            // returned only when the reader has no more.
            if (!shard_.holds(item.ordinal) || done_.count(item.line) != 0) continue;
            audioPath = resolveManifestPath(folder_, item.audio);
            // For Recog the text names the candidate list file, so it is resolved against the
            // manifest's folder like the audio path. Otherwise it is the sentence itself and
            // passes unchanged.
            text = item.operation == Operation::Recog ? resolveManifestPath(folder_, item.text) : item.text;
            return true;
        }
        return false;
    }

private:
    std::unique_ptr<std::ifstream> in_;
    ManifestReader reader_;
    std::string folder_;
    Shard shard_;
    const decltype(EarlierResults::lines)& done_;
};

// The report is written at the end, so a path that cannot take it is found
// before anything runs, like the results file's.
void checkReportPath(const Options& options) {
    if (!options.report.empty()) checkWritable(options.report, "report");
}

// What the run may do with its results file: replace it (--force), go on
// with it (--resume), or write it only while it holds no results.
ResultsFile::Use resultsUse(const Options& options) {
    if (options.force) return ResultsFile::Use::Replace;
    return options.resume ? ResultsFile::Use::Resume : ResultsFile::Use::New;
}

// Prints the summary and writes the report.
void sumUp(const RunSummary& summary, const Options& options, EvalStreams& streams) {
    summary.print(streams.out);
    if (!options.report.empty()) summary.writeReport(options.report);
}

// A run that stops early with `status` still sums up what it made; a report
// that cannot be written then is said, and the run ends with `status` all
// the same.
int endEarly(int status, const RunSummary& summary, const Options& options, EvalStreams& streams) {
    try {
        sumUp(summary, options, streams);
    } catch (const EvalError& error) {
        throw EvalError(status, error.what());
    }
    return status;
}

int finish(const RunSummary& summary, const Options& options, EvalStreams& streams) {
    sumUp(summary, options, streams);
    std::vector<std::string> failedGates = summary.failedGates();
    for (const std::string& gate : failedGates) streams.err << kName << ": gate failed: " << gate << "\n";
    return failedGates.empty() ? kExitDone : kExitGateFailed;
}

// Runs the `toRun` items left, each written to the results file and added to
// the summary as it finishes. The results file is opened once the engine is
// up, so that a run that cannot start leaves it as it was; with nothing to
// run, no engine is started and it is opened at once.
PoolResult runItems(const Options& options, const std::string& executable, std::uint64_t toRun, ResultsFile& results,
                    RunSummary& summary, EvalStreams& streams) {
    if (toRun == 0) {
        results.open();
        return PoolResult{};
    }
    unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::uint64_t>(jobs, toRun));
    PoolSettings settings;
    settings.executable = executable;
    settings.progId = options.progId;
    settings.jobs = jobs;
    settings.timeout = std::chrono::duration<double>(options.timeout);

    ProgressDisplay progress(streams.err, streams.progress, toRun);
    // A write that fails stops the pool as an interruption does, and is
    // raised once the progress line is finished and cleared.
    std::exception_ptr writeFailure;
    PoolCallbacks callbacks;
    callbacks.ready = [&results] { results.open(); };
    callbacks.finished = [&](const ItemRecord& record) {
        if (!writeFailure) {
            try {
                results.write(record);
            } catch (const EvalError&) {
                writeFailure = std::current_exception();
            }
        }
        summary.add(record);
        progress.finished(record.status != Status::Ok);
    };
    callbacks.tick = [&] { progress.draw(); };
    callbacks.interrupted = [&] { return writeFailure != nullptr || interruptRequested(); };
    callbacks.engineReady = [&](const std::string& module, const ModelDescription& model,
                                const WordScoresOffer& words) {
        summary.setEngineModule(module);
        summary.setEngineModel(model);
        summary.setEngineWords(words);
    };

    ManifestSource source(options.inputs.front(), options.shard, results.earlier().lines);
    catchInterrupts();
    const PoolResult result = runPool(settings, source, callbacks);
    progress.draw(true);
    progress.clear();
    if (writeFailure) std::rethrow_exception(writeFailure);
    return result;
}

int runManifest(const Options& options, const std::string& executable, EvalStreams& streams, const RunFacts& facts) {
    checkReportPath(options);
    RunSummary summary(options, facts);
    ResultsFile results(options.out, resultsUse(options));
    results.readEarlier([&summary](const ItemRecord& record) { summary.add(record); },
                        [&](std::uint64_t lineNumber, const std::string& reason) {
                            streams.err << kName << ": " << options.out << ":" << decimal(lineNumber)
                                        << ": skipped: " << reason << "\n";
                        });
    const std::uint64_t toRun = checkManifest(options.inputs.front(), options.shard, results);
    results.check();

    const PoolResult result = runItems(options, executable, toRun, results, summary, streams);
    switch (result.end) {
        case PoolEnd::Finished:
            break;
        case PoolEnd::EngineUnavailable:
            if (summary.empty()) throw EvalError(kExitCannotRun, result.reason);
            streams.err << kName << ": " << result.reason << "\n";
            return endEarly(kExitCannotRun, summary, options, streams);
        case PoolEnd::Interrupted:
            streams.err << kName << ": interrupted; the items that finished are kept"
                        << (options.out.empty() ? "" : " in " + options.out) << "\n";
            summary.setInterrupted(results.earlier().records + toRun);
            return endEarly(kExitInterrupted, summary, options, streams);
    }
    return finish(summary, options, streams);
}

int mergeResults(const Options& options, EvalStreams& streams, const RunFacts& facts) {
    checkReportPath(options);
    RunSummary summary(options, facts);
    RepeatFinder repeats;
    for (std::size_t file = 0; file < options.inputs.size(); ++file) {
        const std::string& path = options.inputs[file];
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        if (!in) throw EvalError(kExitCannotRun, "cannot open the results file \"" + path + "\"");
        // A result read before, byte for byte (the same file given twice, or
        // a file made of others), is that one result and counted once.
        std::uint64_t copies = 0;
        std::size_t copiedFrom = file;
        readNumberedJsonLines(
            in,
            [&](ItemRecord&& record, std::uint64_t lineNumber) {
                FirstSeen first{};
                switch (repeats.add(record, file, lineNumber, first)) {
                    case RepeatFinder::Verdict::New:
                        summary.add(record);
                        break;
                    case RepeatFinder::Verdict::SameResult:
                        ++copies;
                        copiedFrom = std::min(copiedFrom, first.file);
                        break;
                    case RepeatFinder::Verdict::Conflict:
                        throw EvalError(kExitCannotRun, path + ":" + decimal(lineNumber) + ": " + describeItem(record) +
                                                            " was found before, at " + options.inputs[first.file] +
                                                            ":" + decimal(first.lineNumber) +
                                                            ", with another result; give each item's results once");
                }
            },
            [&](const RejectedLine& rejected) {
                streams.err << kName << ": " << path << ":" << decimal(rejected.lineNumber)
                            << ": skipped: " << rejected.reason << "\n";
            });
        if (in.bad()) throw EvalError(kExitCannotRun, "cannot read the results file \"" + path + "\"");
        if (copies > 0)
            streams.err << kName << ": note: " << path << ": " << decimal(copies)
                        << (copies == 1 ? " result is" : " results are") << " the same as read before (from "
                        << options.inputs[copiedFrom] << "), and counted once\n";
    }
    return finish(summary, options, streams);
}

}  // namespace

int runEvaluation(const std::vector<std::string>& arguments, const std::string& program, const std::string& executable,
                  EvalStreams streams) {
    RunFacts facts;
    facts.commandLine.push_back(program);
    facts.commandLine.insert(facts.commandLine.end(), arguments.begin(), arguments.end());
    try {
        const Options options = parseOptions(arguments);
        if (options.help) {
            streams.out << usageText(program);
            return kExitDone;
        }
        if (options.version) {
            streams.out << kName << " " << VOKT_EVAL_VERSION << "\n";
            return kExitDone;
        }
        if (options.words)
            return showWords(options, streams.out, streams.err,
                             streams.unicode && !options.ascii ? Glyphs::Unicode : Glyphs::Ascii);
        return options.merge ? mergeResults(options, streams, facts) : runManifest(options, executable, streams, facts);
    } catch (const UsageError& error) {
        streams.err << kName << ": " << error.what() << "\n" << usageText(program);
        return kExitCannotRun;
    } catch (const EvalError& error) {
        streams.err << kName << ": " << error.what() << "\n";
        return error.exitStatus();
    } catch (const std::exception& e) {
        streams.err << kName << ": internal error: " << e.what() << "\n";
        return kExitInternal;
    }
}

}  // namespace vokt::eval
