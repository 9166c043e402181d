/*
 * Prints a run's Summary as plain text for the console. writeSummaryText fixes the order of the
 * sections, and each helper reads the summary and writes straight to the stream. A section after
 * the status counts opens with its own newline and is skipped when it has nothing to tell, so
 * blank lines stand only between printed sections. Rows are gathered in a TextTable and written
 * once complete, which lets a table that stayed empty be dropped with its heading. Tag names,
 * labels, sentences, paths and descriptions pass through cleanCell first.
 */
#include <vokt/eval/number_text.h>
#include <vokt/eval/summary_text.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "text_table.h"

namespace vokt::eval {
namespace {

using Align = TextTable::Align;

// Takes a fraction: 0.5 gives "50.0%". A rate that is NaN or infinite gives a bare "-" with no
// percent sign.
std::string percent(double rate) { return std::isfinite(rate) ? fixed(rate * 100, 1) + "%" : "-"; }

std::string groupName(const std::string& value) { return value.empty() ? "(none)" : cleanCell(value, 40); }

// The misrecognised items the console lists at most; the report lists all
// the summary kept.
constexpr std::size_t kMissedShown = 20;

void writeStatus(std::ostream& out, const Summary& s) {
    out << "Items: " << decimal(s.items) << " (Assess " << decimal(s.assessItems) << ", Recog " << decimal(s.recogItems)
        << ")\n";
    TextTable table({{"status", Align::Left}, {"items", Align::Right}});
    // This list sets the order of the rows, and a status with no items still gets its row with 0.
    // A status missing here would not be shown.
    for (Status status : {Status::Ok, Status::Failed, Status::Timeout, Status::Crashed}) {
        table.addRow({statusName(status), decimal(s.count(status))});
    }
    table.write(out);
}

void writeAccuracy(std::ostream& out, const Summary& s) {
    // Without a judged item there is no rate to give, so the tables by tag are left out too.
    if (s.accuracy.judged == 0) return;
    out << "\nRecog accuracy: " << percent(s.accuracy.rate()) << " (" << decimal(s.accuracy.matched) << " of "
        << decimal(s.accuracy.judged) << " matched";
    // What is neither matched nor counted as missed, for example 4 judged - 2 matched - 1 missed =
    // 1. The counts are unsigned, so matched and missedTotal together must not exceed judged, or
    // the result wraps to a huge number.
    const std::uint64_t unfinished = s.accuracy.judged - s.accuracy.matched - s.missedTotal;
    if (unfinished == 1) out << "; 1 unfinished item counts as a miss";
    if (unfinished > 1) out << "; " << decimal(unfinished) << " unfinished items count as misses";
    out << ")\n";
    for (const auto& grouping : s.byTag) {
        TextTable table({{cleanCell(grouping.name, 40), Align::Left},
                         {"judged", Align::Right},
                         {"matched", Align::Right},
                         {"accuracy", Align::Right}});
        for (const auto& group : grouping.groups) {
            // A group may hold only items that were not judged. Its row would have no accuracy,
            // and a tag with no other groups then prints nothing at all.
            if (group.accuracy.judged == 0) continue;
            table.addRow({groupName(group.value), decimal(group.accuracy.judged), decimal(group.accuracy.matched),
                          percent(group.accuracy.rate())});
        }
        if (table.empty()) continue;
        out << '\n';
        table.write(out);
    }
}

// The cells follow the column order of scoreTable, so the two change together. Without scores the
// three figures show as "-".
void addScoreRow(TextTable& table, const std::string& name, const Distribution& scores) {
    table.addRow({name, decimal(scores.count()), fixed(scores.percentile(10), 1), fixed(scores.median(), 1),
                  fixed(scores.percentile(90), 1)});
}

TextTable scoreTable(const std::string& heading) {
    return TextTable({{heading, Align::Left},
                      {"scored", Align::Right},
                      {"p10", Align::Right},
                      {"median", Align::Right},
                      {"p90", Align::Right}});
}

void writeScores(std::ostream& out, const Summary& s) {
    // Tests the Assess items, not the scores, so a run whose Assess items all failed still reports
    // "0 of 5 scored".
    if (s.assessItems == 0) return;
    out << "\nAssess scores: " << decimal(s.scores.count()) << " of " << decimal(s.assessItems) << " scored";
    if (s.scores.notFinite > 0) out << " (" << decimal(s.scores.notFinite) << " more scored not a number, left out)";
    out << '\n';
    // Labels score apart by design (an exact reading high, a changed text
    // low), so no figure pools them: each label has its rows, and a tag's
    // groups are read within a label.
    TextTable labels = scoreTable("label");
    // Labels without any score keep their row here, unlike the groups in the tag tables below.
    for (const auto& group : s.byLabel.groups) addScoreRow(labels, groupName(group.value), group.scores);
    out << '\n';
    labels.write(out);
    // A run of one label needs no label column.
    const bool labelled = s.byLabel.groups.size() > 1;
    // One table per tag, its rows ordered by label and then by the tag's groups. The tag's own
    // pooled groups are not used; the figures come from the groupings held under each label.
    for (const auto& tag : s.byTag) {
        std::vector<TextTable::Column> columns;
        // The row code below tests the same flag. If the two disagreed, each cell would stand one
        // column off its heading.
        if (labelled) columns.push_back({"label", Align::Left});
        columns.push_back({cleanCell(tag.name, 40), Align::Left});
        for (const char* name : {"scored", "p10", "median", "p90"}) columns.push_back({name, Align::Right});
        TextTable table(std::move(columns));
        for (const auto& label : s.byLabel.groups) {
            for (const auto& grouping : label.byTag) {
                // Groupings are paired by name, so a label's tags need not come in the order of
                // the summary's.
                if (grouping.name != tag.name) continue;
                for (const auto& group : grouping.groups) {
                    // Drops groups whose items gave no score at all. A group with nothing but
                    // scores that were not numbers stays, with a count of 0.
                    if (group.items == 0 || group.scores.count() + group.scores.notFinite == 0) continue;
                    const Distribution& d = group.scores;
                    std::vector<std::string> row;
                    if (labelled) row.push_back(groupName(label.value));
                    // The elements of an initializer list are const, so cell is a copy, and that
                    // copy is moved into the row.
                    for (std::string cell : {groupName(group.value), decimal(d.count()), fixed(d.percentile(10), 1),
                                             fixed(d.median(), 1), fixed(d.percentile(90), 1)})
                        row.push_back(std::move(cell));
                    table.addRow(std::move(row));
                }
            }
        }
        if (table.empty()) continue;
        out << '\n';
        table.write(out);
    }
}

void writeTimes(std::ostream& out, const Summary& s) {
    // Both must be zero to skip the section: a run whose items were all refused still says so.
    if (s.seconds.count() == 0 && s.notCalled == 0) return;
    out << "\nCall times of " << decimal(s.seconds.count()) << " items";
    if (s.notCalled > 0)
        out << " (" << decimal(s.notCalled) << (s.notCalled == 1 ? " item" : " items")
            << " refused before a call left out)";
    // With no call times there are no percentiles to show, so the line ends after the count of
    // refused items.
    if (s.seconds.count() == 0) {
        out << '\n';
        return;
    }
    out << ": median " << formatDuration(s.seconds.median()) << ", p90 " << formatDuration(s.seconds.percentile(90))
        << ", p99 " << formatDuration(s.seconds.percentile(99)) << '\n';
}

// The last cell of an item row, chosen by status: a score or the recognised sentence on success,
// the error code on failure, and the description alone for a timeout or crash.
std::string outcome(const ItemRecord& r) {
    switch (r.status) {
        case Status::Ok:
            if (r.operation == Operation::Assess) return "score " + fixed(r.score, 1);
            // The expected sentence is added only to a judged miss; for a match it would tell
            // nothing new.
            if (r.judged() && !r.matched) {
                return "\"" + cleanCell(r.sentence, 40) + "\", expected \"" + cleanCell(r.expected, 40) + "\"";
            }
            return "\"" + cleanCell(r.sentence, 40) + "\"";
        case Status::Failed:
            return formatHresult(r.hresult) + (r.description.empty() ? "" : " " + cleanCell(r.description, 60));
        case Status::Timeout:
        case Status::Crashed:
            return cleanCell(r.description, 60);
    }
    // Reached by a status that has no case above; the cell is then blank.
    return {};
}

// A list of items; with a label column where Assess items may be listed.
TextTable itemTable(const char* first, bool labelled = true) {
    std::vector<TextTable::Column> columns{{first, Align::Right}, {"line", Align::Right}, {"operation", Align::Left}};
    if (labelled) columns.push_back({"label", Align::Left});
    for (const char* name : {"audio", "status", "outcome"}) columns.push_back({name, Align::Left});
    return TextTable(std::move(columns));
}

// Pass the same `labelled` as to itemTable, because cells are matched to headings by position
// alone.
void addItemRow(TextTable& table, std::string first, const ItemRecord& r, bool labelled = true) {
    std::vector<std::string> row{std::move(first), decimal(r.line), operationName(r.operation)};
    // An Assess item's expected column is its label; a Recog item's is the
    // sentence, which its outcome shows.
    if (labelled) row.push_back(r.operation == Operation::Assess ? groupName(r.expected) : "");
    // Cut at the start, so that a long path keeps its file name.
    row.push_back(cleanCell(r.audio, 40, Elide::Start));
    row.push_back(statusName(r.status));
    row.push_back(outcome(r));
    table.addRow(std::move(row));
}

// Lists items in the order the summary holds them, without sorting. Each heading hangs on the kept
// list, so a list kept empty hides its section even when the total is above zero.
void writeItems(std::ostream& out, const Summary& s) {
    if (!s.slowest.empty()) {
        out << "\nSlowest items:\n";
        TextTable table = itemTable("seconds");
        for (const auto& r : s.slowest) addItemRow(table, fixed(r.seconds, 3), r);
        table.write(out);
    }
    if (!s.failed.empty()) {
        out << "\nItems that did not succeed: " << decimal(s.unsuccessful());
        // The summary may keep fewer items than failed: with 4 unsuccessful and 2 kept, the note
        // reads "the first 2".
        if (s.failed.size() < s.unsuccessful())
            out << " (the first " << decimal(s.failed.size()) << " by manifest line)";
        out << '\n';
        TextTable table = itemTable("seconds");
        for (const auto& r : s.failed) addItemRow(table, fixed(r.seconds, 3), r);
        table.write(out);
    }
    if (!s.missed.empty()) {
        // Two limits apply, what the summary kept and kMissedShown. Comparing with missedTotal
        // covers both: with 30 missed and all kept, the heading says 30 and "the first 20".
        const std::size_t shown = std::min(s.missed.size(), kMissedShown);
        out << "\nMisrecognised items: " << decimal(s.missedTotal);
        if (shown < s.missedTotal) out << " (the first " << decimal(shown) << " by manifest line)";
        out << '\n';
        // Without the label column, which would be blank for Recog items. The flag is repeated in
        // addItemRow below.
        TextTable table = itemTable("seconds", false);
        for (std::size_t i = 0; i < shown; ++i) addItemRow(table, fixed(s.missed[i].seconds, 3), s.missed[i], false);
        table.write(out);
    }
}

}  // namespace

// The interruption comes first, so that the counts after it are read as those of a partial run.
void writeSummaryText(std::ostream& out, const Summary& summary, const std::optional<Interruption>& interrupted) {
    if (interrupted) out << interruptionText(*interrupted) << "\n\n";
    writeStatus(out, summary);
    writeAccuracy(out, summary);
    writeScores(out, summary);
    writeTimes(out, summary);
    writeItems(out, summary);
    for (const auto& tag : summary.missingTags) out << "\nNo item has the tag \"" << cleanCell(tag) << "\".\n";
}

}  // namespace vokt::eval
