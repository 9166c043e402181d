// The results file a run writes: one JSON line per item, each written whole
// and flushed as its item finishes, so that whatever stops the run leaves
// every finished item in the file and no part of a line. The run may replace
// the file, go on with the results an earlier run left in it, or, told
// neither, write it only while it holds no results.
#ifndef VOKT_EVAL_RESULTS_FILE_H
#define VOKT_EVAL_RESULTS_FILE_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include <vokt/eval/item_record.h>

namespace vokt::eval {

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

class ResultsFile {
public:
    enum class Use {
        New,      // a new file: one that holds results is left alone, and the run does not start
        Replace,  // --force: emptied, whatever it holds
        Resume,   // --resume: the results in it are kept and the run appends the rest
    };

    // A run that keeps no results file has an empty `path`: there is nothing
    // then to read, check, open or write.
    ResultsFile(std::string path, Use use);
    ~ResultsFile();
    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;

    const std::string& path() const noexcept { return path_; }
    Use use() const noexcept { return use_; }

    // A run that resumes reads the records of the file (none when there is
    // no file), handing each to `onRecord` and each line that is no record to
    // `onRejected`; other runs read nothing. Raises an EvalError when the
    // file cannot be read, or holds one manifest line twice.
    void readEarlier(const std::function<void(const ItemRecord&)>& onRecord,
                     const std::function<void(std::uint64_t lineNumber, const std::string& reason)>& onRejected);
    // What readEarlier found.
    const EarlierResults& earlier() const noexcept { return earlier_; }
    // The record on line `lineNumber` of the file, if that line holds one:
    // to name a result in a message.
    std::optional<ItemRecord> recordAt(std::uint64_t lineNumber) const;

    // The checks before the run, which change nothing: raises an EvalError
    // when the file holds results and the run was told neither to go on with
    // them nor to replace them, or when it cannot be written.
    void check() const;

    // Opens the file to write, emptied, or for a run that resumes, repaired
    // and for appending: a line cut off at its end (a write that was
    // interrupted) is cut away, and a last line without its line end gets
    // one. Raises an EvalError when it cannot be repaired or opened.
    void open();

    // Writes the record as one whole line and flushes it. Raises an
    // EvalError when it cannot be written.
    void write(const ItemRecord& record);

private:
    void repairEnd() const;

    std::string path_;
    Use use_;
    EarlierResults earlier_;
    std::FILE* file_ = nullptr;
};

// Whether `path` is a file with something in it, which a run that was not
// told to go on with it or replace it must leave alone.
bool holdsResults(const std::string& path);

// Finds out whether `path` could be written, without changing it: a file
// there is opened to append to and closed untouched; where there is none,
// one is made and removed again. When it cannot be, raises an EvalError
// saying "cannot write the `what` "`path`"" and why.
void checkWritable(const std::string& path, const std::string& what);

}  // namespace vokt::eval

#endif
