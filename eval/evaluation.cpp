#include "evaluation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "console_signals.h"
#include "manifest.h"
#include "options.h"
#include "progress.h"
#include "results_file.h"
#include "run_summary.h"
#include "worker_pool.h"

namespace vokt::eval {
namespace {

constexpr char kName[] = "vokt-eval";

// A failure that ends the invocation with a message and a status.
struct Stop {
    int status;
    std::string message;
};

std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

std::unique_ptr<std::ifstream> openManifest(const std::string& path) {
    auto in = std::make_unique<std::ifstream>(std::filesystem::path(path), std::ios::binary);
    if (!*in) throw ManifestError(path, 0, "cannot be opened");
    return in;
}

// The items of the manifest this run is to make, in order.
class ManifestSource final : public ItemSource {
public:
    ManifestSource(const std::string& path, const Shard& shard, const std::unordered_set<std::uint64_t>& done)
        : in_(openManifest(path)), reader_(*in_, path), folder_(folderOf(path)), shard_(shard), done_(done) {}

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
    const std::unordered_set<std::uint64_t>& done_;
};

// Reads the whole manifest once, so that a fault anywhere in it stops the
// run before any item, and counts the items this run is to make.
std::uint64_t countItemsToRun(const std::string& path, const Shard& shard,
                              const std::unordered_set<std::uint64_t>& done) {
    ManifestSource source(path, shard, done);
    ManifestItem item;
    std::string audio, text;
    std::uint64_t count = 0;
    while (source.next(item, audio, text)) ++count;
    return count;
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
    RunSummary summary(options, facts);

    EarlierResults earlier;
    if (options.resume) {
        try {
            earlier = readForResume(
                options.out, [&summary](const ItemRecord& record) { summary.add(record); },
                [&](std::uint64_t lineNumber, const std::string& reason) {
                    streams.err << kName << ": " << options.out << ":" << lineNumber << ": skipped: " << reason
                                << "\n";
                });
        } catch (const std::runtime_error& error) {
            throw Stop{kExitCannotRun, error.what()};
        }
    }
    std::uint64_t toRun = 0;
    try {
        toRun = countItemsToRun(manifest, options.shard, earlier.lines);
    } catch (const ManifestError& error) {
        throw Stop{kExitCannotRun, error.what()};
    }

    std::unique_ptr<ResultsFile> results;
    if (!options.out.empty()) {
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
    }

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
        callbacks.finished = [&](const ItemRecord& record) {
            if (results && !writeFailed && !results->write(record, writeError)) writeFailed = true;
            summary.add(record);
            progress.finished(record.status != Status::Ok);
        };
        callbacks.tick = [&] { progress.draw(); };
        callbacks.interrupted = [&] { return writeFailed || interruptRequested(); };
        callbacks.engineReady = [&](const std::string& module) { summary.setEngineModule(module); };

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
        sumUp(summary, options, streams);
        return kExitInterrupted;
    }
    return finish(summary, options, streams);
}

int mergeResults(const Options& options, EvalStreams& streams, const RunFacts& facts) {
    RunSummary summary(options, facts);
    for (const std::string& path : options.inputs) {
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        if (!in) throw Stop{kExitCannotRun, "cannot open the results file \"" + path + "\""};
        summary.addFile(in, [&](std::uint64_t lineNumber, const std::string& reason) {
            streams.err << kName << ": " << path << ":" << lineNumber << ": skipped: " << reason << "\n";
        });
    }
    return finish(summary, options, streams);
}

}  // namespace

int runEvaluation(const std::vector<std::string>& arguments, const std::string& program,
                  const std::string& executable, EvalStreams streams) {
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
