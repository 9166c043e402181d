/*
 * Reads a results file line by line, keeps the records made for one manifest line, and shows each
 * as a table on `out` or says on `err` why it has none. The records are collected before the first
 * is shown, because the heading for several results needs their number. The statuses of the single
 * results are then folded into one exit status.
 */
#include "words_command.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <vokt/eval/json_lines.h>
#include <vokt/eval/number_text.h>

#include "eval_error.h"
#include "evaluation.h"
#include "item_identity.h"

namespace vokt::eval {
namespace {

constexpr char kName[] = "vokt-eval";

struct Found {
    ItemRecord record;
    std::uint64_t lineNumber;  // in the results file
};

// Shows the record's words, or says why it has none; its exit status.
int showRecord(const Found& found, const std::string& path, std::ostream& out, std::ostream& err, Glyphs glyphs) {
    const ItemRecord& record = found.record;
    const std::string where = path + ":" + decimal(found.lineNumber) + ": " + describeItem(record);
    // The order of the checks decides the reason given: a Recog item that also failed is reported
    // as a Recog item.
    if (record.operation != Operation::Assess) {
        err << kName << ": " << where << " is a Recog item; only Assess items have words\n";
        return kExitNotAssess;
    }
    if (record.status != Status::Ok) {
        err << kName << ": " << where << " ended " << statusName(record.status) << ", so it has no words\n";
        return kExitNoWords;
    }
    // An item that ended ok may still lack words; wordsError tells faulty words from words that
    // were not given.
    if (record.words.empty()) {
        err << kName << ": " << where << " has no words: "
            << (record.wordsError.empty() ? "the engine gave none (it may not offer word scores)"
                                          : "the engine's were faulty: " + record.wordsError)
            << "\n";
        return kExitNoWords;
    }
    out << where << "\n"
        << "score " << fixed(record.score, 1) << ", " << decimal(record.words.size())
        << (record.words.size() == 1 ? " word" : " words") << "\n\n";
    writeWordsTable(out, record.words, glyphs);
    return kExitDone;
}

}  // namespace

int showWords(const Options& options, std::ostream& out, std::ostream& err, Glyphs glyphs) {
    // The caller must have put at least one path into options.inputs.
    const std::string& path = options.inputs.front();
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) throw EvalError(kExitCannotRun, "cannot open the results file \"" + path + "\"");
    std::vector<Found> found;
    readNumberedJsonLines(
        in,
        [&](ItemRecord&& record, std::uint64_t lineNumber) {
            // `record.line` is the line in the manifest, while `lineNumber` is the line in the
            // results file.
            if (record.line == options.wordsLine) found.push_back({std::move(record), lineNumber});
        },
        [&](const RejectedLine& rejected) {
            err << kName << ": " << path << ":" << decimal(rejected.lineNumber) << ": skipped: " << rejected.reason
                << "\n";
        });
    // A read error would otherwise pass for the end of the file and could end as "no result".
    if (in.bad()) throw EvalError(kExitCannotRun, "cannot read the results file \"" + path + "\"");
    if (found.empty())
        throw EvalError(kExitNoSuchLine, path + " holds no result for manifest line " + decimal(options.wordsLine));
    if (found.size() > 1)
        out << path << " holds " << decimal(found.size()) << " results for manifest line " << decimal(options.wordsLine)
            << " (runs or shards put together); each follows\n\n";
    int status = kExitDone;
    bool shown = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && shown) out << "\n";
        const int one = showRecord(found[i], path, out, err, glyphs);
        shown = shown || one == kExitDone;
        // Only the first reason is kept, and one result shown outweighs it: a Recog item followed
        // by an item with words gives kExitDone, while a Recog item followed by a failed one gives
        // kExitNotAssess.
        if (status == kExitDone && one != kExitDone) status = one;
    }
    return shown ? kExitDone : status;
}

}  // namespace vokt::eval
