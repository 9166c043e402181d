/*
 * Lays out rows as aligned columns and turns arbitrary bytes into one-line cells. write() goes
 * over the table twice, first to find the column widths and then to pad and print. Widths and cuts
 * count UTF-8 characters, not bytes. write() escapes nothing, so text that may hold line breaks or
 * control characters must go through cleanCell before addRow.
 */
#include "text_table.h"

#include <algorithm>
#include <ostream>

#include <vokt/utf8.h>

namespace vokt::eval {

void TextTable::write(std::ostream& out, std::string_view indent) const {
    // Each width is the largest count among the heading and the column's cells, so the subtraction
    // in writeLine cannot wrap. Cells past the last column are neither measured nor printed.
    std::vector<std::size_t> widths(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c) widths[c] = utf8::scalarCount(columns_[c].heading);
    for (const auto& row : rows_) {
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            widths[c] = std::max(widths[c], utf8::scalarCount(row[c]));
        }
    }
    const auto writeLine = [&](const auto& cellAt) {
        std::string line(indent);
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const std::string_view cell = cellAt(c);
            const std::string pad(widths[c] - utf8::scalarCount(cell), ' ');
            if (c > 0) line += "  ";
            if (columns_[c].align == Align::Right) {
                line += pad;
                line += cell;
            } else {
                line += cell;
                line += pad;
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // The trimming takes the indent too, so a row of blank cells prints as an empty line.
        out << line << '\n';
    };
    writeLine([&](std::size_t c) -> std::string_view { return columns_[c].heading; });
    for (const auto& row : rows_) {
        writeLine([&](std::size_t c) -> std::string_view { return c < row.size() ? row[c] : std::string_view(); });
    }
}

std::string cleanCell(std::string_view text, std::size_t width, Elide elide) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Each character of the clean text, as its own string, so that cutting
    // never splits one.
    std::vector<std::string> characters;
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Step step = utf8::step(text, pos);
        std::string character;
        if (!step.valid) {
            character = "\xEF\xBF\xBD";
        } else if (step.value == '\t') {
            character = "\\t";
        } else if (step.value == '\n') {
            character = "\\n";
        } else if (step.value == '\r') {
            character = "\\r";
        } else if (step.value < 0x20 || (step.value >= 0x7F && step.value < 0xA0)) {
            // Values here are below 0xA0, so two hex digits suffice: U+0085 becomes \x85.
            character = {'\\', 'x', kHex[step.value >> 4], kHex[step.value & 0xF]};
        } else {
            character.assign(text, pos, step.length);
        }
        characters.push_back(std::move(character));
        pos += step.length;
    }
    std::size_t from = 0, to = characters.size();
    std::string out;
    if (width > 0 && characters.size() > width) {
        if (elide == Elide::Start) {
            // The ellipsis counts towards the width: "abcdefgh" at width 5 gives from = 8 - 4 = 4,
            // so "efgh" follows it.
            from = to - (width - 1);
            out = "\xE2\x80\xA6";
        } else {
            to = width - 1;
        }
    }
    for (std::size_t i = from; i < to; ++i) out += characters[i];
    // True only after a cut at the end; a cut at the start leaves `to` at the full count.
    if (to < characters.size()) out += "\xE2\x80\xA6";
    return out;
}

}  // namespace vokt::eval
