/*
 * Reads a manifest, a table divided by tabs, one item at a time from a stream. The constructor
 * takes the header and notes where each column stands; next then uses those positions to turn a
 * line into an item. Both get their lines from nextContentLine, which counts lines and drops what
 * is no content, and both report faults through fail, which throws a ManifestError with the
 * current line number. The free functions open the file and resolve the paths written in it.
 */
#include "manifest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <vokt/eval/number_text.h>

namespace vokt::eval {
namespace {

// The constructor pairs these names by index with its array of column positions, so the two must
// keep the same order and length.
const char* const kRequiredColumns[] = {"operation", "audio", "text", "expected"};

// Empty fields are kept: "a\t\tb" gives "a", "" and "b", and a line that ends in a tab gives an
// empty last field. Even an empty line gives one field.
void splitTabs(const std::string& line, std::vector<std::string>& fields) {
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A header whose names are divided by blanks: an editor turned its tabs into
// spaces, or someone typed it by hand.
bool blanksDivideNames(const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t begin = field.find_first_not_of(" ", start);
            if (begin == std::string::npos) break;
            const std::size_t end = std::min(field.find(' ', begin), field.size());
            // "audio" fills its field from start to end and says nothing about blanks, while
            // "audio text" ends its first word at 5 of 10 and goes on to the comparison.
            if (end == field.size() && begin == 0) break;  // one name alone
            const std::string word = field.substr(begin, end - begin);
            for (const char* required : kRequiredColumns)
                if (word == required) return true;
            start = end;
        }
    }
    return false;
}

}  // namespace

// A line of 0 stands for the file as a whole and is left out: "m.tsv:3: reason", but "m.tsv:
// reason". The base class is initialised first, so the strings are read before they are moved
// from.
ManifestError::ManifestError(std::string file, std::size_t line, std::string reason)
    : std::runtime_error(file + (line > 0 ? ":" + decimal(line) : std::string()) + ": " + reason),
      file_(std::move(file)),
      line_(line),
      reason_(std::move(reason)) {}

