/*
 * Renders reports from small sets of item records and checks the resulting page as plain text, by
 * searching for exact fragments of markup. reportOf passes the records through a summary and the
 * report writer into one string. The tests then search the whole page, or first cut out a piece
 * with between or everyItemLines so that a match elsewhere cannot satisfy the check. The tests
 * share no state. Because the fragments are literal, a change to attribute order, class names,
 * spacing or number format in the writer needs the same change here.
 */
#include <vokt/eval/html_report.h>

#include <gtest/gtest.h>

#include <sstream>

#include "results_fixture.h"

namespace vokt::eval {
namespace {

// Takes the same path as a real report: accumulate each record, take the summary, write the page.
// With keepItems left false the summary holds no records and the page has no table of every item,
// so a test that looks for that table must pass true.
std::string reportOf(const std::vector<ItemRecord>& records, const ReportOptions& options = {},
                     bool keepItems = false) {
    SummaryOptions summaryOptions;
    summaryOptions.keepItems = keepItems;
    SummaryAccumulator accumulator(summaryOptions);
    for (const auto& r : records) accumulator.add(r);
    std::ostringstream out;
    writeHtmlReport(out, accumulator.summary(), options);
    return out.str();
}

// The search resumes one character after each match, so overlapping matches count too. Callers
// pass an opening tag without its closing bracket ("<table"), which also matches tags with
// attributes but not the closing tag, since that has a slash after the bracket.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// Puts markup into the audio name, tags, sentences, label, error description, title, about line
// and gate message at once. The raw forms must be absent and the escaped ones present, since
// absence alone would also hold if the writer dropped the text.
TEST(HtmlReport, EscapesEveryTextFromTheRun) {
    ItemRecord hostile = test::recog(2, "<b>v</b>", "c&d", "<script>x</script>", "<img src=y>", 0.5);
    hostile.audio = "\"><svg onload=z>.wav";
    hostile.tags.push_back({"<tag>", "'q'"});
    ItemRecord failed =
        test::unsuccessful(test::assess(3, "v", "c", "<label>", 1, 0.1), Status::Failed, "</td><script>", 0x80004005u);
    ReportOptions options;
    options.title = "<title>";
    options.about = {"<about>"};
    options.gatesChecked = true;
    options.gateFailures = {{"--max-failed", "<gate>"}};
    const std::string html = reportOf({hostile, failed}, options);
    // The page has a title element of its own, so a plain "<title>" would always be found.
    // Doubling it matches only if the option's title was written unescaped straight after the real
    // tag.
    for (const char* raw : {"<script", "<img", "<b>", "<svg onload", "<title><title>", "<label>", "<tag>", "<about>",
                            "<gate>", "</td><script>", "'q'"}) {
        EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    }
    // The audio name is expected with a <wbr> before "wav": file names go through the path form of
    // escaping, which allows a break after the dot because the entity's closing semicolon counts
    // as part of a word.
    for (const char* escaped : {"&lt;script&gt;x&lt;/script&gt;", "&lt;img src=y&gt;", "&lt;b&gt;v&lt;/b&gt;",
                                "&quot;&gt;&lt;svg onload=z&gt;.<wbr>wav", "&lt;title&gt;", "c&amp;d", "&#39;q&#39;",
                                "&lt;/td&gt;&lt;script&gt;", "&lt;gate&gt;"}) {
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
    }
}

TEST(HtmlReport, IsOneSelfContainedPage) {
    const std::string html = reportOf(test::largerRun(300));
    // rfind with position 0 can match only at the very start, so this is a prefix test: nothing,
    // not even white space, may come before the doctype.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(occurrences(html, "<html"), 1u);
    // The closing tag and its line end are 8 characters, so the page must end exactly there.
    EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
    // These cover the ways a page loads or links to something else. "http:" also rules out a
    // namespace address on the svg elements, which inline SVG in HTML does not need.
    for (const char* fetching : {"<script", "<link", "<img", "src=", "href=", "url(", "@import", "http:", "https:"}) {
        EXPECT_EQ(html.find(fetching), std::string::npos) << fetching;
    }
    EXPECT_EQ(occurrences(html, "<svg"), occurrences(html, "</svg>"));
    EXPECT_EQ(occurrences(html, "<table"), occurrences(html, "</table>"));
    EXPECT_EQ(occurrences(html, "<section"), occurrences(html, "</section>"));
}

TEST(HtmlReport, ShowsTheSectionsThatTheRunHasItemsFor) {
    // Each case pairs a run with fragments its page must and must not hold. A section about one
    // operation disappears when the run has no such items, while the status and unsuccessful
    // sections stay even for an empty run.
    const struct {
        std::vector<ItemRecord> records;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {test::sampleRun(),
         {"id=\"status\"", "id=\"accuracy\"", "id=\"misrecognised\"", "id=\"scores\"", "id=\"times\"",
          "id=\"unsuccessful\"", "By voice", "By condition", "By label", "wav/<wbr>awb-<wbr>11.<wbr>wav"},
         {}},
        {{test::assess(2, "slt", "clean", "exact", 80, 0.2)},
         {"id=\"status\"", "id=\"scores\"", "id=\"times\"", "None: every engine call returned success."},
         {"id=\"accuracy\""}},
        {{test::recog(2, "slt", "clean", "red", "red", 0.2)},
         {"id=\"accuracy\"", "None: every Recog item that finished gave its expected sentence."},
         {"id=\"scores\""}},
        {{}, {"id=\"status\"", "id=\"unsuccessful\""}, {"id=\"accuracy\"", "id=\"scores\"", "id=\"times\""}},
    };
    for (const auto& c : cases) {
        const std::string html = reportOf(c.records);
        for (const char* text : c.present) EXPECT_NE(html.find(text), std::string::npos) << text;
        for (const char* text : c.absent) EXPECT_EQ(html.find(text), std::string::npos) << text;
    }
}

TEST(HtmlReport, DrawsTheLargestAndSmallestNumbersAResultsFileCanHold) {
    // A results file given to merge may hold any finite numbers; the axes
    // must neither overflow nor step forever.
    const double huge = 1.7976931348623157e308, tiny = 4.9406564584124654e-324;
    // The scores run from -huge to huge, so the plain difference of the two ends is already
    // infinite in a double. The tiny and zero times sit beside a huge one for the same reason on
    // the time axis.
    std::vector<ItemRecord> records{
        test::assess(2, "v", "c", "exact", huge, huge), test::assess(3, "v", "c", "exact", -huge, tiny),
        test::assess(4, "v", "c", "exact", tiny, 0), test::recog(5, "v", "c", "a", "a", huge)};
    const std::string html = reportOf(records);
    EXPECT_EQ(occurrences(html, "<svg"), occurrences(html, "</svg>"));
    // These search the whole page, style and wording included, so a class name or a word such as
    // "info" would fail here although no number went wrong.
    EXPECT_EQ(html.find("inf"), std::string::npos);
    EXPECT_EQ(html.find("nan"), std::string::npos);
}

// One options object moves through the three states: gates not checked, checked with no failures,
// and checked with two. The failures are handed in ready-made, so the gates are not evaluated here
// and the sample run's own figures do not matter.
TEST(HtmlReport, SaysWhetherTheGatesPassed) {
    ReportOptions options;
    EXPECT_EQ(reportOf(test::sampleRun(), options).find("class=\"gates"), std::string::npos);
    options.gatesChecked = true;
    EXPECT_NE(reportOf(test::sampleRun(), options).find("Every gate passed."), std::string::npos);
    options.gateFailures = {{"--min-accuracy", "too low"}, {"--max-failed", "too many"}};
    const std::string html = reportOf(test::sampleRun(), options);
    EXPECT_NE(html.find("2 gates failed"), std::string::npos);
    EXPECT_NE(html.find("<code>--max-failed</code>: too many"), std::string::npos);
}

// The rows of the table of every item, as the text of each row's line cell
// in page order.
std::vector<std::string> everyItemLines(const std::string& html) {
    // Reads from the items heading to the end of the page, so a later table with data rows would
    // be counted too. The result is empty when the page has no such table.
    std::vector<std::string> lines;
    const auto start = html.find("id=\"items\"");
    if (start == std::string::npos) return lines;
    const std::string cellStart = "<tr><td";  // not the heading rows
    for (auto pos = html.find(cellStart, start); pos != std::string::npos; pos = html.find(cellStart, pos + 1)) {
        // The line is the first numeric cell of the row.
        const auto n = html.find("<td class=\"n\">", pos);
        const auto end = html.find("</td>", n);
        const std::size_t open = std::string("<td class=\"n\">").size();
        lines.push_back(html.substr(n + open, end - n - open));
    }
    return lines;
}

TEST(HtmlReport, GivesEveryItemARowWithTheAssessItemsOfARecordingTogether) {
    // Lines 2 and 5 read two texts against one recording, 3 and 4 against
    // another; the Recog items follow by line.
    auto item = [](std::uint64_t line, const char* audio, const char* label, double score) {
        // The audio name is set afterwards so that several items can share one recording, which is
        // what the grouping goes by.
        ItemRecord r = test::assess(line, "slt", "clean", label, score, 0.1);
        r.audio = audio;
        return r;
    };
    std::vector<ItemRecord> records{
        item(2, "a.wav", "exact", 90),
        item(3, "b.wav", "exact", 80),
        item(4, "b.wav", "changed", 30),
        item(5, "a.wav", "changed", 40),
        test::recog(6, "awb", "clean", "red", "blue", 0.2),
        test::unsuccessful(item(7, "a.wav", "changed", 0), Status::Failed, "bad wave", 0x80070057u)};
    EXPECT_EQ(reportOf(records).find("id=\"items\""), std::string::npos)
        << "a summary that kept no records has no table of them";
    const std::string html = reportOf(records, {}, true);
    EXPECT_EQ(everyItemLines(html), (std::vector<std::string>{"2", "5", "7", "3", "4", "6"}));
    EXPECT_EQ(occurrences(html, "<tbody class=\"recording\">"), 2u);
    EXPECT_NE(html.find("rowspan=\"3\">a.<wbr>wav</td>"), std::string::npos);
    EXPECT_NE(html.find("0x80070057 bad wave"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"verdict wrong\">wrong</td>"), std::string::npos);
    EXPECT_EQ(html.find("<details"), std::string::npos) << "a short table is shown open";
}

TEST(HtmlReport, FoldsALongTableOfEveryItemAndStillListsThemAll) {
    // One more than the limit, so 51 items: the smallest run whose table starts folded.
    const auto records = test::largerRun(kItemsShownOpen + 1);
    const std::string html = reportOf(records, {}, true);
    EXPECT_EQ(everyItemLines(html).size(), records.size());
    const auto details = html.find("<details class=\"every\"><summary>Show all 51 items</summary>");
    ASSERT_NE(details, std::string::npos);
    // Together these place the table inside the details element. If the table were absent, the
    // second check would fail, as no position is greater than npos.
    EXPECT_LT(details, html.find("<table class=\"items every\">"));
    EXPECT_GT(html.find("</details>"), html.rfind("<table class=\"items every\">"));
    // A print cannot open it, so the print style does.
    EXPECT_NE(html.find("details.every::details-content { content-visibility: visible"), std::string::npos);
}

TEST(HtmlReport, HeadsThePageWithTheRunsFacts) {
    ReportOptions options;
    options.facts = {{"Date", "2026-12-18 23:40:00 UTC"}, {"Engine module", "/opt/<engine>.so"}};
    const std::string html = reportOf(test::sampleRun(), options);
    const auto facts = html.find("<dl class=\"facts\">");
    ASSERT_NE(facts, std::string::npos);
    EXPECT_LT(facts, html.find("</header>"));
    // Values break like paths: after the dashes of the date but not at its colons, and in the
    // module's path not after the leading slash.
    EXPECT_NE(html.find("<dt>Date</dt><dd>2026-<wbr>12-<wbr>18 23:40:00 UTC</dd>"), std::string::npos);
    EXPECT_NE(html.find("<dt>Engine module</dt><dd>/opt/<wbr>&lt;engine&gt;.<wbr>so</dd>"), std::string::npos);
}

// The text between `from` and the next `to` after it; empty when not found.
std::string between(const std::string& html, const std::string& from, const std::string& to) {
    // The result includes `from` itself but not `to`. If `to` does not follow, the rest of the
    // page is returned, so a check that something is absent then covers more text, not less.
    const auto start = html.find(from);
    if (start == std::string::npos) return {};
    const auto end = html.find(to, start);
    return html.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(HtmlReport, ShowsScoresForEachLabelAndPoolsNone) {
    const std::string html = reportOf(test::sampleRun());
    // The last card's closing tag followed by the container's marks the end of the whole row of
    // cards; a single closing tag would stop inside the first card.
    const std::string cards = between(html, "<div class=\"cards\">", "</div>\n</div>");
    EXPECT_NE(cards.find("Median score, changed</div><div class=\"value\">35.8<"), std::string::npos) << cards;
    EXPECT_NE(cards.find("Median score, exact</div><div class=\"value\">81.8<"), std::string::npos) << cards;
    // 74.2 is the median of both labels together.
    EXPECT_EQ(cards.find("74.2"), std::string::npos) << cards;
    EXPECT_EQ(between(html, "<h3>By label", "</figure>").find("74.2"), std::string::npos);
    EXPECT_EQ(html.find("all items"), std::string::npos);
    // Each tag within each label: slt's exact readings alone.
    const std::string voice = between(html.substr(html.find("id=\"scores\"")), "<h3>By voice", "</figure>");
    EXPECT_NE(voice.find("<tr><td>exact</td><td>slt</td><td class=\"n\">2</td><td class=\"n\">79.8</td><td "
                         "class=\"n\">84.8</td>"),
              std::string::npos)
        << voice;
    EXPECT_NE(voice.find("exact \xC2\xB7 slt"), std::string::npos) << voice;

    // One unlabelled set of items has one card.
    const std::string plain = reportOf({test::assess(2, "slt", "clean", "", 70, 0.2)});
    EXPECT_NE(plain.find("Median score</div>"), std::string::npos);
}

TEST(HtmlReport, NamesTheLabelInEveryTableOfItems) {
    const std::string html = reportOf(test::sampleRun(), {}, true);
    // The third table exists only because the items were kept. Each piece stops at the first table
    // end after its marker, so a label column in one table cannot answer for another.
    for (const char* table : {"<h3>Slowest items</h3>", "id=\"unsuccessful\"", "id=\"items\""}) {
        const std::string part = between(html, table, "</table>");
        EXPECT_NE(part.find("<th>label</th>"), std::string::npos) << table;
        EXPECT_NE(part.find("<td class=\"label\">changed</td>"), std::string::npos) << table;
    }
}

TEST(HtmlReport, SaysThatARunWasInterrupted) {
    ReportOptions options;
    options.facts = {{"Date", "2026-12-18 23:40:00 UTC"}};
    // Uses the same facts as the page below, so the word can come only from the interruption being
    // set.
    EXPECT_EQ(reportOf(test::sampleRun(), options).find("interrupted"), std::string::npos);
    options.interrupted = Interruption{12, 120};
    const std::string html = reportOf(test::sampleRun(), options);
    // The facts and the cards are checked separately, since a single search of the page would be
    // satisfied by either one.
    EXPECT_NE(between(html, "<dl class=\"facts\">", "</dl>").find("interrupted after 12 of 120 items"),
              std::string::npos);
    EXPECT_NE(between(html, "<div class=\"cards\">", "</div>\n</div>").find("interrupted after 12 of 120 items"),
              std::string::npos);
}

TEST(HtmlReport, TimesOnlyTheCallsAndInOneUnit) {
    std::vector<ItemRecord> records;
    for (std::uint64_t line = 2; line < 6; ++line) records.push_back(test::assess(line, "v", "c", "exact", 80, 0.0002));
    records.push_back(test::assess(6, "v", "c", "exact", 80, 2.5));
    // Refused before any call: failed, in no time.
    for (std::uint64_t line = 7; line < 17; ++line)
        records.push_back(test::unsuccessful(test::assess(line, "v", "c", "exact", 0, 0), Status::Failed,
                                             "the audio file does not exist", 0x80070002u));
    const std::string html = reportOf(records);
    // Five calls were made, four of 0.0002 s and one of 2.5 s, so the median is 0.0002 s. Had the
    // ten refused items been counted at 0 s, the median of fifteen would be 0.
    EXPECT_NE(html.find("Median call</div><div class=\"value\">0.000200 s<"), std::string::npos);
    const std::string section = html.substr(html.find("id=\"times\""));
    const std::string times = between(section, "<p", "</p>") + between(section, "<table>", "</table>");
    EXPECT_NE(times.find("10 items were refused before any call"), std::string::npos) << times;
    EXPECT_NE(times.find("<td class=\"n\">5</td><td class=\"n\">0.000200 s</td>"), std::string::npos) << times;
    EXPECT_NE(times.find("<td class=\"n\">2.500 s</td></tr>"), std::string::npos) << times;
    // Short and long times stay in seconds with differing decimals, so the figures in a column can
    // be compared without reading units.
    for (const char* unit : {" ms<", "\xC2\xB5s<"}) EXPECT_EQ(times.find(unit), std::string::npos) << times;
}

TEST(HtmlReport, WrapsFileNamesBetweenTheirParts) {
    ItemRecord r = test::assess(2, "v", "c", "exact", 80, 0.2);
    r.audio = "corpus/slt_arctic-umbrella.wav";
    const std::string html = reportOf({r}, {}, true);
    EXPECT_EQ(html.find("anywhere"), std::string::npos) << "no style breaks a word at any letter";
    // Holds for the page as a whole: the name may not appear anywhere without its break points.
    EXPECT_EQ(html.find("umbrella.wav"), std::string::npos);
    EXPECT_NE(html.find("corpus/<wbr>slt_<wbr>arctic-<wbr>umbrella.<wbr>wav"), std::string::npos);
}

TEST(HtmlReport, MarksEachWordByItsScore) {
    ItemRecord scored =
        test::withWords(test::assess(2, "v", "c", "changed", 60, 0.2), {90, 45, 20, 88, -1, 70, 81, 77}, "cane");
    ItemRecord plain = test::assess(3, "v", "c", "exact", 80, 0.2);
    plain.wordsError = "Word failed with 0x8000FFFF";
    ItemRecord again = test::withWords(test::assess(4, "v", "c", "changed", 50, 0.2), {90, 30, 91, 40});
    const std::string html = reportOf({scored, plain, again}, {}, true);
    // "The birch canoe slid on the smooth planks": each mark, and the score beside the word.
    EXPECT_NE(html.find("<span class=\"t\">The</span><sup>90</sup>"), std::string::npos);
    EXPECT_NE(
        html.find("<span class=\"w low\" title=\"below 50, score 45\"><span class=\"t\">birch</span><sup>45</sup>"),
        std::string::npos);
    // The literal is split before "cane" because a hex escape takes as many hex digits as follow,
    // and the c and a would be read as part of it.
    EXPECT_NE(html.find("<span class=\"w mis\" title=\"mispronounced, score 20, heard \xE2\x80\x9C"
                        "cane\xE2\x80\x9D\"><span class=\"t\">canoe</span><sup>20\xE2\x89\x88</sup><span "
                        "class=\"heard\">(\xE2\x80\x9C"
                        "cane\xE2\x80\x9D)</span>"),
              std::string::npos);
    EXPECT_NE(
        html.find("<span class=\"w gone\" title=\"missing, score 0\"><span class=\"t\">on</span><sup>0\xE2\x88\x85"),
        std::string::npos);
    EXPECT_NE(html.find("class=\"legend\""), std::string::npos);
    EXPECT_NE(html.find("The birch canoe slid on the smooth planks<div class=\"why\">no word scores: Word failed"),
              std::string::npos);
    // The words below 50 most often, for the label: "birch" twice, then "on" (0) and "canoe" (20), ...
    const std::string table = between(html, "<table class=\"low-words\">", "</table>");
    // "birch" scored 45 and 30: below 50 twice, scored twice, mean 37.5.
    EXPECT_NE(table.find("<tbody><tr><td>birch</td><td class=\"n\">2</td><td class=\"n\">2</td><td "
                         "class=\"n\">37.5</td></tr><tr><td>on</td>"),
              std::string::npos)
        << table;
    // "slid" scored 88 and 40: below 50 once in two readings, mean 64.0. A word is listed for a
    // single low reading even when its mean is above 50.
    EXPECT_NE(table.find("<tr><td>slid</td><td class=\"n\">1</td><td class=\"n\">2</td><td class=\"n\">64.0</td>"),
              std::string::npos)
        << table;
    EXPECT_EQ(table.find("<td>the</td>"), std::string::npos) << "scored 90 and 70: never below 50";
    EXPECT_NE(html.find("label exact"), std::string::npos);
    // The search is case-sensitive: the capital letter is that of a table's heading, unlike the
    // lower-case "label exact" wanted above.
    EXPECT_EQ(between(html, "id=\"words\"", "</section>").find("Label exact"), std::string::npos)
        << "a label without word scores has no table";
}

TEST(HtmlReport, SaysWhenARunHasNoWordScores) {
    const std::string html = reportOf(test::sampleRun(), {}, true);
    EXPECT_NE(between(html, "id=\"words\"", "</section>").find("no word scores"), std::string::npos);
    // This name is searched for in the style too, while the two checks after it match only markup.
    // The last omits the closing quote so that it covers "w low", "w mis" and "w gone" alike.
    EXPECT_EQ(html.find("low-words"), std::string::npos);
    EXPECT_EQ(html.find("class=\"legend\""), std::string::npos);
    EXPECT_EQ(html.find("<span class=\"w"), std::string::npos);
}

}  // namespace
}  // namespace vokt::eval
