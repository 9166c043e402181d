/*
 * Streams one HTML page, with its style sheet and SVG charts inline, from the figures of an
 * evaluation run. writeHtmlReport writes the head and then calls the section writers in reading
 * order; they take their numbers from the same const Summary and keep nothing between calls. A
 * section with nothing to report either returns before it writes a tag or says so in a note. The
 * small text helpers return either plain text, which the caller must escape with h, or finished
 * markup, which must not be escaped again. Charts and score tables hold pointers into the Summary,
 * so it has to stay alive and unchanged until the page is written.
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

// One colour for each kind of figure, so a reader can tell score, accuracy and time charts apart.
// They are handed to the SVG functions as arguments, not set in kStyle.
constexpr const char* kScoreColour = "#2f6db5";
constexpr const char* kAccuracyColour = "#3a9a5b";
constexpr const char* kTimeColour = "#7a63b3";

// Pairs a status with the fill used for both its part of the stacked bar and its swatch in the
// table below, so the table serves as the bar's key.
struct StatusLook {
    Status status;
    const char* colour;
};
constexpr StatusLook kStatusLooks[] = {
    {Status::Ok, "#3a9a5b"}, {Status::Failed, "#c0392b"}, {Status::Timeout, "#e08a1e"}, {Status::Crashed, "#6d4c9f"}};

// Written into the page's <style> element as it stands, without escaping. Several selectors are
// matched by class names built at run time: .status.ok and its siblings by statusName,
// .verdict.wrong and .verdict.miss by the verdict words of writeRecogRows, and .w.low, .w.mis and
// .w.gone by wordLook. Renaming one side alone loses the styling without any error. The raw string
// ends at the first closing parenthesis followed by a double quote, so the CSS must not contain
// that pair.
constexpr const char* kStyle = R"(
:root { --ink: #1f2933; --muted: #5f6b7a; --line: #d9dee3; --soft: #f4f6f8; }
* { box-sizing: border-box; }
html { background: #fff; }
body { margin: 0 auto; max-width: 1040px; padding: 28px 36px 48px; color: var(--ink);
       font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", "Liberation Sans", sans-serif; }
h1 { font-size: 26px; margin: 0 0 4px; }
h2 { font-size: 19px; margin: 34px 0 10px; padding-bottom: 4px; border-bottom: 2px solid var(--line); }
h3 { font-size: 15px; margin: 20px 0 4px; }
h4 { font-size: 14px; margin: 14px 0 2px; }
p { margin: 6px 0; }
.about { color: var(--muted); margin: 0; font-size: 13px; overflow-wrap: break-word; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: 1px 14px; margin: 8px 0 0; font-size: 13px; }
dl.facts dt { color: var(--muted); }
dl.facts dd { margin: 0; overflow-wrap: break-word; font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 12.5px; }
.note { color: var(--muted); font-size: 13px; }
.cards { display: grid; grid-template-columns: repeat(auto-fit, minmax(150px, 1fr)); gap: 12px; margin: 22px 0 8px; }
.card { border: 1px solid var(--line); border-radius: 8px; padding: 10px 14px; background: var(--soft); }
.card .value { font-size: 24px; font-weight: 650; font-variant-numeric: tabular-nums; }
.card .name { color: var(--muted); font-size: 12px; text-transform: uppercase; letter-spacing: .05em; }
.card.cut { grid-column: 1 / -1; background: #fdf1e3; border: 2px solid #d9822b; }
.card.cut .value { font-size: 20px; }
.gates { border-radius: 8px; padding: 10px 14px; margin: 14px 0; font-weight: 600; }
.gates ul { margin: 4px 0 0; padding-left: 20px; font-weight: 400; }
.gates.pass { background: #e6f4ea; border: 1px solid #9fd3ad; }
.gates.fail { background: #fbe9e7; border: 1px solid #eba59c; }
table { border-collapse: collapse; margin: 8px 0 18px; font-size: 14px; }
th, td { padding: 4px 10px; border-bottom: 1px solid var(--line); text-align: left; vertical-align: top; }
th { font-weight: 600; background: var(--soft); }
.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.text { overflow-wrap: break-word; max-width: 360px; }
td.tags { white-space: nowrap; }
table.items { width: 100%; }
tbody.recording { border-top: 2px solid #aab4be; }
.verdict.wrong, .verdict.miss { color: #b03022; font-weight: 600; }
.every .why { font-weight: 400; color: var(--muted); font-size: 12px; max-width: 220px; overflow-wrap: break-word; }
.every td.text { max-width: 300px; min-width: 7em; }
.every td.tags { white-space: normal; min-width: 9em; }
/* A path wraps only where it must, and then between its parts (<wbr>). */
td.path, .every td.path { min-width: 11em; }
details.every > summary { cursor: pointer; color: #2f6db5; font-weight: 600; margin: 6px 0 10px; }
.status { font-weight: 600; }
.status.ok { color: #2b7a46; } .status.failed { color: #b03022; }
.status.timeout { color: #b5650c; } .status.crashed { color: #5c3f88; }
.swatch { display: inline-block; width: 10px; height: 10px; border-radius: 2px; margin-right: 6px; }
.label { white-space: nowrap; }
.words { line-height: 1.9; }
.every td.words { min-width: 24em; max-width: 34em; }
.w { white-space: nowrap; padding: 0 1px; }
.w sup { font-size: 10.5px; color: var(--muted); margin-left: 2px; font-variant-numeric: tabular-nums; }
.w.low .t { text-decoration: underline dashed 1.5px; text-underline-offset: 3px; color: #9a4f08; }
.w.low sup { color: #9a4f08; font-weight: 700; }
.w.mis .t { text-decoration: underline wavy 1.5px; text-underline-offset: 3px; color: #b03022; }
.w.gone .t { text-decoration: line-through 2px; color: #b03022; }
.w.mis sup, .w.gone sup { color: #b03022; font-weight: 700; }
.w .heard { font-size: 12px; font-style: italic; color: var(--muted); margin-left: 2px; }
.legend { font-size: 13px; color: var(--muted); margin: 4px 0 8px; }
.legend .w { margin: 0 4px 0 10px; color: var(--ink); }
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
  .every .why { font-weight: 400; color: var(--muted); font-size: 12px; max-width: 220px; overflow-wrap: break-word; }
.every td.text { max-width: 300px; min-width: 7em; }
.every td.tags { white-space: normal; min-width: 9em; }
details.every > summary { display: none; }
  .every td.words { min-width: 20em; max-width: none; }
  .every td.path { min-width: 10em; }
  details.every::details-content { content-visibility: visible; display: block; }
  .card, th { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

// Short name for the escaping that text from the run needs before it enters the page. Apply it
// once, at the point of output: a second pass would show the entities themselves to the reader.
std::string h(std::string_view text) { return escapeHtml(text); }

// Takes a rate as a fraction, so 0.873 gives 87.3%. A rate that is not finite, such as one divided
// out of zero items, becomes an en dash.
std::string percent(double rate) { return std::isfinite(rate) ? fixed(rate * 100, 1) + "%" : "\xE2\x80\x93"; }

// As percent, but the value is already on its final scale and is not multiplied. Not-a-number is
// the signal for "no figure" and shows as an en dash, which scoreTable relies on for the mean of
// an empty group.
std::string score(double value) { return std::isfinite(value) ? fixed(value, 1) : "\xE2\x80\x93"; }

// Gives the group of items without a label or tag value a visible name. Code that has to tell that
// group apart must test the raw value for emptiness before calling this, as writeCards does.
std::string groupName(const std::string& value) { return value.empty() ? "(none)" : value; }

// Content goes in as markup, so that cells can hold spans and line-break hints; plain text must be
// escaped by the caller. Without a class the attribute is left out altogether.
std::string cell(const std::string& content, const char* cls = nullptr) {
    if (!cls) return "<td>" + content + "</td>";
    return "<td class=\"" + std::string(cls) + "\">" + content + "</td>";
}

// The flag marks a numeric column, whose heading gets the class n and is right-aligned like the
// cells written with that class. Names are copied into the result during the call, so a pointer
// from c_str() is enough.
std::string headings(std::initializer_list<std::pair<const char*, bool>> columns) {
    std::string out = "<thead><tr>";
    for (const auto& [name, numeric] : columns) {
        out += numeric ? "<th class=\"n\">" : "<th>";
        out += h(name);
        out += "</th>";
    }
    return out + "</tr></thead>";
}

// The status name serves both as the visible text and as a CSS class, and so must match the
// .status rules in kStyle to get its colour.
std::string statusCell(Status status) {
    return "<td class=\"status " + std::string(statusName(status)) + "\">" + statusName(status) + "</td>";
}

// Joins tags as name=value with a comma and a space between them, in the order the container
// gives. No tags give an empty string. The result is plain text, so callers pass it through h.
std::string tagsText(const Tags& tags) {
    std::string out;
    for (const auto& [name, value] : tags) {
        if (!out.empty()) out += ", ";
        out += name + "=" + value;
    }
    return out;
}

// The curly quotation marks are written as UTF-8 bytes, which read correctly because the page
// declares that charset. The text inside is not escaped here.
std::string quoted(const std::string& text) { return "\xE2\x80\x9C" + text + "\xE2\x80\x9D"; }

// An Assess item's label as its cells show it; a Recog item has none.
std::string labelCell(const ItemRecord& r) {
    // A Recog item still gets an empty cell, since the row must have as many cells as the table
    // has headings.
    return cell(r.operation == Operation::Assess ? h(groupName(r.expected)) : "", "label");
}

// The marks of a word's score. Each reads without colour: the underline's
// style (or the strike), a symbol after the score, and the legend's words.
struct WordLook {
    // The pointers are not owned: they refer to string literals, which last as long as the
    // program. A look built from a temporary string would dangle.
    const char* cls;
    // Written after the score without escaping, so it must be harmless as markup. It is empty for
    // the looks that need no symbol.
    const char* symbol;
    const char* meaning;
};

WordLook wordLook(const WordRecord& w) {
    // The kind outranks the score: a word marked mispronounced gets the wavy underline even with a
    // score of 90. Only a Good word goes on to the threshold below.
    switch (w.kind) {
        case WordKind::Missing:
            return {"w gone", "\xE2\x88\x85", "missing"};  // the empty set sign
        case WordKind::Mispronounced:
            return {"w mis", "\xE2\x89\x88", "mispronounced"};  // almost equal to
        case WordKind::Good:
            break;
    }
    // The comparison is strict, so a word scored exactly kLowWordScore counts as good. The literal
    // 50 in the texts of the legend and of writeWords has to follow if that constant changes.
    if (w.score < kLowWordScore) return {"w low", "", "below 50"};
    return {"w", "", "good"};
}

// Words show whole numbers, unlike the one decimal of item scores, because the figure sits in a
// small superscript beside each word.
std::string wordScore(double value) { return std::isfinite(value) ? fixed(value, 0) : "\xE2\x80\x93"; }

// Takes plain text for the word and for what was heard, and does the escaping itself, so callers
// must not escape first. With the word "water", the value 31, the mispronounced look and "wart" as
// heard, the tooltip reads: mispronounced, score 31, heard “wart”.
std::string markedWord(const std::string& word, double value, const WordLook& look, const std::string& heard) {
    std::string title = std::string(look.meaning) + ", score " + wordScore(value);
    if (!heard.empty()) title += ", heard " + quoted(heard);
    // The title is escaped as a whole, after it is put together, since it goes into a quoted
    // attribute where a stray quotation mark in the heard text would end the value early.
    std::string out = "<span class=\"" + std::string(look.cls) + "\" title=\"" + h(title) + "\"><span class=\"t\">" +
                      h(word) + "</span><sup>" + wordScore(value) + look.symbol + "</sup>";
    if (!heard.empty()) out += "<span class=\"heard\">(" + h(quoted(heard)) + ")</span>";
    return out + "</span>";
}

// An Assess item's text as its words, each marked by its score.
std::string wordsHtml(const ItemRecord& r) {
    std::string out;
    for (const WordRecord& w : r.words) {
        // The space between the spans is the place where the line can wrap: the style sets each .w
        // span to nowrap, so that a score stays with its word.
        if (!out.empty()) out += ' ';
        out += markedWord(w.word, w.score, wordLook(w), w.heard);
    }
    return out;
}

// The samples are drawn by markedWord, and the low, mispronounced and missing ones get their look
// from wordLook, so the legend keeps the same marks as the table. The numbers shown are the ones
// passed to markedWord; the records serve only to choose the look.
std::string wordLegend() {
    WordRecord low, mis, gone;
    low.score = 42;
    mis.kind = WordKind::Mispronounced;
    mis.score = 31;
    gone.kind = WordKind::Missing;
    return "<p class=\"legend\">Each word carries its score, 0 to 100: " +
           markedWord("word", 87, {"w", "", "good"}, "") + " 50 or more, " + markedWord("word", 42, wordLook(low), "") +
           " below 50 (dashed underline), " + markedWord("word", 31, wordLook(mis), "wart") +
           " mispronounced (wavy underline, \xE2\x89\x88), with what was heard when the engine said, " +
           markedWord("word", 0, wordLook(gone), "") + " missing (struck through, \xE2\x88\x85).</p>\n";
}

// What became of an item: its score or sentence, or why there is none.
std::string outcomeText(const ItemRecord& r) {
    // The result is plain text that callers escape. An Assess item that succeeded gives its score,
    // a Recog item its sentence in quotation marks, a failed call its error code followed by the
    // description; timeouts and crashes have the description alone.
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
    // Avoids an empty list. An interrupted run is worth stating even when there are no facts, so
    // either one is enough to open it.
    if (options.facts.empty() && !options.interrupted) return;
    out << "<dl class=\"facts\">\n";
    // The interruption comes first in the list, because it limits what the figures further down
    // the page cover. The value may be dereferenced only under this test.
    if (options.interrupted) {
        out << "<dt>Run</dt><dd>" << h(interruptionText(*options.interrupted))
            << "; every figure is of the items that finished</dd>\n";
    }
    // The facts are mostly paths and command lines: they wrap between
    // their parts.
    for (const auto& fact : options.facts)
        out << "<dt>" << h(fact.name) << "</dt><dd>" << breakablePath(fact.value) << "</dd>\n";
    out << "</dl>\n";
}

// Above this many labels the cards give their number, not a card each.
constexpr std::size_t kLabelCards = 6;

// The cards are a digest of the sections below and use the same Summary figures. The lambda
// escapes both the name and the value, so it takes plain text such as a label's group name.
void writeCards(std::ostream& out, const Summary& s, const ReportOptions& options) {
    const auto card = [&](const std::string& name, const std::string& value) {
        out << "<div class=\"card\"><div class=\"name\">" << h(name) << "</div><div class=\"value\">" << h(value)
            << "</div></div>\n";
    };
    out << "<div class=\"cards\">\n";
    // This card is written by hand because it needs the extra class cut, which makes it span the
    // full width of the grid. writeFacts has stated the same thing already; here it stands beside
    // the figures it qualifies.
    if (options.interrupted) {
        out << "<div class=\"card cut\"><div class=\"name\">Run</div><div class=\"value\">"
            << h(interruptionText(*options.interrupted)) << "</div></div>\n";
    }
    card("Items", decimal(s.items));
    card("Succeeded", decimal(s.count(Status::Ok)));
    card("Unsuccessful", decimal(s.unsuccessful()));
    // With no judged items there is no rate to show, so the card is left out. The same test
    // decides whether writeAccuracy writes its section.
    if (s.accuracy.judged > 0) card("Recog accuracy", percent(s.accuracy.rate()));
    // A median score for each label: labels score apart by design, and one
    // median of them all would say nothing of any.
    const auto& labels = s.byLabel.groups;
    // Three cases. A single group with an empty label means the run used no labels, and the card
    // says just "Median score". Up to kLabelCards groups get a card each, so labels a and b give
    // "Median score, a" and "Median score, b". With seven or more, only their number is shown. A
    // run without any groups falls into the second case and adds no card.
    if (labels.size() == 1 && labels.front().value.empty()) {
        card("Median score", score(labels.front().scores.median()));
    } else if (labels.size() <= kLabelCards) {
        for (const auto& g : labels) card("Median score, " + groupName(g.value), score(g.scores.median()));
    } else {
        card("Assess labels", decimal(labels.size()));
    }
    if (s.seconds.count() > 0) card("Median call", formatDuration(s.seconds.median()));
    out << "</div>\n";
}

void writeGates(std::ostream& out, const ReportOptions& options) {
    // Nothing is written when no gates were checked, so that silence is not mistaken for a pass.
    // An empty failure list means success only once this test has been made.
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
    // The bar and the table both walk kStatusLooks, which keeps their order and colours in step.
    std::vector<BarPart> parts;
    for (const auto& look : kStatusLooks) parts.push_back({statusName(look.status), s.count(look.status), look.colour});
    out << stackedBarSvg(parts) << '\n';
    out << "<table>" << headings({{"status", false}, {"items", true}, {"share", true}}) << "<tbody>";
    for (const auto& look : kStatusLooks) {
        // The share is of all items, so 5 timeouts among 200 items give 2.5%. A run with no items
        // shows a dash in place of a division by zero.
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

// One writer for two layouts. With recognition set, a row has six cells and leaves out the
// operation, label and status; otherwise it has eight. Each heading list must agree with the cells
// written in the loop, in number and in order, or the columns shift.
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
                         {"label", false},
                         {"audio", false},
                         {"status", false},
                         {"outcome", false},
                         {"tags", false},
                         {"seconds", true}});
    }
    out << "<tbody>";
    for (const auto& r : items) {
        out << "<tr>" << cell(decimal(r.line), "n")
            << (recognition ? "" : cell(operationName(r.operation)) + labelCell(r))
            << cell(breakablePath(r.audio), "text path");
        // Misrecognised items did finish, so the expected and recognised sentences stand side by
        // side. In the general layout a single outcome cell has to serve successes and failures
        // alike.
        if (recognition) {
            out << cell(h(r.expected), "text") << cell(h(r.sentence), "text");
        } else {
            out << statusCell(r.status) << cell(h(outcomeText(r)), "text");
        }
        // The class "text path" of the audio cell and the classes here drive the wrapping rules of
        // kStyle; seconds are shown to the millisecond.
        out << cell(h(tagsText(r.tags)), "tags") << cell(fixed(r.seconds, 3), "n") << "</tr>";
    }
    out << "</tbody></table>\n";
}

void writeAccuracy(std::ostream& out, const Summary& s) {
    if (s.accuracy.judged == 0) return;
    out << "<section id=\"accuracy\">\n<h2>Recog accuracy</h2>\n";
    // The items that did not finish are found as the remainder: 20 judged, 15 matched and 3
    // misrecognised leave 2. This holds only while matched and missedTotal count separate items
    // out of those judged.
    out << "<p><strong>" << percent(s.accuracy.rate()) << "</strong> of " << decimal(s.accuracy.judged)
        << " Recog items with an expected sentence were recognised exactly (" << decimal(s.accuracy.matched)
        << " matched, " << decimal(s.missedTotal) << " misrecognised, "
        << decimal(s.accuracy.judged - s.accuracy.matched - s.missedTotal)
        << " did not finish and count as misses).</p>\n";
    for (const auto& grouping : s.byTag) {
        // The chart rows and the table are built side by side in memory, because only after the
        // loop is it known whether the tag has any judged group to show.
        std::vector<BarRow> rows;
        std::string table =
            "<table>" +
            headings({{grouping.name.c_str(), false}, {"judged", true}, {"matched", true}, {"accuracy", true}}) +
            "<tbody>";
        for (const auto& g : grouping.groups) {
            // A group made up of Assess items, or of Recog items without an expected sentence, has
            // no accuracy and would only add an empty bar.
            if (g.accuracy.judged == 0) continue;
            // The bar's caption carries the counts as well, for example 75.0% (3/4), so that a
            // high rate from a handful of items can be seen for what it is.
            rows.push_back({groupName(g.value), g.accuracy.rate(),
                            percent(g.accuracy.rate()) + " (" + decimal(g.accuracy.matched) + "/" +
                                decimal(g.accuracy.judged) + ")"});
            table += "<tr>" + cell(h(groupName(g.value))) + cell(decimal(g.accuracy.judged), "n") +
                     cell(decimal(g.accuracy.matched), "n") + cell(percent(g.accuracy.rate()), "n") + "</tr>";
        }
        if (rows.empty()) continue;
        out << "<figure class=\"grouping\" style=\"margin:0\"><h3>By " << h(grouping.name) << "</h3>\n"
            << barChartSvg(rows, kAccuracyColour) << '\n'
            << table << "</tbody></table></figure>\n";
    }
    out << "<h3 id=\"misrecognised\">Misrecognised items</h3>\n";
    if (s.missed.empty()) {
        out << "<p class=\"note\">None: every Recog item that finished gave its expected sentence.</p>\n";
    } else {
        // The summary may hold fewer records than it counted. missedTotal is the true number, and
        // the note appears only when the list was cut short.
        if (s.missed.size() < s.missedTotal) {
            out << "<p class=\"note\">The first " << decimal(s.missed.size()) << " of " << decimal(s.missedTotal)
                << " by manifest line.</p>\n";
        }
        writeItemTable(out, s.missed, true);
    }
    out << "</section>\n";
}

// A table of score figures: a row for each group, named by the cells
// before its figures (a label, or a label and a tag's value).
struct ScoreRow {
    // Needs one entry for each heading passed to scoreTable, since the figures follow directly
    // after these cells.
    std::vector<std::string> names;
    // Borrowed from the Summary and never null in the rows built here; scoreTable dereferences it
    // without a test.
    const Distribution* values;
};

std::string scoreTable(const std::vector<std::string>& headingNames, const std::vector<ScoreRow>& rows) {
    std::string table = "<table><thead><tr>";
    for (const auto& name : headingNames) table += "<th>" + h(name) + "</th>";
    for (const char* name : {"scored", "p10", "median", "p90", "mean"}) table += "<th class=\"n\">" + h(name) + "</th>";
    table += "</tr></thead><tbody>";
    for (const auto& row : rows) {
        const Distribution& d = *row.values;
        double sum = 0;
        for (double v : d.values) sum += v;
        // Scores of 60, 80 and 100 give a mean of 80.0. An empty distribution gives not-a-number,
        // which score turns into a dash.
        const double mean = d.count() ? sum / static_cast<double>(d.count()) : std::nan("");
        table += "<tr>";
        for (const auto& name : row.names) table += cell(h(name));
        table += cell(decimal(d.count()), "n") + cell(score(d.percentile(10)), "n") + cell(score(d.median()), "n") +
                 cell(score(d.percentile(90)), "n") + cell(score(mean), "n") + "</tr>";
    }
    return table + "</tbody></table>\n";
}

void writeScores(std::ostream& out, const Summary& s) {
    if (s.assessItems == 0) return;
    // One axis, taken from the scores of the whole run, is used for each box plot and histogram in
    // this section. Were it worked out chart by chart, boxes at the same position would stand for
    // different scores.
    const AxisRange range = scoreAxis(s.scores);
    out << "<section id=\"scores\">\n<h2>Assess scores</h2>\n";
    out << "<p>" << decimal(s.scores.count()) << " of " << decimal(s.assessItems) << " Assess items were scored";
    if (s.scores.notFinite > 0)
        out << "; " << decimal(s.scores.notFinite) << " more were scored not a number and are left out";
    out << ". Each label stands on its own, since labels score apart by design: a tag's groups are shown "
           "within each label. Boxes span the 25th to 75th percentile, whiskers the 10th to 90th, the bar is the "
           "median.</p>\n";

    std::vector<BoxRow> labelRows;
    std::vector<ScoreRow> labelTable;
    // The loop variable must stay a reference: the rows keep the address of g.scores, and with a
    // copy that address would be dead by the time the chart is drawn.
    for (const auto& g : s.byLabel.groups) {
        labelRows.push_back({"label " + groupName(g.value), &g.scores});
        labelTable.push_back({{groupName(g.value)}, &g.scores});
    }
    out << "<figure style=\"margin:0\"><h3>By label</h3>\n"
        << boxPlotSvg(labelRows, range, kScoreColour) << '\n'
        << scoreTable({"label"}, labelTable) << "</figure>\n";

    out << "<div class=\"multiples\">\n";
    for (const auto& g : s.byLabel.groups) {
        out << "<div><h3>Distribution, label " << h(groupName(g.value)) << " <span class=\"note\">("
            << decimal(g.scores.count()) << " scored)</span></h3>\n"
            << histogramSvg(g.scores, range, 20, "", false, kScoreColour, 470) << "</div>\n";
    }
    out << "</div>\n";

    // A tag's groups within each label, label by label on one axis; a run of
    // one label names the groups alone.
    const bool labelled = s.byLabel.groups.size() > 1;
    // The run's own tag list sets the order of the figures, while the scores come from each
    // label's grouping of the same name. Going label by label keeps a label's groups next to each
    // other on the chart.
    for (const auto& tag : s.byTag) {
        std::vector<BoxRow> rows;
        std::vector<ScoreRow> table;
        for (const auto& label : s.byLabel.groups) {
            for (const auto& grouping : label.byTag) {
                if (grouping.name != tag.name) continue;
                for (const auto& g : grouping.groups) {
                    // A group without scored items has no quartiles to draw, so it is left out of
                    // both the chart and the table.
                    if (g.scores.count() == 0) continue;
                    if (labelled) {
                        rows.push_back({groupName(label.value) + " \xC2\xB7 " + groupName(g.value), &g.scores});
                        table.push_back({{groupName(label.value), groupName(g.value)}, &g.scores});
                    } else {
                        rows.push_back({groupName(g.value), &g.scores});
                        table.push_back({{groupName(g.value)}, &g.scores});
                    }
                }
            }
        }
        // A tag borne only by items without a score, such as Recog items, gets no figure at all.
        if (rows.empty()) continue;
        out << "<figure style=\"margin:0\"><h3>By " << h(tag.name)
            << (labelled ? " <span class=\"note\">(within each label)</span>" : "") << "</h3>\n"
            << boxPlotSvg(rows, range, kScoreColour) << '\n'
            << (labelled ? scoreTable({"label", tag.name}, table) : scoreTable({tag.name}, table)) << "</figure>\n";
    }
    out << "</section>\n";
}

// The words each label's texts scored low most often, at most this many.
constexpr std::size_t kLowWordsShown = 15;

void writeWords(std::ostream& out, const Summary& s) {
    if (s.assessItems == 0) return;
    out << "<section id=\"words\">\n<h2>Word scores</h2>\n";
    // Says openly that word scores are absent, so that a reader does not take a missing section
    // for a clean result. The section is closed here because of the early return.
    if (s.itemsWithWords == 0) {
        out << "<p class=\"note\">This run has no word scores: the engine gave none for any Assess item.</p>\n"
            << "</section>\n";
        return;
    }
    out << "<p>" << decimal(s.itemsWithWords) << " of " << decimal(s.assessItems)
        << " Assess items have a score for each word. For each label, the words scored below 50 most often "
           "(counted in lower case, without the punctuation around them).</p>\n";
    for (const LabelWords& label : s.words) {
        // Pointers spare a copy of each word's distribution; they stay valid because the Summary
        // is not changed while the page is written.
        std::vector<const WordFigures*> low;
        for (const WordFigures& w : label.words)
            if (w.low > 0) low.push_back(&w);
        out << "<h3>Label " << h(groupName(label.label)) << " <span class=\"note\">(" << decimal(label.items)
            << (label.items == 1 ? " item" : " items") << ", " << decimal(label.words.size())
            << (label.words.size() == 1 ? " word" : " words") << ")</span></h3>\n";
        if (low.empty()) {
            out << "<p class=\"note\">No word scored below 50.</p>\n";
            continue;
        }
        out << "<table class=\"low-words\">"
            << headings({{"word", false}, {"times below 50", true}, {"times seen", true}, {"median score", true}})
            << "<tbody>";
        // No sorting happens here: the order of label.words is kept, so the words scored low most
        // often must already come first for the cut to keep the right ones. With 18 low words, 15
        // are listed and the note below counts the other 3.
        for (std::size_t i = 0; i < low.size() && i < kLowWordsShown; ++i) {
            const WordFigures& w = *low[i];
            out << "<tr>" << cell(h(w.word)) << cell(decimal(w.low), "n") << cell(decimal(w.seen), "n")
                << cell(score(w.scores.median()), "n") << "</tr>";
        }
        out << "</tbody></table>\n";
        if (low.size() > kLowWordsShown) {
            out << "<p class=\"note\">" << decimal(low.size() - kLowWordsShown)
                << " more words scored below 50 at least once.</p>\n";
        }
    }
    out << "</section>\n";
}

void writeTimes(std::ostream& out, const Summary& s) {
    // A run in which each item was refused before its call has no times but still has something to
    // say, so both counts must be zero for the section to be dropped.
    if (s.seconds.count() == 0 && s.notCalled == 0) return;
    const Distribution& d = s.seconds;
    out << "<section id=\"times\">\n<h2>Call times</h2>\n";
    if (s.notCalled > 0) {
        out << "<p class=\"note\">" << decimal(s.notCalled) << (s.notCalled == 1 ? " item was" : " items were")
            << " refused before any call (an audio file or candidate list missing) and "
            << (s.notCalled == 1 ? "is" : "are") << " left out of the call times.</p>\n";
    }
    // The code below reads the last value as the slowest call, which requires a distribution that
    // is not empty and is sorted in ascending order.
    if (d.count() == 0) {
        out << "</section>\n";
        return;
    }
    // The axis ends at the 99th percentile (rounded up) so that a few
    // timeouts do not squash every other bar into the first bin.
    const double p99 = d.percentile(99);
    // The smaller of the slowest call and 1.1 times the 99th percentile: with a slowest call of 60
    // s and a p99 of 4 s, that is 4.4. The outer max keeps the axis from having no length, using 1
    // when no call took any time and a thousandth of a second otherwise.
    const double top = std::max(d.values.back() > 0 ? 1e-3 : 1.0, std::min(d.values.back(), p99 * 1.1));
    const double step = niceStep(top, 6);
    // Rounds the end up to a whole number of steps, so 4.4 with a step of 1 becomes 5. The small
    // subtraction keeps a quotient that floating-point error has put a hair above a whole number
    // from gaining an extra, empty step.
    double high = std::ceil(top / step - 1e-9) * step;
    if (!std::isfinite(high)) high = top;  // rounding up the largest doubles overflows
    // True when at least the slowest call lies beyond the end of the axis, as 60 does with an axis
    // that ends at 5. The histogram is told, so that the cut need not pass unnoticed.
    const bool open = d.values.back() > high;
    out << histogramSvg(d, {0, high}, 30, " s", open, kTimeColour) << '\n';
    const auto duration = [](double seconds) { return cell(h(formatDuration(seconds)), "n"); };
    out << "<table>" << headings({{"items", true}, {"median", true}, {"p90", true}, {"p99", true}, {"slowest", true}})
        << "<tbody><tr>" << cell(decimal(d.count()), "n") << duration(d.median()) << duration(d.percentile(90))
        << duration(p99) << duration(d.values.back()) << "</tr></tbody></table>\n";
    if (!s.slowest.empty()) {
        out << "<h3>Slowest items</h3>\n";
        writeItemTable(out, s.slowest, false);
    }
    out << "</section>\n";
}

// Written even when nothing failed, so that the page states the good result. As with the
// misrecognised items, the kept records can be fewer than the true count from unsuccessful().
void writeUnsuccessful(std::ostream& out, const Summary& s) {
    out << "<section id=\"unsuccessful\">\n<h2>Items that did not succeed</h2>\n";
    if (s.failed.empty()) {
        out << "<p class=\"note\">None: every engine call returned success.</p>\n";
    } else {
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
    std::vector<std::vector<const ItemRecord*>> groups;
    // Keyed by views of the audio paths, which is sound because the items outlive the map. It
    // stores positions and not pointers, since groups moves its elements as it grows. The map's
    // own sorting does not reach the output.
    std::map<std::string_view, std::size_t> index;
    for (const auto& r : items) {
        if (r.operation != Operation::Assess) continue;
        // The next free position is offered for a new recording, while a known one keeps the
        // position it has. Items with audio a, b, a give two groups: the first and third item,
        // then the second.
        const auto [it, added] = index.try_emplace(r.audio, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(&r);
    }
    return groups;
}

// A status cell that also says, in small type, why an item did not succeed.
std::string statusWithReason(const ItemRecord& r) {
    std::string out = "<td class=\"status " + std::string(statusName(r.status)) + "\">" + statusName(r.status);
    // The table of every item has no outcome column, so the reason goes under the status. For a
    // status other than Ok, outcomeText yields the error code or description and never a score.
    if (r.status != Status::Ok) out += "<div class=\"why\">" + h(outcomeText(r)) + "</div>";
    return out + "</td>";
}

// An Assess item's text: its words marked by their scores when it has them,
// and why not when the engine could not give them.
std::string assessTextCell(const ItemRecord& r) {
    // The marked words replace the plain text, as they already contain it. The second class widens
    // the column and its line height to make room for the superscripts.
    if (!r.words.empty()) return cell(wordsHtml(r), "text words");
    std::string content = h(r.text);
    // The reason is added after the text has been escaped, because it brings its own markup; the
    // message itself is escaped separately.
    if (!r.wordsError.empty()) content += "<div class=\"why\">no word scores: " + h(r.wordsError) + "</div>";
    return cell(content, "text");
}

void writeAssessRows(std::ostream& out, const std::vector<ItemRecord>& items, bool withWords) {
    const auto groups = byRecording(items);
    if (groups.empty()) return;
    out << "<h3>Assess, by recording <span class=\"note\">(" << decimal(groups.size())
        << (groups.size() == 1 ? " recording" : " recordings") << ")</span></h3>\n";
    // The legend would explain marks that do not occur if no item had word scores.
    if (withWords) out << wordLegend();
    out << "<table class=\"items every\">"
        << headings({{"recording", false},
                     {"line", true},
                     {"label", false},
                     {"text", false},
                     {"score", true},
                     {"status", false},
                     {"seconds", true},
                     {"tags", false}});
    // Each recording gets a table body of its own, which lets the style draw a line above it and
    // asks the printer not to split it across pages.
    for (const auto& group : groups) {
        out << "<tbody class=\"recording\">";
        for (std::size_t i = 0; i < group.size(); ++i) {
            const ItemRecord& r = *group[i];
            out << "<tr>";
            // The first row alone carries the recording's cell, which spans the rest of its group.
            // Later rows therefore have one cell fewer than there are headings.
            if (i == 0) {
                out << "<td class=\"text path\" rowspan=\"" << group.size() << "\">" << breakablePath(r.audio)
                    << "</td>";
            }
            // The score is left blank unless the call succeeded, so that a leftover or default
            // value is not read as a result.
            out << cell(decimal(r.line), "n") << labelCell(r) << assessTextCell(r)
                << cell(r.status == Status::Ok ? score(r.score) : "", "n") << statusWithReason(r)
                << cell(fixed(r.seconds, 3), "n") << cell(h(tagsText(r.tags)), "tags") << "</tr>";
        }
        out << "</tbody>\n";
    }
    out << "</table>\n";
}

// The count only decides whether to write the table; the rows come from filtering the items, so it
// must be above zero whenever they include a Recog item.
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
    // The verdict is empty for an item that cannot be judged, "miss" for a judged one that did not
    // finish, and otherwise "right" or "wrong". It is also the cell's CSS class, and the last two
    // kinds of trouble, "wrong" and "miss", are shown in red.
    for (const auto& r : items) {
        if (r.operation != Operation::Recog) continue;
        // An item that did not finish counts as a miss, as in the accuracy.
        const char* verdict = !r.judged() ? "" : r.status != Status::Ok ? "miss" : r.matched ? "right" : "wrong";
        out << "<tr>" << cell(decimal(r.line), "n") << cell(breakablePath(r.audio), "text path")
            << cell(breakablePath(r.text), "text path") << cell(h(r.expected), "text")
            << cell(r.status == Status::Ok ? h(r.sentence) : "", "text") << "<td class=\"verdict " << verdict << "\">"
            << verdict << "</td>" << statusWithReason(r) << cell(fixed(r.seconds, 3), "n")
            << cell(h(tagsText(r.tags)), "tags") << "</tr>";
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
    // A table of exactly kItemsShownOpen items stays open. The same flag writes both the opening
    // and the closing tag, which keeps them paired.
    const bool folded = s.all.size() > kItemsShownOpen;
    if (folded) out << "<details class=\"every\"><summary>Show all " << decimal(s.all.size()) << " items</summary>\n";
    // Whether to show the legend is decided from the run's total, not item by item.
    writeAssessRows(out, s.all, s.itemsWithWords > 0);
    writeRecogRows(out, s.all, s.recogItems);
    if (folded) out << "</details>\n";
    out << "</section>\n";
}

}  // namespace

void writeHtmlReport(std::ostream& out, const Summary& summary, const ReportOptions& options) {
    // The charset declaration is needed because dashes, quotation marks and symbols are written as
    // UTF-8 bytes. The title is escaped both here and in the heading; the style sheet is not,
    // since entities are not decoded inside a style element.
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>" << h(options.title) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
    out << "<header>\n<h1>" << h(options.title) << "</h1>\n";
    writeFacts(out, options);
    for (const auto& line : options.about) out << "<p class=\"about\">" << h(line) << "</p>\n";
    out << "</header>\n";
    // The order from here on runs from the digest to the detail: cards and gates first, then the
    // breakdowns, and the long table of items last.
    writeCards(out, summary, options);
    writeGates(out, options);
    writeStatus(out, summary);
    writeAccuracy(out, summary);
    writeScores(out, summary);
    writeWords(out, summary);
    writeTimes(out, summary);
    writeUnsuccessful(out, summary);
    writeEveryItem(out, summary);
    // A tag that was asked for but found on no item would otherwise leave no trace, and its
    // absence from the charts could not be told from a mistyped name.
    for (const auto& tag : summary.missingTags) {
        out << "<p class=\"note\">No item has the tag \xE2\x80\x9C" << h(tag) << "\xE2\x80\x9D.</p>\n";
    }
    out << "<footer>Written by vokt-eval.</footer>\n</body>\n</html>\n";
}

}  // namespace vokt::eval
