#include "manifest_check.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <unordered_set>

#include <vokt/eval/number_text.h>
#include <vokt/wave/wave_length.h>

#include "candidate_check.h"
#include "evaluation.h"
#include "item_identity.h"
#include "manifest.h"

namespace vokt::eval {
namespace {

// A WAV file cut short in copying, whose header still gives the whole
// length, decodes as the first part of the recording and would be scored as
// that; it is a fault of the corpus, found before the run. An audio file that
// is not there or not a WAV file is left to its item.
std::string audioFault(const std::string& path, const std::string& written) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), error);
    if (error) return {};
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return {};
    const auto length = wave::readWaveLength(in, size);
    if (!length || !length->cutShort()) return {};
    return "the audio file \"" + written + "\" holds fewer samples than its header says (" +
           decimal(length->heldFrames) + " of " + decimal(length->declaredFrames) +
           "); it was cut short: copy or record it again";
}

// The first result, by its line in the results file, that is not of an item
// of the manifest and shard, and why; `why` is empty while none is found.
struct Misfit {
    std::uint64_t resultsLine = std::numeric_limits<std::uint64_t>::max();
    std::string why;
};

// Reads the manifest through, raising a ManifestError for a fault in it;
// returns the number of items left to run, and finds the first misfit.
std::uint64_t readThrough(const std::string& path, const Shard& shard, const EarlierResults& earlier, Misfit& first) {
    const std::unique_ptr<std::ifstream> in = openManifestFile(path);
    ManifestReader reader(*in, path);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    CandidateCheck candidates;

    const auto misfit = [&first](const EarlierItem& result, const std::string& why) {
        if (result.resultsLine >= first.resultsLine) return;
        first.resultsLine = result.resultsLine;
        first.why = why;
    };

    std::uint64_t toRun = 0;
    std::unordered_set<std::uint64_t> seen;  // the lines of earlier results found to be items
    ManifestItem item;
    while (reader.next(item)) {
        const std::string audio = audioFault(resolveManifestPath(folder, item.audio), item.audio);
        if (!audio.empty()) throw ManifestError(path, item.line, audio);
        if (item.operation == Operation::Recog && !item.expected.empty()) {
            const std::string fault =
                candidates.fault(resolveManifestPath(folder, item.text), item.text, item.expected);
            if (!fault.empty()) throw ManifestError(path, item.line, fault);
        }
        const bool ours = shard.holds(item.ordinal);
        const auto done = earlier.lines.find(item.line);
        if (done == earlier.lines.end()) {
            if (ours) ++toRun;
            continue;
        }
        seen.insert(item.line);
        if (done->second.identity != identityHash(item)) {
            // "manifest line 3 (Assess ...)": what is in the brackets.
            const std::string wanted = describeItem(item);
            const std::size_t open = wanted.find('(') + 1;
            misfit(done->second, "does not match the manifest, whose line " + decimal(item.line) + " is " +
                                     wanted.substr(open, wanted.size() - 1 - open) +
                                     "; these results are not of this manifest");
        } else if (!ours) {
            misfit(done->second, "is not an item of shard " + decimal(shard.index) + "/" + decimal(shard.count) +
                                     "; go on with each shard's own results file");
        }
    }
    if (seen.size() < earlier.lines.size()) {
        for (const auto& [line, result] : earlier.lines)
            if (seen.count(line) == 0)
                misfit(result, "is not in the manifest, whose line " + decimal(line) +
                                   " holds no item; these results are not of this manifest");
    }
    return toRun;
}

}  // namespace

ResultsMismatch::ResultsMismatch(const std::string& message) : EvalError(kExitCannotRun, message) {}

std::uint64_t checkManifest(const std::string& path, const Shard& shard, const ResultsFile& results) {
    Misfit first;
    std::uint64_t toRun = 0;
    try {
        toRun = readThrough(path, shard, results.earlier(), first);
    } catch (const ManifestError& error) {
        // Found here, before the run, a fault of the manifest is one the
        // run cannot start with; the same fault met by a run under way (the
        // file changed) would be vokt-eval's own.
        throw EvalError(kExitCannotRun, error.what());
    }
    if (!first.why.empty()) {
        // The results file is read again for the one record named.
        const std::optional<ItemRecord> record = results.recordAt(first.resultsLine);
        throw ResultsMismatch(results.path() + ":" + decimal(first.resultsLine) + ": " +
                              (record ? describeItem(*record) : std::string("the result")) + " " + first.why);
    }
    return toRun;
}

}  // namespace vokt::eval
