/*
 * Writes a run's Summary as one HTML page, with its style sheet and SVG charts inline.
 * writeHtmlReport calls one writer per section, in page order, and each appends to the same
 * stream; most sections leave themselves out when they have no data. The small helpers at the top
 * return pieces of markup or plain text. Plain text goes through h() when it is put into a table
 * or paragraph, while cell() expects content that is already HTML. The Summary is only read, and
 * chart rows hold pointers into it, so it must stay unchanged during the call.
 */
#include <vokt/eval/html_report.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string_view>

#include <vokt/eval/number_text.h>

#include "html_text.h"
#include "svg_chart.h"
#include "text_table.h"

namespace vokt::eval {
namespace {

constexpr const char* kScoreColour = "#2f6db5";
constexpr const char* kAccuracyColour = "#3a9a5b";
constexpr const char* kTimeColour = "#7a63b3";

struct StatusLook {
    Status status;
    const char* colour;
};
// Sets both the colours and the order for the status bar and the table under it, so the swatches
// match the bar. A status missing from this list would get neither a bar part nor a row.
constexpr StatusLook kStatusLooks[] = {
    {Status::Ok, "#3a9a5b"}, {Status::Failed, "#c0392b"}, {Status::Timeout, "#e08a1e"}, {Status::Crashed, "#6d4c9f"}};

// The class names here must agree with the markup written below. Status cells use statusName() as
// a class, so .status.ok, .status.failed and the others depend on those names, and the verdict
// words "wrong" and "miss" are classes too. The class "every" is put on the item tables as well as
// on the <details> that may fold them, so the column widths apply in both cases.
constexpr const char* kStyle = R"(
:root { --ink: #1f2933; --muted: #5f6b7a; --line: #d9dee3; --soft: #f4f6f8; }
* { box-sizing: border-box; }
html { background: #fff; }
body { margin: 0 auto; max-width: 1040px; padding: 28px 36px 48px; color: var(--ink);
       font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", "Liberation Sans", sans-serif; }
h1 { font-size: 26px; margin: 0 0 4px; }
h2 { font-size: 19px; margin: 34px 0 10px; padding-bottom: 4px; border-bottom: 2px solid var(--line); }
h3 { font-size: 15px; margin: 20px 0 4px; }
p { margin: 6px 0; }
.about { color: var(--muted); margin: 0; font-size: 13px; overflow-wrap: anywhere; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: 1px 14px; margin: 8px 0 0; font-size: 13px; }
dl.facts dt { color: var(--muted); }
dl.facts dd { margin: 0; overflow-wrap: anywhere; font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 12.5px; }
.note { color: var(--muted); font-size: 13px; }
.cards { display: grid; grid-template-columns: repeat(auto-fit, minmax(150px, 1fr)); gap: 12px; margin: 22px 0 8px; }
.card { border: 1px solid var(--line); border-radius: 8px; padding: 10px 14px; background: var(--soft); }
.card .value { font-size: 24px; font-weight: 650; font-variant-numeric: tabular-nums; }
.card .name { color: var(--muted); font-size: 12px; text-transform: uppercase; letter-spacing: .05em; }
.gates { border-radius: 8px; padding: 10px 14px; margin: 14px 0; font-weight: 600; }
.gates ul { margin: 4px 0 0; padding-left: 20px; font-weight: 400; }
.gates.pass { background: #e6f4ea; border: 1px solid #9fd3ad; }
.gates.fail { background: #fbe9e7; border: 1px solid #eba59c; }
table { border-collapse: collapse; margin: 8px 0 18px; font-size: 14px; }
th, td { padding: 4px 10px; border-bottom: 1px solid var(--line); text-align: left; vertical-align: top; }
th { font-weight: 600; background: var(--soft); }
.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.text { overflow-wrap: anywhere; max-width: 360px; }
td.tags { white-space: nowrap; }
table.items { width: 100%; }
tbody.recording { border-top: 2px solid #aab4be; }
.verdict.wrong, .verdict.miss { color: #b03022; font-weight: 600; }
.every .why { font-weight: 400; color: var(--muted); font-size: 12px; max-width: 220px; overflow-wrap: anywhere; }
.every td.text { max-width: 300px; min-width: 7em; }
.every td.tags { white-space: normal; min-width: 9em; }
details.every > summary { cursor: pointer; color: #2f6db5; font-weight: 600; margin: 6px 0 10px; }
.status { font-weight: 600; }
.status.ok { color: #2b7a46; } .status.failed { color: #b03022; }
.status.timeout { color: #b5650c; } .status.crashed { color: #5c3f88; }
.swatch { display: inline-block; width: 10px; height: 10px; border-radius: 2px; margin-right: 6px; }
svg.chart { width: 100%; height: auto; display: block; margin: 6px 0 10px; }
svg text { font-family: inherit; font-size: 13px; fill: var(--ink); }
svg text.tick { font-size: 12px; fill: var(--muted); }
svg .grid { stroke: #e6e9ed; stroke-width: 1; }
svg .axis { stroke: #9aa5b1; stroke-width: 1; }
svg .whisker { stroke: #52606d; stroke-width: 1.5; }
svg .median { stroke: #102a43; stroke-width: 3; }
.multiples { display: grid; grid-template-columns: repeat(auto-fill, minmax(440px, 1fr)); gap: 0 28px; }
footer { margin-top: 40px; color: var(--muted); font-size: 12px; }
@media print {
  body { max-width: none; padding: 0; font-size: 10.5pt; }
  section, figure, .multiples > div { break-inside: avoid; }
  h2, h3 { break-after: avoid; }
  tr, tbody.recording { break-inside: avoid; }
  /* Paper cannot be clicked: the folded table of every item prints whole. */
  .every .why { font-weight: 400; color: var(--muted); font-size: 12px; max-width: 220px; overflow-wrap: anywhere; }
.every td.text { max-width: 300px; min-width: 7em; }
.every td.tags { white-space: normal; min-width: 9em; }
details.every > summary { display: none; }
  details.every::details-content { content-visibility: visible; display: block; }
  .card, th { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

std::string h(std::string_view text) { return escapeHtml(text); }

// A rate of 0.5 gives "50.0%". A rate that is not finite gives an en dash, written as UTF-8 bytes,
// so that no "nan" reaches the page.
std::string percent(double rate) { return std::isfinite(rate) ? fixed(rate * 100, 1) + "%" : "\xE2\x80\x93"; }

std::string score(double value) { return std::isfinite(value) ? fixed(value, 1) : "\xE2\x80\x93"; }

// Gives items without a value for a tag or label a visible name instead of a blank row heading.
std::string groupName(const std::string& value) { return value.empty() ? "(none)" : value; }

// The content goes in as it stands, so callers must pass text from the run through h() first. The
// class "n" right-aligns numbers and keeps them on one line.
std::string cell(const std::string& content, const char* cls = nullptr) {
    if (!cls) return "<td>" + content + "</td>";
    return "<td class=\"" + std::string(cls) + "\">" + content + "</td>";
}

// The flag marks a numeric column, whose heading then gets the same "n" class as its cells and
// lines up with them. Names are escaped here because some of them are tag names from the run.
std::string headings(std::initializer_list<std::pair<const char*, bool>> columns) {
    std::string out = "<thead><tr>";
    for (const auto& [name, numeric] : columns) {
        out += numeric ? "<th class=\"n\">" : "<th>";
        out += h(name);
        out += "</th>";
    }
    return out + "</tr></thead>";
}

std::string statusCell(Status status) {
    return "<td class=\"status " + std::string(statusName(status)) + "\">" + statusName(status) + "</td>";
}

// Joins tags as plain text, such as "voice=slt, noise=clean". The result is not escaped, so
// callers wrap it in h().
std::string tagsText(const Tags& tags) {
    std::string out;
    for (const auto& [name, value] : tags) {
        if (!out.empty()) out += ", ";
        out += name + "=" + value;
    }
    return out;
}

std::string quoted(const std::string& text) { return "\xE2\x80\x9C" + text + "\xE2\x80\x9D"; }

// What became of an item: its score or sentence, or why there is none.
std::string outcomeText(const ItemRecord& r) {
    // Returns plain text for the caller to escape. The default branch serves timeouts and crashes,
    // which are told by their description alone; the HRESULT is shown just for a failed call.
    switch (r.status) {
        case Status::Ok:
            return r.operation == Operation::Assess ? "score " + score(r.score) : quoted(r.sentence);
        case Status::Failed:
            return formatHresult(r.hresult) + " " + r.description;
        default:
            return r.description;
    }
}

void writeFacts(std::ostream& out, const ReportOptions& options) {
    if (options.facts.empty()) return;
    out << "<dl class=\"facts\">\n";
    for (const auto& fact : options.facts) out << "<dt>" << h(fact.name) << "</dt><dd>" << h(fact.value) << "</dd>\n";
    out << "</dl>\n";
}

// The first three cards are always written. The others depend on the run, so one without Recog
// items, for example, shows no accuracy card instead of an empty one.
void writeCards(std::ostream& out, const Summary& s) {
    const auto card = [&](const std::string& name, const std::string& value) {
        out << "<div class=\"card\"><div class=\"name\">" << h(name) << "</div><div class=\"value\">" << h(value)
            << "</div></div>\n";
    };
    out << "<div class=\"cards\">\n";
    card("Items", decimal(s.items));
    card("Succeeded", decimal(s.count(Status::Ok)));
    card("Unsuccessful", decimal(s.unsuccessful()));
    if (s.accuracy.judged > 0) card("Recog accuracy", percent(s.accuracy.rate()));
    // Appears as soon as there are Assess items, whether or not any was scored; score() shows a
    // median that is not finite as a dash.
    if (s.assessItems > 0) card("Median score", score(s.scores.median()));
    if (s.seconds.count() > 0) card("Median call", formatDuration(s.seconds.median()));
    out << "</div>\n";
}

void writeGates(std::ostream& out, const ReportOptions& options) {
    // An empty failure list alone is not enough to report success: without this flag, a run for
    // which no gates were checked would show "Every gate passed."
    if (!options.gatesChecked) return;
    if (options.gateFailures.empty()) {
        out << "<div class=\"gates pass\">Every gate passed.</div>\n";
        return;
    }
    out << "<div class=\"gates fail\">" << decimal(options.gateFailures.size())
        << (options.gateFailures.size() == 1 ? " gate" : " gates") << " failed:<ul>";
    for (const auto& failure : options.gateFailures) {
        out << "<li><code>" << h(failure.gate) << "</code>: " << h(failure.message) << "</li>";
    }
    out << "</ul></div>\n";
}

void writeStatus(std::ostream& out, const Summary& s) {
    out << "<section id=\"status\">\n<h2>Items by status</h2>\n";
    std::vector<BarPart> parts;
    // Parts are added even for a count of 0, so the parts and the table rows below stay in step.
    for (const auto& look : kStatusLooks) parts.push_back({statusName(look.status), s.count(look.status), look.colour});
    out << stackedBarSvg(parts) << '\n';
    out << "<table>" << headings({{"status", false}, {"items", true}, {"share", true}}) << "<tbody>";
    // The share is taken of all items, so 1 of 8 gives 12.5%. With no items there is nothing to
    // divide by, and a dash is written instead.
    for (const auto& look : kStatusLooks) {
        const std::uint64_t n = s.count(look.status);
        out << "<tr><td><span class=\"swatch\" style=\"background:" << look.colour << "\"></span>"
            << statusName(look.status) << "</td>" << cell(decimal(n), "n")
            << cell(s.items ? percent(static_cast<double>(n) / static_cast<double>(s.items)) : "\xE2\x80\x93", "n")
            << "</tr>";
    }
    out << "</tbody></table>\n";
    out << "<p class=\"note\">" << decimal(s.assessItems) << " Assess and " << decimal(s.recogItems)
        << " Recog items.</p>\n";
    out << "</section>\n";
}

// One table in two layouts. With recognition set it has six columns and compares the expected with
// the recognised sentence; otherwise it has seven and shows operation, status and outcome.
// Headings and cells are written by separate branches, so a column added to one must be added to
// the other in the same place.
void writeItemTable(std::ostream& out, const std::vector<ItemRecord>& items, bool recognition) {
    out << "<table class=\"items\">";
    if (recognition) {
        out << headings({{"line", true},
                         {"audio", false},
                         {"expected", false},
                         {"recognised", false},
                         {"tags", false},
                         {"seconds", true}});
    } else {
        out << headings({{"line", true},
                         {"operation", false},
                         {"audio", false},
                         {"status", false},
                         {"outcome", false},
                         {"tags", false},
                         {"seconds", true}});
    }
    out << "<tbody>";
    for (const auto& r : items) {
        out << "<tr>" << cell(decimal(r.line), "n") << (recognition ? "" : cell(operationName(r.operation)))
            << cell(h(r.audio), "text");
        if (recognition) {
            out << cell(h(r.expected), "text") << cell(h(r.sentence), "text");
        } else {
            out << statusCell(r.status) << cell(h(outcomeText(r)), "text");
        }
        out << cell(h(tagsText(r.tags)), "tags") << cell(fixed(r.seconds, 3), "n") << "</tr>";
    }
    out << "</tbody></table>\n";
}

void writeAccuracy(std::ostream& out, const Summary& s) {
    if (s.accuracy.judged == 0) return;
    out << "<section id=\"accuracy\">\n<h2>Recog accuracy</h2>\n";
    // The number that did not finish is what is left over: with 10 judged, 7 matched and 2
    // misrecognised, it is 1. This relies on matched and missedTotal being disjoint parts of
    // judged. All three kinds are in the denominator, so unfinished items lower the rate.
    out << "<p><strong>" << percent(s.accuracy.rate()) << "</strong> of " << decimal(s.accuracy.judged)
        << " Recog items with an expected sentence were recognised exactly (" << decimal(s.accuracy.matched)
        << " matched, " << decimal(s.missedTotal) << " misrecognised, "
        << decimal(s.accuracy.judged - s.accuracy.matched - s.missedTotal)
        << " did not finish and count as misses).</p>\n";
    // The bars and the table are built side by side in one pass, and nothing is written until it
    // is known that the grouping has rows.
    for (const auto& grouping : s.byTag) {
        std::vector<BarRow> rows;
        std::string table =
            "<table>" +
            headings({{grouping.name.c_str(), false}, {"judged", true}, {"matched", true}, {"accuracy", true}}) +
            "<tbody>";
        for (const auto& g : grouping.groups) {
            // A value with no judged items has no rate to draw, for example one that occurs on
            // Assess items alone.
            if (g.accuracy.judged == 0) continue;
            // The bar length is the fraction itself, and the text beside it gives the percentage
            // with its counts, such as "50.0% (2/4)".
            rows.push_back({groupName(g.value), g.accuracy.rate(),
                            percent(g.accuracy.rate()) + " (" + decimal(g.accuracy.matched) + "/" +
                                decimal(g.accuracy.judged) + ")"});
            table += "<tr>" + cell(h(groupName(g.value))) + cell(decimal(g.accuracy.judged), "n") +
                     cell(decimal(g.accuracy.matched), "n") + cell(percent(g.accuracy.rate()), "n") + "</tr>";
        }
        // Drops a tag none of whose values was judged, along with the table begun for it.
        if (rows.empty()) continue;
        out << "<figure class=\"grouping\" style=\"margin:0\"><h3>By " << h(grouping.name) << "</h3>\n"
            << barChartSvg(rows, kAccuracyColour) << '\n'
            << table << "</tbody></table></figure>\n";
    }
    out << "<h3 id=\"misrecognised\">Misrecognised items</h3>\n";
    if (s.missed.empty()) {
        out << "<p class=\"note\">None: every Recog item that finished gave its expected sentence.</p>\n";
    } else {
        // missed may hold fewer items than were misrecognised, while missedTotal counts them all;
        // the note tells the reader when the list is cut short. Items that did not finish are not
        // part of either number.
        if (s.missed.size() < s.missedTotal) {
            out << "<p class=\"note\">The first " << decimal(s.missed.size()) << " of " << decimal(s.missedTotal)
                << " by manifest line.</p>\n";
        }
        writeItemTable(out, s.missed, true);
    }
    out << "</section>\n";
}

// Makes one row per distribution, under a first column named by heading. The values pointer of a
// row must not be null.
std::string scoreTable(const std::string& heading, const std::vector<BoxRow>& rows) {
    std::string table = "<table>" +
                        headings({{heading.c_str(), false},
                                  {"scored", true},
                                  {"p10", true},
                                  {"median", true},
                                  {"p90", true},
                                  {"mean", true}}) +
                        "<tbody>";
    for (const auto& row : rows) {
        const Distribution& d = *row.values;
        double sum = 0;
        for (double v : d.values) sum += v;
        // The mean is worked out here from the raw values. An empty distribution gives NaN instead
        // of a division by zero, and score() then prints a dash.
        const double mean = d.count() ? sum / static_cast<double>(d.count()) : std::nan("");
        table += "<tr>" + cell(h(row.name)) + cell(decimal(d.count()), "n") + cell(score(d.percentile(10)), "n") +
                 cell(score(d.median()), "n") + cell(score(d.percentile(90)), "n") + cell(score(mean), "n") + "</tr>";
    }
    return table + "</tbody></table>\n";
}

void writeScores(std::ostream& out, const Summary& s) {
    if (s.assessItems == 0) return;
    // One axis, taken from all scores, is used for every chart in this section, so boxes and
    // histograms can be compared by position across labels and tags.
    const AxisRange range = scoreAxis(s.scores);
    out << "<section id=\"scores\">\n<h2>Assess scores</h2>\n";
    out << "<p>" << decimal(s.scores.count()) << " of " << decimal(s.assessItems) << " Assess items were scored";
    if (s.scores.notFinite > 0)
        out << "; " << decimal(s.scores.notFinite) << " more were scored not a number and are left out";
    out << ". Boxes span the 25th to 75th percentile, whiskers the 10th to 90th, the bar is the median.</p>\n";

    // The first row covers all items as a yardstick for the labels below it. Rows keep pointers to
    // the distributions in the Summary, not copies. Labels without any score stay in this table,
    // unlike tag values further down.
    std::vector<BoxRow> labelRows{{"all items", &s.scores}};
    for (const auto& g : s.byLabel.groups) labelRows.push_back({"label " + groupName(g.value), &g.scores});
    out << "<figure style=\"margin:0\"><h3>By label</h3>\n"
        << boxPlotSvg(labelRows, range, kScoreColour) << '\n'
        << scoreTable("label", labelRows) << "</figure>\n";

    out << "<div class=\"multiples\">\n";
    for (const auto& g : s.byLabel.groups) {
        out << "<div><h3>Distribution, label " << h(groupName(g.value)) << " <span class=\"note\">(" << g.scores.count()
            << " scored)</span></h3>\n"
            << histogramSvg(g.scores, range, 20, "", false, kScoreColour, 470) << "</div>\n";
    }
    out << "</div>\n";

    for (const auto& grouping : s.byTag) {
        std::vector<BoxRow> rows;
        for (const auto& g : grouping.groups) {
            // Tag values without scores are left out, and a tag with no scored value at all gets
            // no figure. This keeps tags that occur on Recog items alone out of the score section.
            if (g.scores.count() > 0) rows.push_back({groupName(g.value), &g.scores});
        }
        if (rows.empty()) continue;
        out << "<figure style=\"margin:0\"><h3>By " << h(grouping.name) << "</h3>\n"
            << boxPlotSvg(rows, range, kScoreColour) << '\n'
            << scoreTable(grouping.name, rows) << "</figure>\n";
    }
    out << "</section>\n";
}

void writeTimes(std::ostream& out, const Summary& s) {
    // Besides hiding an empty section, this makes the calls to values.back() below valid.
    if (s.seconds.count() == 0) return;
    const Distribution& d = s.seconds;
    out << "<section id=\"times\">\n<h2>Call times</h2>\n";
    // The axis ends at the 99th percentile (rounded up) so that a few
    // timeouts do not squash every other bar into the first bin.
    const double p99 = d.percentile(99);
    // values must be in ascending order, since back() is taken as the slowest call. With a slowest
    // call of 60 s and a p99 of 2 s, top is min(60, 2.2) = 2.2. The outer max keeps the axis from
    // having no width: at least 1 ms when some call took time, and 1 s when all times are 0.
    const double top = std::max(d.values.back() > 0 ? 1e-3 : 1.0, std::min(d.values.back(), p99 * 1.1));
    const double step = niceStep(top, 6);
    // Rounds top up to a whole number of steps: for a top of 2.2 and a step of 0.5, 4.4 becomes 5
    // and the axis ends at 2.5. Taking off 1e-9 first stops a quotient such as 5.0000000001, a
    // rounding error, from adding a whole extra step.
    double high = std::ceil(top / step - 1e-9) * step;
    if (!std::isfinite(high)) high = top;  // rounding up the largest doubles overflows
    // Tells the histogram that some calls lie beyond the end of the axis. In the example above, 60
    // is greater than 2.5, so it is true.
    const bool open = d.values.back() > high;
    out << histogramSvg(d, {0, high}, 30, " s", open, kTimeColour) << '\n';
    out << "<table>" << headings({{"items", true}, {"median", true}, {"p90", true}, {"p99", true}, {"slowest", true}})
        << "<tbody><tr>" << cell(decimal(d.count()), "n") << cell(h(formatDuration(d.median())), "n")
        << cell(h(formatDuration(d.percentile(90))), "n") << cell(h(formatDuration(p99)), "n")
        << cell(h(formatDuration(d.values.back())), "n") << "</tr></tbody></table>\n";
    if (!s.slowest.empty()) {
        out << "<h3>Slowest items</h3>\n";
        // Slow items can be of either operation and any status, so the general layout is used.
        writeItemTable(out, s.slowest, false);
    }
    out << "</section>\n";
}

// Unlike the accuracy, score and time sections, this one is written even when it has nothing to
// list, so that the reader is told outright that nothing went wrong.
void writeUnsuccessful(std::ostream& out, const Summary& s) {
    out << "<section id=\"unsuccessful\">\n<h2>Items that did not succeed</h2>\n";
    if (s.failed.empty()) {
        out << "<p class=\"note\">None: every engine call returned success.</p>\n";
    } else {
        // The list may be cut short, so its size is compared with the full count from the Summary.
        if (s.failed.size() < s.unsuccessful()) {
            out << "<p class=\"note\">The first " << decimal(s.failed.size()) << " of " << decimal(s.unsuccessful())
                << " by manifest line.</p>\n";
        }
        writeItemTable(out, s.failed, false);
    }
    out << "</section>\n";
}

// Assess items of one recording, in manifest order: the exact reading and
// its changed texts are scored against the same audio, so they are read
// together. Recordings come in the order of their first item.
std::vector<std::vector<const ItemRecord*>> byRecording(const std::vector<ItemRecord>& items) {
    // The result points into items, and the map keys view the audio strings there, so items must
    // not change while the groups are in use. For recordings a, b, a the groups are {first, third}
    // and {second}.
    std::vector<std::vector<const ItemRecord*>> groups;
    std::map<std::string_view, std::size_t> index;
    for (const auto& r : items) {
        if (r.operation != Operation::Assess) continue;
        // groups.size() is the position a new group is about to take. If the recording is already
        // known, try_emplace leaves the stored position alone and no group is added.
        const auto [it, added] = index.try_emplace(r.audio, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(&r);
    }
    return groups;
}

// A status cell that also says, in small type, why an item did not succeed.
std::string statusWithReason(const ItemRecord& r) {
    std::string out = "<td class=\"status " + std::string(statusName(r.status)) + "\">" + statusName(r.status);
    // outcomeText() is asked just for items that are not Ok, so what it returns here is a reason
    // and not a score or sentence.
    if (r.status != Status::Ok) out += "<div class=\"why\">" + h(outcomeText(r)) + "</div>";
    return out + "</td>";
}

void writeAssessRows(std::ostream& out, const std::vector<ItemRecord>& items) {
    const auto groups = byRecording(items);
    if (groups.empty()) return;
    out << "<h3>Assess, by recording <span class=\"note\">(" << decimal(groups.size())
        << (groups.size() == 1 ? " recording" : " recordings") << ")</span></h3>\n";
    out << "<table class=\"items every\">"
        << headings({{"recording", false},
                     {"line", true},
                     {"label", false},
                     {"text", false},
                     {"score", true},
                     {"status", false},
                     {"seconds", true},
                     {"tags", false}});
    for (const auto& group : groups) {
        // A table body per recording lets the style sheet draw a line above it and keep its rows
        // on one page in print.
        out << "<tbody class=\"recording\">";
        for (std::size_t i = 0; i < group.size(); ++i) {
            const ItemRecord& r = *group[i];
            out << "<tr>";
            // The recording is named once, in a cell that spans all rows of its group. Later rows
            // therefore write seven cells for the eight columns; writing the name again would push
            // them one column to the right.
            if (i == 0) {
                out << "<td class=\"text\" rowspan=\"" << group.size() << "\">" << h(r.audio) << "</td>";
            }
            // For an Assess item the expected field holds the label, which is why it fills the
            // label column. The score stays blank unless the call succeeded.
            out << cell(decimal(r.line), "n") << cell(h(r.expected)) << cell(h(r.text), "text")
                << cell(r.status == Status::Ok ? score(r.score) : "", "n") << statusWithReason(r)
                << cell(fixed(r.seconds, 3), "n") << cell(h(tagsText(r.tags)), "tags") << "</tr>";
        }
        out << "</tbody>\n";
    }
    out << "</table>\n";
}

// count must be the number of Recog items in items. It is passed in so that the heading and table
// can be skipped without searching the list first.
void writeRecogRows(std::ostream& out, const std::vector<ItemRecord>& items, std::uint64_t count) {
    if (count == 0) return;
    out << "<h3>Recog</h3>\n";
    out << "<table class=\"items every\">"
        << headings({{"line", true},
                     {"audio", false},
                     {"candidates", false},
                     {"expected", false},
                     {"recognised", false},
                     {"verdict", false},
                     {"status", false},
                     {"seconds", true},
                     {"tags", false}})
        << "<tbody>";
    for (const auto& r : items) {
        if (r.operation != Operation::Recog) continue;
        // An item that did not finish counts as a miss, as in the accuracy.
        const char* verdict = !r.judged() ? "" : r.status != Status::Ok ? "miss" : r.matched ? "right" : "wrong";
        // The candidates column shows the item's text field. A sentence is shown just for a call
        // that succeeded; otherwise the cell is left empty and the status cell gives the reason.
        out << "<tr>" << cell(decimal(r.line), "n") << cell(h(r.audio), "text") << cell(h(r.text), "text")
            << cell(h(r.expected), "text") << cell(r.status == Status::Ok ? h(r.sentence) : "", "text")
            << "<td class=\"verdict " << verdict << "\">" << verdict << "</td>" << statusWithReason(r)
            << cell(fixed(r.seconds, 3), "n") << cell(h(tagsText(r.tags)), "tags") << "</tr>";
    }
    out << "</tbody></table>\n";
}

// Every item, when the summary kept them. A long table is folded into a
// <details> on screen; the print style unfolds it, so paper shows it whole.
void writeEveryItem(std::ostream& out, const Summary& s) {
    if (s.all.empty()) return;
    out << "<section id=\"items\">\n<h2>Every item</h2>\n";
    out << "<p class=\"note\">" << decimal(s.all.size()) << (s.all.size() == 1 ? " item" : " items")
        << ": the Assess items grouped by recording, so that the texts read against one audio file stand "
           "together; the Recog items by manifest line.</p>\n";
    // A list of exactly kItemsShownOpen items is still shown open. The same flag decides on the
    // opening and the closing tag, so the two stay paired.
    const bool folded = s.all.size() > kItemsShownOpen;
    if (folded) out << "<details class=\"every\"><summary>Show all " << decimal(s.all.size()) << " items</summary>\n";
    // Both writers get the full mixed list and pick out the items of their own operation.
    writeAssessRows(out, s.all);
    writeRecogRows(out, s.all, s.recogItems);
    if (folded) out << "</details>\n";
    out << "</section>\n";
}

}  // namespace

void writeHtmlReport(std::ostream& out, const Summary& summary, const ReportOptions& options) {
    // The character set has to be declared because dashes and curly quotes are written as UTF-8
    // bytes. The title is escaped but the style sheet is not: browsers do not decode entities
    // inside <style>, so an escaped '>' would break selectors such as "details.every > summary".
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>" << h(options.title) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
    out << "<header>\n<h1>" << h(options.title) << "</h1>\n";
    writeFacts(out, options);
    for (const auto& line : options.about) out << "<p class=\"about\">" << h(line) << "</p>\n";
    out << "</header>\n";
    // The short answers come first, as cards and gate results, and the detail follows, ending with
    // the full item list.
    writeCards(out, summary);
    writeGates(out, options);
    writeStatus(out, summary);
    writeAccuracy(out, summary);
    writeScores(out, summary);
    writeTimes(out, summary);
    writeUnsuccessful(out, summary);
    writeEveryItem(out, summary);
    // A tag that was asked for but found on no item has no groups to show, so it is named here
    // instead of being dropped without a word.
    for (const auto& tag : summary.missingTags) {
        out << "<p class=\"note\">No item has the tag \xE2\x80\x9C" << h(tag) << "\xE2\x80\x9D.</p>\n";
    }
    out << "<footer>Written by vokt-eval.</footer>\n</body>\n</html>\n";
}

}  // namespace vokt::eval
