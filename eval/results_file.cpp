/*
 * Writes item records as JSON lines and reads them back so that a later run can go on from them.
 * To resume, readForResume collects the finished manifest lines and the state of the file's end,
 * prepareForAppend mends that end, and only then may ResultsFile append. The byte offset that
 * readForResume returns is valid only while nothing else changes the file.
 */
#include "results_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <vokt/eval/json_lines.h>
#include <vokt/eval/number_text.h>

#include "item_identity.h"

namespace vokt::eval {

std::unique_ptr<ResultsFile> ResultsFile::open(const std::string& path, bool append, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<ResultsFile>(file, path);
}

ResultsFile::~ResultsFile() { std::fclose(file_); }

// Record and line end go out in one fwrite, and the flush hands them to the system before the item
// counts as written. A failure can still leave part of a line behind, which prepareForAppend deals
// with on a resume.
bool ResultsFile::write(const ItemRecord& record, std::string& error) {
    const std::string line = formatJsonLine(record) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool holdsResults(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file(path);
    // On failure file_size returns the largest value, which is above 0, so the error has to be
    // tested after it.
    return std::filesystem::is_regular_file(file, error) && std::filesystem::file_size(file, error) > 0 && !error;
}

bool canWrite(const std::string& path, std::string& error) {
    const std::filesystem::path file(path);
    std::error_code ignored;
    // Must come before the fopen, which creates a missing file. symlink_status looks at the link
    // itself, so a link whose target is missing counts as existing and is not removed.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(file, ignored));
    std::FILE* probe = std::fopen(path.c_str(), "ab");
    if (probe == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    std::fclose(probe);
    if (!existed) std::filesystem::remove(file, ignored);
    return true;
}

EarlierResults readForResume(const std::string& path, const std::function<void(const ItemRecord&)>& onRecord,
                             const std::function<void(std::uint64_t lineNumber, const std::string&)>& onRejected) {
    EarlierResults earlier;
    const std::filesystem::path file(path);
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return earlier;
    ReadStats stats;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read the results file \"" + path + "\"");
        stats = readNumberedJsonLines(
            in,
            [&](ItemRecord&& record, std::uint64_t lineNumber) {
                // Keyed by manifest line, not by line of the results file. try_emplace leaves an
                // existing entry alone, so on a duplicate `at` still names the first line, and the
                // second record never reaches onRecord.
                const auto [at, added] =
                    earlier.lines.try_emplace(record.line, EarlierItem{lineNumber, identityHash(record)});
                if (!added)
                    throw std::runtime_error(path + ":" + decimal(lineNumber) + ": " + describeItem(record) +
                                             " is in the results file a second time (first at line " +
                                             decimal(at->second.resultsLine) + ")");
                onRecord(record);
            },
            [&](const RejectedLine& rejected) { onRejected(rejected.lineNumber, rejected.reason); });
        // Reaching the end of the file sets other flags; bad() means that reading itself failed,
        // so the records are incomplete.
        if (in.bad()) throw std::runtime_error("cannot read the results file \"" + path + "\"");
    }
    earlier.records = stats.records;
    earlier.rejected = stats.rejected;
    earlier.completeBytes = stats.completeBytes;
    earlier.unterminatedTail = stats.unterminatedTail;
    earlier.tailRejected = stats.tailRejected;
    return earlier;
}

std::optional<ItemRecord> recordAt(const std::string& path, std::uint64_t lineNumber) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::string line;
    std::uint64_t read = 0;
    while (read < lineNumber && std::getline(in, line)) ++read;
    // Also covers a file that did not open, as getline then fails at once.
    if (read < lineNumber) return std::nullopt;
    // getline removes only the line feed, which leaves the carriage return of a CRLF line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string error;
    return parseJsonLine(line, error);
}

void prepareForAppend(const std::string& path, const EarlierResults& earlier) {
    if (!earlier.unterminatedTail) return;
    const std::filesystem::path file(path);
    std::error_code error;
    if (earlier.tailRejected) {
        // With whole lines up to byte 300 and 40 bytes of a broken one after them, the file
        // shrinks to 300.
        std::filesystem::resize_file(file, earlier.completeBytes, error);
    } else {
        // The tail is a whole record that lacks only its line end and is already among the earlier
        // items, so it is kept. Without the line end the next record would join it on one line.
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << '\n';
        out.flush();
        if (!out) error = std::make_error_code(std::errc::io_error);
    }
    if (error)
        throw std::runtime_error("cannot repair the end of the results file \"" + path + "\": " + error.message());
}

}  // namespace vokt::eval
