/*
 * Checks the console text by feeding hand-built records through a SummaryAccumulator and writing
 * its summary to a string stream. Some tests compare the whole text, so a change of wording,
 * column width, blank line or section order shows up there. Others look only for one line or for
 * the opening. textOf is the common path; the interruption test takes the same steps itself
 * because textOf passes no Interruption.
 */
#include <vokt/eval/summary_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "results_fixture.h"

namespace vokt::eval {
namespace {

// Adds the records in the order given. The default options serve tests that need no limits or
// grouping of their own.
std::string textOf(const std::vector<ItemRecord>& records, SummaryOptions options = {}) {
    SummaryAccumulator accumulator(std::move(options));
    for (const auto& r : records) accumulator.add(r);
    std::ostringstream out;
    writeSummaryText(out, accumulator.summary());
    return out.str();
}

// Percentiles are interpolated between neighbours. The 12 sorted times put p99 at position 0.99 *
// 11 = 10.89, between 0.72 and 120, so 0.72 + 0.89 * 119.28 = 106.879. The labels' scores work
// alike: 31.5 and 40.0 have the median 35.75, shown as 35.8. The crashed Recog item is the
// unfinished one: it lowers the accuracy but is listed among the failures, not the misrecognised
// items.
TEST(SummaryText, ShowsTheWholeSampleRun) {
    EXPECT_EQ(textOf(test::sampleRun()), R"(Items: 12 (Assess 8, Recog 4)
  status   items
  ok           9
  failed       1
  timeout      1
  crashed      1

Recog accuracy: 50.0% (2 of 4 matched; 1 unfinished item counts as a miss)

  voice  judged  matched  accuracy
  awb         2        0      0.0%
  slt         2        2    100.0%

  condition  judged  matched  accuracy
  clean           2        1     50.0%
  noisy           2        1     50.0%

Assess scores: 6 of 8 scored

  label    scored   p10  median   p90
  changed       2  32.4    35.8  39.1
  exact         4  72.5    81.8  89.2

  label    voice  scored   p10  median   p90
  changed  awb         1  31.5    31.5  31.5
  changed  slt         1  40.0    40.0  40.0
  exact    awb         2  71.5    77.5  83.5
  exact    slt         2  79.8    84.8  89.8

  label    condition  scored   p10  median   p90
  changed  clean           2  32.4    35.8  39.1
  exact    clean           2  85.6    88.0  90.4
  exact    noisy           2  70.8    74.2  77.7

Call times of 12 items: median 0.500 s, p90 0.714 s, p99 106.879 s

Slowest items:
  seconds  line  operation  label    audio           status   outcome
  120.000    13  Assess     changed  wav/slt-13.wav  timeout  no answer within 120 s
    0.720    11  Recog               wav/awb-11.wav  ok       "yellow", expected "blue"
    0.660    10  Recog               wav/slt-10.wav  ok       "green"
    0.610     9  Recog               wav/slt-9.wav   ok       "red"
    0.550     5  Assess     exact    wav/awb-5.wav   ok       score 70.0
    0.510     3  Assess     exact    wav/slt-3.wav   ok       score 78.5
    0.490     7  Assess     changed  wav/awb-7.wav   ok       score 31.5
    0.470     4  Assess     exact    wav/awb-4.wav   ok       score 85.0
    0.440     6  Assess     changed  wav/slt-6.wav   ok       score 40.0
    0.420     2  Assess     exact    wav/slt-2.wav   ok       score 91.0

Items that did not succeed: 3
  seconds  line  operation  label    audio           status   outcome
    0.020     8  Assess     changed  wav/awb-8.wav   failed   0x80070057 The file is not a wave file
    0.300    12  Recog               wav/awb-12.wav  crashed  worker ended by signal 11 (SIGSEGV)
  120.000    13  Assess     changed  wav/slt-13.wav  timeout  no answer within 120 s

Misrecognised items: 1
  seconds  line  operation  audio           status  outcome
    0.720    11  Recog      wav/awb-11.wav  ok      "yellow", expected "blue"
)");
}

// Covers the notes that appear only when something is left out, along with the "(none)" label and
// a tag no item has.
TEST(SummaryText, SaysWhenListsAreCutAndScoresWereNotNumbers) {
    std::vector<ItemRecord> records;
    for (std::uint64_t line = 2; line < 6; ++line) {
        records.push_back(
            test::unsuccessful(test::assess(line, "slt", "clean", "", 0, 0.25), Status::Failed, "", 0x80004005u));
        // Without tags, grouping by "voice" finds nothing, which brings out the closing line about
        // the missing tag.
        records.back().tags.clear();
    }
    // This item succeeded, so it counts as ok and its time is included, but its score is NaN: it
    // is reported as left out and the label's row shows 0 scored.
    records.push_back(test::assess(6, "slt", "clean", "", std::nan(""), 0.25));
    records.back().tags.clear();
    SummaryOptions options;
    // Keeps the slowest list empty, so its whole section is absent from the expected text.
    options.slowestCount = 0;
    options.failedCount = 2;
    options.groupBy = {"voice"};
    EXPECT_EQ(textOf(records, options), R"(Items: 5 (Assess 5, Recog 0)
  status   items
  ok           1
  failed       4
  timeout      0
  crashed      0

Assess scores: 0 of 5 scored (1 more scored not a number, left out)

  label   scored  p10  median  p90
  (none)       0    -       -    -

Call times of 5 items: median 0.250 s, p90 0.250 s, p99 0.250 s

Items that did not succeed: 4 (the first 2 by manifest line)
  seconds  line  operation  label   audio          status  outcome
    0.250     2  Assess     (none)  wav/slt-2.wav  failed  0x80004005
    0.250     3  Assess     (none)  wav/slt-3.wav  failed  0x80004005

No item has the tag "voice".
)");
}

TEST(SummaryText, TimesOnlyCallsAndInOneUnit) {
    // Two items refused before any call (recorded failed, in no time) and
    // calls from 80 us to 2 s: the figures are of the calls, in one unit.
    std::vector<ItemRecord> records;
    // Five sorted values put the median at the third, 0.0001. p90 stands at position 0.9 * 4 =
    // 3.6, so 0.00012 + 0.6 * 1.99988 = 1.200, and p99 at 3.96, which gives 1.920.
    const double seconds[] = {0.00008, 0.00009, 0.0001, 0.00012, 2.0};
    for (std::uint64_t i = 0; i < 5; ++i)
        records.push_back(test::assess(i + 2, "slt", "clean", "exact", 80, seconds[i]));
    // Failed with a time of 0 marks an item as refused before a call. If these two zeros were
    // counted as times, the median would fall to 0.00008.
    for (std::uint64_t line : {7, 8})
        records.push_back(test::unsuccessful(test::assess(line, "slt", "clean", "exact", 0, 0), Status::Failed,
                                             "the audio file \"x.wav\" does not exist", 0x80070002u));
    SummaryOptions options;
    // Both item lists are switched off, since only the line of call times matters here.
    options.slowestCount = 0;
    options.failedCount = 0;
    const std::string text = textOf(records, options);
    // The median keeps six decimals where the larger figures have three: with three it would read
    // 0.000.
    EXPECT_NE(text.find("Call times of 5 items (2 items refused before a call left out): median 0.000100 s, "
                        "p90 1.200 s, p99 1.920 s\n"),
              std::string::npos)
        << text;
}

TEST(SummaryText, OpensWithTheInterruption) {
    SummaryAccumulator accumulator;
    for (const auto& r : test::sampleRun()) accumulator.add(r);
    std::ostringstream out;
    writeSummaryText(out, accumulator.summary(), Interruption{12, 120});
    // rfind with position 0 can match only at the very start, so this is a prefix test. The blank
    // after 12 keeps a count such as 120 from passing.
    EXPECT_EQ(out.str().rfind("interrupted after 12 of 120 items\n\nItems: 12 ", 0), 0u) << out.str();
}

// With no items every optional section is skipped, and the text ends right after the status table
// with no blank line.
TEST(SummaryText, ShowsAnEmptyRunAsCountsOnly) {
    EXPECT_EQ(textOf({}), R"(Items: 0 (Assess 0, Recog 0)
  status   items
  ok           0
  failed       0
  timeout      0
  crashed      0
)");
}

}  // namespace
}  // namespace vokt::eval
