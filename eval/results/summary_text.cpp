/*
 * Writes a Summary as plain text for a console: counts by status, then accuracy, scores, call
 * times and lists of single items. The section writers share the one const Summary and depend on
 * nothing that another has written. Those after the status table return or skip their heading when
 * they have nothing to show, and begin with a blank line when they do, so a skipped section leaves
 * no gap. Names, sentences and descriptions from the data go through cleanCell before they reach a
 * table or a line.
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

// The rate is a fraction, so 0.5 gives "50.0%". A rate that is not finite, such as a share of
// nothing, gives "-".
std::string percent(double rate) { return std::isfinite(rate) ? fixed(rate * 100, 1) + "%" : "-"; }

std::string groupName(const std::string& value) { return value.empty() ? "(none)" : cleanCell(value, 40); }

// The misrecognised items the console lists at most; the report lists all
// the summary kept.
constexpr std::size_t kMissedShown = 20;

void writeStatus(std::ostream& out, const Summary& s) {
    out << "Items: " << decimal(s.items) << " (Assess " << decimal(s.assessItems) << ", Recog " << decimal(s.recogItems)
        << ")\n";
    TextTable table({{"status", Align::Left}, {"items", Align::Right}});
    // The statuses are listed by hand, so a new one has to be added here or its items would be
    // missing from the table. Rows with a count of zero are kept.
    for (Status status : {Status::Ok, Status::Failed, Status::Timeout, Status::Crashed}) {
        table.addRow({statusName(status), decimal(s.count(status))});
    }
    table.write(out);
}

void writeAccuracy(std::ostream& out, const Summary& s) {
    if (s.accuracy.judged == 0) return;
    out << "\nRecog accuracy: " << percent(s.accuracy.rate()) << " (" << decimal(s.accuracy.matched) << " of "
        << decimal(s.accuracy.judged) << " matched";
    // Judged items that neither matched nor were misrecognised did not finish: 4 judged, 2 matched
    // and 1 missed leave 1. The sum needs missedTotal, not missed.size(), because the list may be
    // shorter. The numbers are unsigned, so matched and missed together must not exceed judged.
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
            // A group can hold only items that were never judged, such as Assess items; it has no
            // accuracy to show.
            if (group.accuracy.judged == 0) continue;
            table.addRow({groupName(group.value), decimal(group.accuracy.judged), decimal(group.accuracy.matched),
                          percent(group.accuracy.rate())});
        }
        // The blank line is written only after this check, so a tag without judged items leaves no
        // trace.
        if (table.empty()) continue;
        out << '\n';
        table.write(out);
    }
}

// Works for an empty distribution too: its count is 0 and its percentiles print as "-".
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
    if (s.assessItems == 0) return;
    out << "\nAssess scores: " << decimal(s.scores.count()) << " of " << decimal(s.assessItems) << " scored";
    if (s.scores.notFinite > 0) out << " (" << decimal(s.scores.notFinite) << " more scored not a number, left out)";
    out << '\n';
    TextTable labels = scoreTable("label");
    addScoreRow(labels, "(all)", s.scores);
    // The rows by label are added only when they tell more than "(all)". A single group with an
    // empty label would repeat that row, while a single named label is still worth showing.
    if (s.byLabel.groups.size() > 1 || (s.byLabel.groups.size() == 1 && !s.byLabel.groups[0].value.empty())) {
        for (const auto& group : s.byLabel.groups) addScoreRow(labels, groupName(group.value), group.scores);
    }
    out << '\n';
    labels.write(out);
    for (const auto& grouping : s.byTag) {
        TextTable table = scoreTable(cleanCell(grouping.name, 40));
        for (const auto& group : grouping.groups) {
            // A group whose scores were all not a number keeps its row, with 0 scored. A group
            // without any score at all is dropped.
            if (group.items == 0 || group.scores.count() + group.scores.notFinite == 0) continue;
            addScoreRow(table, groupName(group.value), group.scores);
        }
        if (table.empty()) continue;
        out << '\n';
        table.write(out);
    }
}

void writeTimes(std::ostream& out, const Summary& s) {
    if (s.seconds.count() == 0) return;
    out << "\nCall times of " << decimal(s.seconds.count()) << " items: median " << formatDuration(s.seconds.median())
        << ", p90 " << formatDuration(s.seconds.percentile(90)) << ", p99 " << formatDuration(s.seconds.percentile(99))
        << '\n';
}

// Describes the result in one cell, by status first, since the score and sentence are read only
// for items that ended Ok. A misrecognised sentence is shown next to the expected one, any other
// sentence alone.
std::string outcome(const ItemRecord& r) {
    switch (r.status) {
        case Status::Ok:
            if (r.operation == Operation::Assess) return "score " + fixed(r.score, 1);
            if (r.judged() && !r.matched) {
                return "\"" + cleanCell(r.sentence, 40) + "\", expected \"" + cleanCell(r.expected, 40) + "\"";
            }
            return "\"" + cleanCell(r.sentence, 40) + "\"";
        case Status::Failed:
            // The space belongs to the description, so a code without one ends cleanly, as in
            // "0x80004005".
            return formatHresult(r.hresult) + (r.description.empty() ? "" : " " + cleanCell(r.description, 60));
        case Status::Timeout:
        case Status::Crashed:
            return cleanCell(r.description, 60);
    }
    // Reached only for a value outside the cases above. Without a default label, a compiler can
    // warn when a new Status has no case.
    return {};
}

// The columns here and the cells in addItemRow must stay in the same order and number.
TextTable itemTable(const char* first) {
    return TextTable({{first, Align::Right},
                      {"line", Align::Right},
                      {"operation", Align::Left},
                      {"audio", Align::Left},
                      {"status", Align::Left},
                      {"outcome", Align::Left}});
}

void addItemRow(TextTable& table, std::string first, const ItemRecord& r) {
    // The audio path is shortened at its start, so the file name at its end stays readable.
    table.addRow({std::move(first), decimal(r.line), operationName(r.operation), cleanCell(r.audio, 40, Elide::Start),
                  statusName(r.status), outcome(r)});
}

void writeItems(std::ostream& out, const Summary& s) {
    if (!s.slowest.empty()) {
        out << "\nSlowest items:\n";
        TextTable table = itemTable("seconds");
        for (const auto& r : s.slowest) addItemRow(table, fixed(r.seconds, 3), r);
        table.write(out);
    }
    if (!s.failed.empty()) {
        out << "\nItems that did not succeed: " << decimal(s.unsuccessful());
        // The summary may keep fewer failed items than it counted; with 4 failures and 2 kept, the
        // heading gives 4 and says that the first 2 are listed.
        if (s.failed.size() < s.unsuccessful())
            out << " (the first " << decimal(s.failed.size()) << " by manifest line)";
        out << '\n';
        TextTable table = itemTable("seconds");
        for (const auto& r : s.failed) addItemRow(table, fixed(r.seconds, 3), r);
        table.write(out);
    }
    if (!s.missed.empty()) {
        const std::size_t shown = std::min(s.missed.size(), kMissedShown);
        out << "\nMisrecognised items: " << decimal(s.missedTotal);
        // Compared with the total, not the list, so the note appears whether the summary or
        // kMissedShown did the cutting: 30 missed and 30 kept still shows 20 and says so.
        if (shown < s.missedTotal) out << " (the first " << decimal(shown) << " by manifest line)";
        out << '\n';
        TextTable table = itemTable("seconds");
        for (std::size_t i = 0; i < shown; ++i) addItemRow(table, fixed(s.missed[i].seconds, 3), s.missed[i]);
        table.write(out);
    }
}

}  // namespace

void writeSummaryText(std::ostream& out, const Summary& summary) {
    writeStatus(out, summary);
    writeAccuracy(out, summary);
    writeScores(out, summary);
    writeTimes(out, summary);
    writeItems(out, summary);
    for (const auto& tag : summary.missingTags) out << "\nNo item has the tag \"" << cleanCell(tag) << "\".\n";
}

}  // namespace vokt::eval
