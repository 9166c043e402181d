#include "evaluation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <vokt/eval/json_lines.h>
#include <vokt/eval/number_text.h>

#include "console_signals.h"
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

// A failure that ends the invocation with a message and a status.
struct Stop {
    int status;
    std::string message;
};

std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// The items of the manifest this run is to make, in order.
class ManifestSource final : public ItemSource {
public:
    ManifestSource(const std::string& path, const Shard& shard, const decltype(EarlierResults::lines)& done)
        : in_(openManifestFile(path)), reader_(*in_, path), folder_(folderOf(path)), shard_(shard), done_(done) {}

    bool next(ManifestItem& item, std::string& audioPath, std::string& text) override {
        while (reader_.next(item)) {
            if (!shard_.holds(item.ordinal) || done_.count(item.line) != 0) continue;
            audioPath = resolveManifestPath(folder_, item.audio);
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
    std::string error;
    if (!options.report.empty() && !canWrite(options.report, error))
        throw Stop{kExitCannotRun, "cannot write the report \"" + options.report + "\": " + error};
}

// A results file is changed only by a run that has its engine, and a file
// with results in it only when the run was told what to do with them.
void checkResultsPath(const Options& options) {
    if (options.out.empty()) return;
    if (!options.resume && !options.force && holdsResults(options.out))
        throw Stop{kExitCannotRun, "the results file \"" + options.out +
                                       "\" already holds results; give --resume to go on with them, or --force "
                                       "to replace them"};
    std::string error;
    if (!canWrite(options.out, error))
        throw Stop{kExitCannotRun, "cannot write the results file \"" + options.out + "\": " + error};
}

// Prints the summary and writes the report; false when the report could not
// be written.
bool sumUp(RunSummary& summary, const Options& options, EvalStreams& streams) {
    summary.print(streams.out);
    std::string error;
    if (!options.report.empty() && !summary.writeReport(options.report, error)) {
        streams.err << kName << ": cannot write the report \"" << options.report << "\": " << error << "\n";
        return false;
    }
    return true;
}

int finish(RunSummary& summary, const Options& options, EvalStreams& streams) {
    if (!sumUp(summary, options, streams)) return kExitInternal;
    std::vector<std::string> failedGates = summary.failedGates();
    for (const std::string& gate : failedGates) streams.err << kName << ": gate failed: " << gate << "\n";
    return failedGates.empty() ? kExitDone : kExitGateFailed;
}

int runManifest(const Options& options, const std::string& executable, EvalStreams& streams, const RunFacts& facts) {
    const std::string& manifest = options.inputs.front();
    checkReportPath(options);
    RunSummary summary(options, facts);

    EarlierResults earlier;
    std::uint64_t resumed = 0;  // the records of the results gone on with
    if (options.resume) {
        try {
            earlier = readForResume(
                options.out,
                [&summary, &resumed](const ItemRecord& record) {
                    summary.add(record);
                    ++resumed;
                },
                [&](std::uint64_t lineNumber, const std::string& reason) {
                    streams.err << kName << ": " << options.out << ":" << decimal(lineNumber) << ": skipped: " << reason
                                << "\n";
                });
        } catch (const std::runtime_error& error) {
            throw Stop{kExitCannotRun, error.what()};
        }
    }
    std::uint64_t toRun = 0;
    try {
        toRun = checkManifest(manifest, options.shard, earlier, options.out);
    } catch (const std::runtime_error& error) {
        throw Stop{kExitCannotRun, error.what()};
    }
    checkResultsPath(options);

    // Opened once the engine is up: a run that cannot start leaves the file as it was.
    std::unique_ptr<ResultsFile> results;
    const auto openResults = [&] {
        if (options.out.empty()) return;
        if (options.resume) {
            try {
                prepareForAppend(options.out, earlier);
            } catch (const std::runtime_error& error) {
                throw Stop{kExitCannotRun, error.what()};
            }
        }
        std::string error;
        results = ResultsFile::open(options.out, options.resume, error);
        if (!results) throw Stop{kExitCannotRun, "cannot write the results file \"" + options.out + "\": " + error};
    };
    if (toRun == 0) openResults();

    PoolEnd end = PoolEnd::Finished;
    if (toRun > 0) {
        unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
        jobs = static_cast<unsigned>(std::min<std::uint64_t>(jobs, toRun));
        PoolSettings settings;
        settings.executable = executable;
        settings.progId = options.progId;
        settings.jobs = jobs;
        settings.timeout = std::chrono::duration<double>(options.timeout);

        ProgressDisplay progress(streams.err, streams.progress, toRun);
        std::string writeError;
        bool writeFailed = false;
        PoolCallbacks callbacks;
        callbacks.ready = openResults;
        callbacks.finished = [&](const ItemRecord& record) {
            if (results && !writeFailed && !results->write(record, writeError)) writeFailed = true;
            summary.add(record);
            progress.finished(record.status != Status::Ok);
        };
        callbacks.tick = [&] { progress.draw(); };
        callbacks.interrupted = [&] { return writeFailed || interruptRequested(); };
        callbacks.engineReady = [&](const std::string& module, const ModelDescription& model,
                                    const WordScoresOffer& words) {
            summary.setEngineModule(module);
            summary.setEngineModel(model);
            summary.setEngineWords(words);
        };

        ManifestSource source(manifest, options.shard, earlier.lines);
        catchInterrupts();
        const PoolResult result = runPool(settings, source, callbacks);
        progress.draw(true);
        progress.clear();
        if (writeFailed)
            throw Stop{kExitInternal, "cannot write the results file \"" + options.out + "\": " + writeError};
        if (result.end == PoolEnd::EngineUnavailable) {
            if (summary.empty()) throw Stop{kExitCannotRun, result.reason};
            streams.err << kName << ": " << result.reason << "\n";
            sumUp(summary, options, streams);
            return kExitCannotRun;
        }
        end = result.end;
    }
    if (end == PoolEnd::Interrupted) {
        streams.err << kName << ": interrupted; the items that finished are kept"
                    << (options.out.empty() ? "" : " in " + options.out) << "\n";
        summary.setInterrupted(resumed + toRun);
        sumUp(summary, options, streams);
        return kExitInterrupted;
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
        if (!in) throw Stop{kExitCannotRun, "cannot open the results file \"" + path + "\""};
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
                        throw Stop{kExitCannotRun, path + ":" + decimal(lineNumber) + ": " + describeItem(record) +
                                                       " was found before, at " + options.inputs[first.file] + ":" +
                                                       decimal(first.lineNumber) +
                                                       ", with another result; give each item's results once"};
                }
            },
            [&](const RejectedLine& rejected) {
                streams.err << kName << ": " << path << ":" << decimal(rejected.lineNumber)
                            << ": skipped: " << rejected.reason << "\n";
            });
        if (in.bad()) throw Stop{kExitCannotRun, "cannot read the results file \"" + path + "\""};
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
        const ParsedOptions parsed = parseOptions(arguments);
        if (!parsed.error.empty()) {
            streams.err << kName << ": " << parsed.error << "\n" << usageText(program);
            return kExitCannotRun;
        }
        if (parsed.options.help) {
            streams.out << usageText(program);
            return kExitDone;
        }
        if (parsed.options.version) {
            streams.out << kName << " " << VOKT_EVAL_VERSION << "\n";
            return kExitDone;
        }
        if (parsed.options.words)
            return showWords(parsed.options, streams.out, streams.err,
                             streams.unicode && !parsed.options.ascii ? Glyphs::Unicode : Glyphs::Ascii);
        return parsed.options.merge ? mergeResults(parsed.options, streams, facts)
                                    : runManifest(parsed.options, executable, streams, facts);
    } catch (const Stop& stop) {
        streams.err << kName << ": " << stop.message << "\n";
        return stop.status;
    } catch (const std::exception& e) {
        streams.err << kName << ": internal error: " << e.what() << "\n";
        return kExitInternal;
    }
}

}  // namespace vokt::eval
