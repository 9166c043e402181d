/*
 * Keeps a run's results on disk and lets a later run carry on from them. For a run that resumes,
 * readEarlier comes first and leaves in earlier_ the lines already done and the state of the
 * file's end, from which open repairs that end. check has to come before open, because open
 * empties the file unless the run resumes. The handle that open takes serves every write and is
 * closed by the destructor.
 */
#include "results_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <vokt/eval/json_lines.h>
#include <vokt/eval/number_text.h>

#include "eval_error.h"
#include "evaluation.h"
#include "item_identity.h"

namespace vokt::eval {

ResultsFile::ResultsFile(std::string path, Use use) : path_(std::move(path)), use_(use) {}

ResultsFile::~ResultsFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void ResultsFile::readEarlier(
    const std::function<void(const ItemRecord&)>& onRecord,
    const std::function<void(std::uint64_t lineNumber, const std::string& reason)>& onRejected) {
    if (use_ != Use::Resume || path_.empty()) return;
    const std::filesystem::path file(path_);
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return;
    const std::string unreadable = "cannot read the results file \"" + path_ + "\"";
    // Filled apart from earlier_ and moved there only at the end, so an exception on the way
    // leaves earlier_ as it was.
    EarlierResults earlier;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EvalError(kExitCannotRun, unreadable);
    const ReadStats stats = readNumberedJsonLines(
        in,
        [&](ItemRecord&& record, std::uint64_t lineNumber) {
            const auto [at, added] =
                earlier.lines.try_emplace(record.line, EarlierItem{lineNumber, identityHash(record)});
            if (!added)
                throw EvalError(kExitCannotRun, path_ + ":" + decimal(lineNumber) + ": " + describeItem(record) +
                                                    " is in the results file a second time (first at line " +
                                                    decimal(at->second.resultsLine) + ")");
            onRecord(record);
        },
        [&](const RejectedLine& rejected) { onRejected(rejected.lineNumber, rejected.reason); });
    // Without this, a read error halfway would pass for the end of the file, and items already
    // done would look undone.
    if (in.bad()) throw EvalError(kExitCannotRun, unreadable);
    earlier.records = stats.records;
    earlier.rejected = stats.rejected;
    earlier.completeBytes = stats.completeBytes;
    earlier.unterminatedTail = stats.unterminatedTail;
    earlier.tailRejected = stats.tailRejected;
    earlier_ = std::move(earlier);
}

std::optional<ItemRecord> ResultsFile::recordAt(std::uint64_t lineNumber) const {
    std::ifstream in(std::filesystem::path(path_), std::ios::binary);
    std::string line;
    std::uint64_t read = 0;
    while (read < lineNumber && std::getline(in, line)) ++read;
    // Reached with too few lines read when the file is shorter than asked or could not be opened.
    if (read < lineNumber) return std::nullopt;
    // The file is read as binary and getline drops only the line feed, so a CR LF line still has
    // its CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
        return parseJsonLine(line);
    } catch (const JsonLineError&) {
        return std::nullopt;
    }
}

void ResultsFile::check() const {
    if (path_.empty()) return;
    if (use_ == Use::New && holdsResults(path_))
        throw EvalError(kExitCannotRun, "the results file \"" + path_ +
                                            "\" already holds results; give --resume to go on with them, or --force "
                                            "to replace them");
    checkWritable(path_, "results file");
}

// Relies on what readEarlier recorded, and does nothing when that found no unfinished end. A tail
// that was rejected is cut back to completeBytes; one that parsed is a finished record and only
// gets its line feed.
void ResultsFile::repairEnd() const {
    if (!earlier_.unterminatedTail) return;
    const std::filesystem::path file(path_);
    std::error_code error;
    if (earlier_.tailRejected) {
        std::filesystem::resize_file(file, earlier_.completeBytes, error);
    } else {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << '\n';
        // The byte may wait in the stream's buffer, so a failed write might not show in the test
        // below without this flush.
        out.flush();
        if (!out) error = std::make_error_code(std::errc::io_error);
    }
    if (error)
        throw EvalError(kExitCannotRun,
                        "cannot repair the end of the results file \"" + path_ + "\": " + error.message());
}

void ResultsFile::open() {
    if (path_.empty()) return;
    // Must come before the first append, or the new record would be joined to the unfinished line.
    if (use_ == Use::Resume) repairEnd();
    file_ = std::fopen(path_.c_str(), use_ == Use::Resume ? "ab" : "wb");
    if (file_ == nullptr) {
        // errno is read before the message is put together, since later library calls may change
        // it.
        const std::string reason = std::strerror(errno);
        throw EvalError(kExitCannotRun, "cannot write the results file \"" + path_ + "\": " + reason);
    }
}

void ResultsFile::write(const ItemRecord& record) {
    if (path_.empty()) return;
    if (file_ == nullptr) throw std::logic_error("the results file \"" + path_ + "\" is written before it is opened");
    const std::string line = formatJsonLine(record) + "\n";
    // The flush is checked as well: a short line can fit in the stdio buffer, and then a full disk
    // shows only there.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        const std::string reason = std::strerror(errno);
        throw EvalError(kExitInternal, "cannot write the results file \"" + path_ + "\": " + reason);
    }
}

bool holdsResults(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file(path);
    // file_size returns the largest value on failure, which would pass the comparison, hence the
    // last test of error. A folder counts as holding nothing and is left to checkWritable to
    // refuse.
    return std::filesystem::is_regular_file(file, error) && std::filesystem::file_size(file, error) > 0 && !error;
}

void checkWritable(const std::string& path, const std::string& what) {
    const std::filesystem::path file(path);
    std::error_code ignored;
    // Noted before the probe, because opening to append makes a missing file and the answer would
    // then be yes every time.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(file, ignored));
    // Append mode leaves existing bytes alone, where "wb" would empty the results before the run
    // had started.
    std::FILE* probe = std::fopen(path.c_str(), "ab");
    if (probe == nullptr) {
        const std::string reason = std::strerror(errno);
        throw EvalError(kExitCannotRun, "cannot write the " + what + " \"" + path + "\": " + reason);
    }
    std::fclose(probe);
    if (!existed) std::filesystem::remove(file, ignored);
}

}  // namespace vokt::eval
