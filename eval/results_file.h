// The results file a run writes: one JSON line per item, each written whole
// and flushed as its item finishes, so that whatever stops the run leaves
// every finished item in the file and no part of a line.
#ifndef VOKT_EVAL_RESULTS_FILE_H
#define VOKT_EVAL_RESULTS_FILE_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include <vokt/eval/item_record.h>

namespace vokt::eval {

class ResultsFile {
public:
    // Opens `path`, emptied, or for appending. Null, with the reason in
    // `error`, when it cannot be written.
    static std::unique_ptr<ResultsFile> open(const std::string& path, bool append, std::string& error);
    ~ResultsFile();
    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;

    // False, with the reason in `error`, when the line could not be written.
    bool write(const ItemRecord& record, std::string& error);

    explicit ResultsFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}

private:
    std::FILE* file_;
    std::string path_;
};

// What an earlier run left in a results file, read before the run goes on
// with the rest.
struct EarlierResults {
    std::unordered_set<std::uint64_t> lines;  // the manifest lines already done
    std::uint64_t records = 0;
    std::uint64_t rejected = 0;
    // Where the last whole line ends, and what follows it.
    std::uint64_t completeBytes = 0;
    bool unterminatedTail = false;
    bool tailRejected = false;
};

// Reads the records of `path` (none when it does not exist), handing each to
// `onRecord` and each line that is no record to `onRejected`. Raises a
// std::runtime_error when the file cannot be read.
EarlierResults readForResume(const std::string& path, const std::function<void(const ItemRecord&)>& onRecord,
                             const std::function<void(std::uint64_t lineNumber, const std::string&)>& onRejected);

// Makes the file ready to append to: a line cut off at its end (a write
// that was interrupted) is cut away, a last line without its line end gets
// one. Raises a std::runtime_error when the file cannot be repaired.
void prepareForAppend(const std::string& path, const EarlierResults& earlier);

}  // namespace vokt::eval

#endif
