#include <vokt/eval/html_report.h>

#include <gtest/gtest.h>

#include <sstream>

#include "results_fixture.h"

namespace vokt::eval {
namespace {

std::string reportOf(const std::vector<ItemRecord>& records, const ReportOptions& options = {}) {
    SummaryAccumulator accumulator;
    for (const auto& r : records) accumulator.add(r);
    std::ostringstream out;
    writeHtmlReport(out, accumulator.summary(), options);
    return out.str();
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

TEST(HtmlReport, EscapesEveryTextFromTheRun) {
    ItemRecord hostile = test::recog(2, "<b>v</b>", "c&d", "<script>x</script>", "<img src=y>", 0.5);
    hostile.audio = "\"><svg onload=z>.wav";
    hostile.tags.push_back({"<tag>", "'q'"});
    ItemRecord failed = test::unsuccessful(test::assess(3, "v", "c", "<label>", 1, 0.1), Status::Failed,
                                              "</td><script>", 0x80004005u);
    ReportOptions options;
    options.title = "<title>";
    options.about = {"<about>"};
    options.gatesChecked = true;
    options.gateFailures = {{"--max-failed", "<gate>"}};
    const std::string html = reportOf({hostile, failed}, options);
    for (const char* raw : {"<script", "<img", "<b>", "<svg onload", "<title><title>", "<label>", "<tag>", "<about>",
                            "<gate>", "</td><script>", "'q'"}) {
        EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    }
    for (const char* escaped : {"&lt;script&gt;x&lt;/script&gt;", "&lt;img src=y&gt;", "&lt;b&gt;v&lt;/b&gt;",
                                "&quot;&gt;&lt;svg onload=z&gt;.wav", "&lt;title&gt;", "c&amp;d", "&#39;q&#39;",
                                "&lt;/td&gt;&lt;script&gt;", "&lt;gate&gt;"}) {
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
    }
}

TEST(HtmlReport, IsOneSelfContainedPage) {
    const std::string html = reportOf(test::largerRun(300));
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(occurrences(html, "<html"), 1u);
    EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
    for (const char* fetching : {"<script", "<link", "<img", "src=", "href=", "url(", "@import", "http:", "https:"}) {
        EXPECT_EQ(html.find(fetching), std::string::npos) << fetching;
    }
    EXPECT_EQ(occurrences(html, "<svg"), occurrences(html, "</svg>"));
    EXPECT_EQ(occurrences(html, "<table"), occurrences(html, "</table>"));
    EXPECT_EQ(occurrences(html, "<section"), occurrences(html, "</section>"));
}

TEST(HtmlReport, ShowsTheSectionsThatTheRunHasItemsFor) {
    const struct {
        std::vector<ItemRecord> records;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {test::sampleRun(),
         {"id=\"status\"", "id=\"accuracy\"", "id=\"misrecognised\"", "id=\"scores\"", "id=\"times\"",
          "id=\"unsuccessful\"", "By voice", "By condition", "By label", "wav/awb-11.wav"},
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
    std::vector<ItemRecord> records{test::assess(2, "v", "c", "exact", huge, huge),
                                    test::assess(3, "v", "c", "exact", -huge, tiny),
                                    test::assess(4, "v", "c", "exact", tiny, 0),
                                    test::recog(5, "v", "c", "a", "a", huge)};
    const std::string html = reportOf(records);
    EXPECT_EQ(occurrences(html, "<svg"), occurrences(html, "</svg>"));
    EXPECT_EQ(html.find("inf"), std::string::npos);
    EXPECT_EQ(html.find("nan"), std::string::npos);
}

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

}  // namespace
}  // namespace vokt::eval