ManifestReader::ManifestReader(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {
    std::string header;
    if (!nextContentLine(header)) {
        // The fault is the whole file's, not that of the last line read.
        lineNumber_ = 0;
        fail("no header line (expected the columns operation, audio, text, expected)");
    }
    splitTabs(header, fields_);
    columns_ = fields_.size();
    std::size_t* const required[] = {&operationColumn_, &audioColumn_, &textColumn_, &expectedColumn_};
    bool found[4] = {false, false, false, false};
    for (std::size_t column = 0; column < columns_; ++column) {
        const std::string& name = fields_[column];
        if (name.empty()) fail("column " + decimal(column + 1) + " of the header has no name");
        // Two columns of one name would leave it open which one an item's field comes from; this
        // holds for tag columns as well.
        for (std::size_t other = 0; other < column; ++other)
            if (fields_[other] == name) fail("the column " + quoted(name) + " appears twice in the header");
        bool isRequired = false;
        for (std::size_t r = 0; r < 4; ++r) {
            if (name == kRequiredColumns[r]) {
                *required[r] = column;
                found[r] = true;
                isRequired = true;
            }
        }
        if (!isRequired) {
            // Any other column becomes a tag. Its name is copied, because next reuses fields_ for
            // the items' fields.
            tagColumns_.push_back(column);
            tagNames_.push_back(name);
        }
    }
    for (std::size_t r = 0; r < 4; ++r) {
        if (found[r]) continue;
        // Asked only once a required column is missing, so a complete header may still have a tag
        // column called "audio quality".
        if (blanksDivideNames(fields_))
            fail("the header's columns are divided by blanks; the manifest's columns must be divided by tabs");
        fail(std::string("the header lacks the column \"") + kRequiredColumns[r] + "\"");
    }
}

bool ManifestReader::nextContentLine(std::string& line) {
    while (std::getline(in_, line)) {
        // Counted before anything is skipped, so that messages and items carry the line number an
        // editor shows.
        ++lineNumber_;
        if (lineNumber_ == 1) {
            // This comes before the other steps, because getline cuts UTF-16 at a line feed byte
            // and the pieces would only give misleading column faults.
            if (const std::string encoding = utf16Encoding(line); !encoding.empty()) {
                lineNumber_ = 0;
                fail("the file is in " + encoding + "; save it as UTF-8 (with or without a byte order mark)");
            }
            // A UTF-8 byte order mark, as Notepad writes, is no part of the
            // first line, be it the header or a comment.
            if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        }
        // Written on Windows, a line ends in CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line of blanks or tabs alone is not empty and goes on to the field count.
        if (line.empty() || line[0] == '#') continue;
        return true;
    }
    // getline stops alike at the end of the file and at a read error; without this check a failed
    // read would pass for a shorter manifest.
    if (in_.bad()) fail("cannot be read");
    return false;
}

void ManifestReader::fail(const std::string& reason) const { throw ManifestError(name_, lineNumber_, reason); }

bool ManifestReader::next(ManifestItem& item) {
    std::string line;
    if (!nextContentLine(line)) return false;
    splitTabs(line, fields_);
    // The counts must be equal, which keeps every column index used below in range. An empty last
    // column still needs its tab: "Assess\ta.wav\tsome text\t" has four fields.
    if (fields_.size() != columns_) {
        std::string reason = "the line has " + decimal(fields_.size()) + " fields, the header " + decimal(columns_);
        // Too few fields and blanks among them: most likely tabs turned into spaces.
        if (fields_.size() < columns_ && line.find(' ') != std::string::npos)
            reason += "; the columns must be divided by tabs, and this line has blanks where a tab may belong";
        fail(reason);
    }
    const std::string& operation = fields_[operationColumn_];
    if (operation == "Assess") {
        item.operation = Operation::Assess;
    } else if (operation == "Recog") {
        item.operation = Operation::Recog;
    } else {
        fail("unknown operation " + quoted(operation) + " (Assess or Recog)");
    }
    if (fields_[audioColumn_].empty()) fail("the audio field is empty");
    if (item.operation == Operation::Recog && fields_[textColumn_].empty())
        fail("the text field (the candidate list file of a Recog) is empty");
    item.line = lineNumber_;
    // Counts accepted items alone, while the line number also counts the header, comments and
    // empty lines.
    item.ordinal = ++ordinal_;
    item.audio = fields_[audioColumn_];
    item.text = fields_[textColumn_];
    item.expected = fields_[expectedColumn_];
    // The caller may pass the same item again, and the tags of the item before must not stay in
    // it.
    item.tags.clear();
    for (std::size_t t = 0; t < tagColumns_.size(); ++t) item.tags.emplace_back(tagNames_[t], fields_[tagColumns_[t]]);
    return true;
}

std::string utf16Encoding(std::string_view start) {
    // The marks are tried before the NUL bytes, since marked UTF-16 mostly holds NULs too and the
    // byte order would go unnamed. Without a mark, "op" is still found by the NUL beside each
    // letter.
    if (start.compare(0, 2, "\xFF\xFE") == 0) return "UTF-16 (little-endian, by its byte order mark)";
    if (start.compare(0, 2, "\xFE\xFF") == 0) return "UTF-16 (big-endian, by its byte order mark)";
    if (start.find('\0') != std::string_view::npos) return "UTF-16, by the NUL bytes in it";
    return {};
}

std::unique_ptr<std::ifstream> openManifestFile(const std::string& path) {
    const std::filesystem::path file(path);
    // If the check itself fails, the path counts as no folder, and opening the file below gives
    // the reason.
    std::error_code ignored;
    // A folder opens as a stream on some systems and fails at its first read.
    if (std::filesystem::is_directory(file, ignored))
        throw ManifestError(path, 0, std::string("cannot be opened: ") + std::strerror(EISDIR));
    // Cleared first so that an older error is not taken for this one; if the stream leaves errno
    // at 0, the message gives no cause.
    errno = 0;
    auto in = std::make_unique<std::ifstream>(file, std::ios::binary);
    if (!*in) {
        const int error = errno;
        throw ManifestError(
            path, 0,
            error != 0 ? "cannot be opened: " + std::string(std::strerror(error)) : std::string("cannot be opened"));
    }
    return in;
}

std::string resolveManifestPath(const std::string& manifestFolder, const std::string& written) {
    const std::filesystem::path path(written);
    // The folder is empty when the manifest was named without one, and the path then stays
    // relative to the working directory. Otherwise "a.wav" in a manifest in "/data" becomes
    // "/data/a.wav".
    if (path.is_absolute() || manifestFolder.empty()) return written;
    return (std::filesystem::path(manifestFolder) / path).string();
}

}  // namespace vokt::eval
