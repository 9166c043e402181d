// The corpus a run works through: a tab-separated table with a header line,
// one engine call a line. The columns operation, audio, text and expected
// must be there, in any order; every further column is a tag. Blank lines
// and lines starting with '#' are skipped. The table is read as a stream, one
// item at a time, so a corpus of any length costs the memory of one line.
#ifndef VOKT_EVAL_MANIFEST_H
#define VOKT_EVAL_MANIFEST_H

#include <cstddef>
#include <fstream>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vokt/eval/item_record.h>

namespace vokt::eval {

struct ManifestItem {
    std::size_t line = 0;     // 1-based line in the manifest
    std::size_t ordinal = 0;  // 1-based among the items, comments and blanks not counted
    Operation operation = Operation::Assess;
    std::string audio;     // as written
    std::string text;      // the sentence (Assess) or the candidate list file (Recog), as written
    std::string expected;  // Recog: the sentence spoken; Assess: a label; may be empty
    Tags tags;             // in the order of the header's columns
};

// A manifest that cannot be run: where and why.
class ManifestError : public std::runtime_error {
public:
    ManifestError(std::string file, std::size_t line, std::string reason);

    const std::string& file() const noexcept { return file_; }
    std::size_t line() const noexcept { return line_; }  // 0: the file as a whole
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string file_;
    std::size_t line_;
    std::string reason_;
};

class ManifestReader {
public:
    // `name` is how errors name the file. Reads the header at once; raises a
    // ManifestError for a missing or malformed one.
    ManifestReader(std::istream& in, std::string name);

    // The next item; false at the end. Raises a ManifestError for a malformed
    // line.
    bool next(ManifestItem& item);

    const std::vector<std::string>& tagNames() const noexcept { return tagNames_; }

private:
    bool nextContentLine(std::string& line);
    [[noreturn]] void fail(const std::string& reason) const;

    std::istream& in_;
    std::string name_;
    std::size_t lineNumber_ = 0;
    std::size_t ordinal_ = 0;
    std::size_t columns_ = 0;
    std::size_t operationColumn_ = 0, audioColumn_ = 0, textColumn_ = 0, expectedColumn_ = 0;
    std::vector<std::size_t> tagColumns_;
    std::vector<std::string> tagNames_;
    std::vector<std::string> fields_;
};

// How text saved as UTF-16 (as some Windows editors offer) shows in its
// first bytes: by its byte order mark, or failing that by a NUL byte beside
// each ASCII character. Empty when `start` shows no sign of it.
std::string utf16Encoding(std::string_view start);

// The manifest at `path`, open for reading; raises a ManifestError with the
// system's reason (not there, not readable, a folder) when it cannot be.
std::unique_ptr<std::ifstream> openManifestFile(const std::string& path);

// A path written in the manifest, taken from the manifest's folder when it
// is relative.
std::string resolveManifestPath(const std::string& manifestFolder, const std::string& written);

}  // namespace vokt::eval

#endif
