// The results file a run writes: one JSON line per item, each written whole
// and flushed as its item finishes, so that whatever stops the run leaves
// every finished item in the file and no part of a line.
#ifndef VOKT_EVAL_RESULTS_FILE_H
#define VOKT_EVAL_RESULTS_FILE_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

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

// Whether `path` is a file with something in it, which a run that was not
// told to go on with it or replace it must leave alone.
bool holdsResults(const std::string& path);

// Whether `path` could be written, found out without changing it: a file
// there is opened to append to and closed untouched; where there is none,
// one is made and removed again. False, with the reason in `error`, when not.
bool canWrite(const std::string& path, std::string& error);

// An item an earlier run made, as its results file says: little enough to
// keep for every line of a large corpus.
struct EarlierItem {
    std::uint64_t resultsLine = 0;  // where in the results file, from 1
    std::uint64_t identity = 0;     // identityHash() of the record
};

// What an earlier run left in a results file, read before the run goes on
// with the rest.
struct EarlierResults {
    std::unordered_map<std::uint64_t, EarlierItem> lines;  // the manifest lines already done
    std::uint64_t records = 0;
    std::uint64_t rejected = 0;
    // Where the last whole line ends, and what follows it.
    std::uint64_t completeBytes = 0;
    bool unterminatedTail = false;
    bool tailRejected = false;
};

// Reads the records of `path` (none when it does not exist), handing each to
// `onRecord` and each line that is no record to `onRejected`. Raises a
// std::runtime_error when the file cannot be read, or holds one manifest
// line twice.
EarlierResults readForResume(const std::string& path, const std::function<void(const ItemRecord&)>& onRecord,
                             const std::function<void(std::uint64_t lineNumber, const std::string&)>& onRejected);

// The record on line `lineNumber` of the results file at `path`, if that
// line holds one: to name a result in a message.
std::optional<ItemRecord> recordAt(const std::string& path, std::uint64_t lineNumber);

// Makes the file ready to append to: a line cut off at its end (a write
// that was interrupted) is cut away, a last line without its line end gets
// one. Raises a std::runtime_error when the file cannot be repaired.
void prepareForAppend(const std::string& path, const EarlierResults& earlier);

}  // namespace vokt::eval

#endif
