// Aligned plain-text tables for the console summary, and the cleaning that
// keeps a cell to one harmless line whatever bytes the manifest held.
#ifndef VOKT_EVAL_TEXT_TABLE_H
#define VOKT_EVAL_TEXT_TABLE_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vokt::eval {

class TextTable {
public:
    enum class Align { Left, Right };
    struct Column {
        std::string heading;
        Align align;
    };

    explicit TextTable(std::vector<Column> columns) : columns_(std::move(columns)) {}

    // A row of cells, one per column (missing cells are blank).
    void addRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    bool empty() const { return rows_.empty(); }

    // The heading and the rows, each line led by `indent`, columns two
    // blanks apart, no blanks at the ends of lines.
    void write(std::ostream& out, std::string_view indent = "  ") const;

private:
    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
};

// Text for one line of a terminal: control characters (C0, DEL and C1) are
// written as \t, \n, \r or \xHH, and ill-formed UTF-8 as U+FFFD. Longer than
// `width` characters, it is cut to width with an ellipsis at the start (for
// paths, whose end says most) or at the end; a width of 0 keeps it whole.
enum class Elide { Start, End };
std::string cleanCell(std::string_view text, std::size_t width = 60, Elide elide = Elide::End);

}  // namespace vokt::eval

#endif
