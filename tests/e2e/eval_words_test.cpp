// Each word's score through vokt-eval: the worker reads the words of an
// engine that gives them (the scripted engine, SCRIPTED_ENGINE_WORDS), checks
// each, and the results file, merge, --resume, the summary, the report and
// `vokt-eval words` carry them; an engine without them, or with faulty ones,
// is run as any other.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include <vokt/test/eval_fixture.h>

namespace vokt::e2e {
namespace {

using EvalWords = EvalTest;

// The words the engine is scripted with, and as the results file writes them.
const char kWords[] = "Hello,87.5,0.12,0.48,good;world,20,0.5,0.9,mispronounced,ward";
// Numbers are in their shortest form (87.5, 20, 0.5), as the text is compared byte for byte. Only
// the second word has "heard", since only it has a sixth field in kWords.
const char kWordsJson[] = R"([{"word":"Hello","score":87.5,"start":0.12,"end":0.48,"kind":"good"},)"
                          R"({"word":"world","score":20,"start":0.5,"end":0.9,"kind":"mispronounced","heard":"ward"}])";

// Counts the lines that begin with `start`. It is a plain prefix match, so "call Word" takes in
// both "call WordCount" and "call Word index=0", while "call Word index=" leaves the count calls
// out.
std::size_t countStarting(const std::vector<std::string>& log, const std::string& start) {
    // rfind with position 0 can match at the very start alone, so a line that merely holds the
    // text further on is not counted.
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&start](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

// The value of "words" as written: from its '[' to the matching ']'.
std::string wordsOf(const ResultLine& result) {
    // The closing quote and the colon are part of the key, so "words_error" is not taken for
    // "words".
    const std::string key = "\"words\":";
    const std::size_t at = result.text.find(key);
    // A result without words gives an empty string, which no written list can equal: even an empty
    // list would come back as [].
    if (at == std::string::npos) return {};
    int depth = 0;
    bool quoted = false;
    // A small scanner rather than a search for the first ']': brackets inside a quoted string,
    // such as a word that holds one, do not count towards the depth.
    for (std::size_t i = at + key.size(); i < result.text.size(); ++i) {
        const char c = result.text[i];
        if (quoted) {
            // Skips the character after a backslash, so an escaped quote does not end the string.
            // `c` still holds the backslash, so the next check does not fire either.
            if (c == '\\') ++i;
            if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[') {
            // The list's own '[' brings the depth to 1; a nested one would bring it to 2, and its
            // ']' back to 1 without ending the scan.
            ++depth;
        } else if (c == ']' && --depth == 0) {
            // The length takes in both brackets: `i` is at the closing one, hence the + 1, and the
            // key's length is taken off because the text starts after it.
            return result.text.substr(at + key.size(), i + 1 - at - key.size());
        }
    }
    // The list was never closed. All the rest is returned, so that a comparison fails with the
    // broken text on show instead of an empty string.
    return result.text.substr(at);
}

TEST_F(EvalWords, TheResultsFileKeepsEachWordOfAnAssessItemThatSucceeded) {
    file("list.txt", "hello\nworld\n");
    // The rows are numbered from 2, as the notes beside them say. Those numbers are the keys of
    // resultsByLine() and what the checks below use.
    const std::string m = manifest({
        "Assess\tone.wav\tHello world\texact\tslt",   // 2
        "Recog\thello.wav\tlist.txt\thello\tslt",     // 3
        "Assess\tfail.wav\tHello world\texact\tslt",  // 4
        "Assess\ttwo.wav\tHello world\texact\tkal",   // 5
    });
    script("SCORE", "61.5");
    script("SENTENCE_FROM_WAVE", "1");
    script("FAIL_ON", "fail");
    script("WORDS", kWords);
    const ProcessResult r = run({"--out", "out.jsonl", "--report", "report.html", "-j", "2", m});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<long, ResultLine> byLine = resultsByLine();
    // A fatal failure inside a helper ends the helper, not the test. Without this wrapper the test
    // would go on, and byLine.at() would throw for a line that has no result.
    ASSERT_NO_FATAL_FAILURE(expectStatuses(byLine, {{2, "ok"}, {3, "ok"}, {4, "failed"}, {5, "ok"}}));
    for (const long line : {2, 5}) {
        EXPECT_EQ(wordsOf(byLine.at(line)), kWordsJson) << byLine.at(line).text;
        EXPECT_EQ(byLine.at(line).field("score"), "61.5");
        // field() gives an empty string for a key that is not there, and otherwise the value as
        // written, as with 61.5 above.
        EXPECT_EQ(byLine.at(line).field("words_error"), "");
    }
    // The search text has no closing quote, so it rules out "words" and "words_error" at once, for
    // the Recog item and the failed one.
    for (const long line : {3, 4}) EXPECT_EQ(byLine.at(line).text.find("\"words"), std::string::npos) << line;
    // The blank line at the end of the expected text shows that nothing is added to the sentence.
    // The total is 2, not 3 or 4: the failed Assess and the Recog item are left out of it.
    EXPECT_NE(r.out.find("\nWords: given by the engine: 2 of 2 Assess items that ended ok carry words\n\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(reportFact(readFile(hostPath("report.html")), "Words"),
              "given by the engine: 2 of 2 Assess items that ended ok carry words");
    // The words are asked for after each Assess that succeeded, and only then.
    const std::vector<std::string> log = engineLog();
    EXPECT_EQ(countStarting(log, "call WordCount"), 2u);
    EXPECT_EQ(countStarting(log, "call Word index=0"), 2u);
    EXPECT_EQ(countStarting(log, "call Word index=1"), 2u);
    // The engine counts from 0, so two words are indexes 0 and 1; a call with index 2 would mean
    // reading past the count it gave.
    EXPECT_EQ(countStarting(log, "call Word index=2"), 0u);
}

// An engine without IWordScores is a normal engine: the run says so once and
// goes on, and its items carry no words.
TEST_F(EvalWords, AnEngineWithoutWordScoresIsRunAsAnyOther) {
    const std::string m = manifest({"Assess\tone.wav\tHello world\texact\tslt"});
    script("SCORE", "60");
    const ProcessResult r = run({"--out", "out.jsonl", "--report", "report.html", m});
    ASSERT_EQ(r.status, 0) << r.err;
    // Anchored at position 0: the two lines about the engine open the output, ahead of the item
    // counts.
    EXPECT_EQ(r.out.rfind("Model: not described by the engine\nWords: no word scores (the engine does not offer "
                          "them)\n\nItems: 1 ",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(reportFact(readFile(hostPath("report.html")), "Words"),
              "no word scores (the engine does not offer them)");
    // Searched without quotes, so neither "words" nor "words_error" may appear: not offering words
    // is no error. The item's own text holds "world", which does not match.
    EXPECT_EQ(resultsByLine().at(2).text.find("words"), std::string::npos);
    // The shorter prefix covers WordCount as well as Word, so neither method was called.
    EXPECT_EQ(countStarting(engineLog(), "call Word"), 0u);
    const ProcessResult shown = run({"words", "out.jsonl", "2"});
    EXPECT_EQ(shown.status, 6) << shown.err;
    EXPECT_EQ(shown.out, "");
    EXPECT_NE(shown.err.find("has no words: the engine gave none (it may not offer word scores)"), std::string::npos)
        << shown.err;
}

// Whatever an engine says of its words is checked; a faulty answer leaves
// the item ok with its score, and no words but the reason.
TEST_F(EvalWords, AFaultyEnginesWordsAreLeftOutAndSaidWhy) {
    const std::string m = manifest({"Assess\tone.wav\tHello world\texact\tslt"});
    script("SCORE", "61.5");
    // A scripted word is word,score,start,end,kind and, if wanted, what was heard, with ';'
    // between words. A kind may be given as a number, which is how 7 reaches the check.
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> script;  // SCRIPTED_ENGINE_ settings
        // Messages count words from 1, the engine's index from 0. With a count of 3 and two words
        // scripted, the call that fails has index 2 and is reported as "(for word 3)".
        std::string error;                                        // words_error, as written
    } cases[] = {
        {"a score above 100",
         {{"WORDS", "Hello,50,0,0.4,good;world,140,0.5,0.9,good"}},
         "word 2's score 140 is outside 0 to 100"},
        {"a score below 0", {{"WORDS", "Hello,-1,0,0.4,good"}}, "word 1's score -1 is outside 0 to 100"},
        {"a score not a number", {{"WORDS", "Hello,nan,0,0.4,good"}}, "word 1's score nan is not a finite number"},
        {"an infinite end", {{"WORDS", "Hello,50,0,inf,good"}}, "word 1's end inf is not a finite number"},
        {"a negative start", {{"WORDS", "Hello,50,-0.5,0.4,good"}}, "word 1's start -0.5 is before the audio begins"},
        {"an end before the start", {{"WORDS", "Hello,50,0.5,0.25,good"}}, "word 1's end 0.25 is before its start 0.5"},
        {"an unknown kind",
         {{"WORDS", "Hello,50,0,0.4,7"}},
         "word 1's kind 7 is none of 0 (good), 1 (mispronounced), 2 (missing)"},
        {"a negative count",
         {{"WORDS", kWords}, {"WORD_COUNT", "-1"}},
         "WordCount gave -1, which is no number of words"},
        {"a huge count",
         {{"WORDS", kWords}, {"WORD_COUNT", "2147483647"}},
         "WordCount gave 2147483647 words, more than the 10000 a text may have"},
        {"a count beyond the words",
         {{"WORDS", kWords}, {"WORD_COUNT", "3"}},
         "Word failed with 0x80070057: The parameter is incorrect. (for word 3)"},
        {"failing calls",
         {{"WORDS", kWords}, {"WORDS_HRESULT", "0x8000FFFF"}, {"DESCRIPTION", "the words are gone"}},
         "WordCount failed with 0x8000FFFF: the words are gone"},
        // Error information that the engine does not vouch for is not its.
        {"failing calls without error information",
         {{"WORDS", kWords}, {"WORDS_HRESULT", "0x8000FFFF"}, {"DESCRIPTION", "stale"}, {"ERROR_INFO", "no"}},
         "WordCount failed with 0x8000FFFF: Catastrophic failure"},
    };
    for (const auto& c : cases) {
        // Clears what the case before has set, so that its WORD_COUNT or WORDS_HRESULT does not
        // carry over. SCORE is not in the list and holds for all the cases.
        for (const char* name : {"WORDS", "WORD_COUNT", "WORDS_HRESULT", "DESCRIPTION", "ERROR_INFO"})
            setEnv(std::string("SCRIPTED_ENGINE_") + name, std::nullopt);
        for (const auto& [name, value] : c.script) script(name, value);
        // From the second case on, out.jsonl is already there from the case before, hence --force.
        const ProcessResult r = run({"--out", "out.jsonl", "--force", m});
        ASSERT_EQ(r.status, 0) << c.label << "\n" << r.err;
        const ResultLine result = resultsByLine().at(2);
        EXPECT_EQ(result.status, "ok") << c.label;
        EXPECT_EQ(result.field("score"), "61.5") << c.label;
        // One faulty word drops the whole list. In the first case "Hello" with 50 is valid, but
        // "world" with 140 is not, and "Hello" is not kept either.
        EXPECT_EQ(result.field("words"), "") << c.label << ": " << result.text;
        // field() leaves a string's quotes on, so they are added to the expected text. None of the
        // reasons holds a character that JSON would escape.
        EXPECT_EQ(result.field("words_error"), "\"" + c.error + "\"") << c.label;
        EXPECT_NE(r.out.find("\nWords: given by the engine: 0 of 1 Assess items that ended ok carry words, 1 has none "
                             "because the engine's were faulty\n"),
                  std::string::npos)
            << c.label << "\n"
            << r.out;
        // The reason has to come back out of the results file, as this second process has no other
        // source for it.
        const ProcessResult shown = run({"words", "out.jsonl", "2"});
        EXPECT_EQ(shown.status, 6) << c.label;
        EXPECT_NE(shown.err.find("has no words: the engine's were faulty: " + c.error), std::string::npos)
            << c.label << "\n"
            << shown.err;
    }
}

// `vokt-eval words` draws its bars in Unicode where the terminal takes it,
// and in ASCII when asked, when NO_COLOR is set or the locale is not UTF-8.
TEST_F(EvalWords, TheWordsCommandShowsATableOfTheWords) {
    const std::string m = manifest({"Assess\tone.wav\tHello world\texact\tslt"});
    script("SCORE", "61.5");
    script("WORDS", kWords);
    // One run writes the results for all the cases below, which vary just the options and
    // environment of the words command.
    ASSERT_EQ(run({"--out", "out.jsonl", m}).status, 0);
    // The 1 after the file name is the line in the results file; the 2 is the line in the
    // manifest.
    const std::string heading =
        "out.jsonl:1: manifest line 2 (Assess \"one.wav\", \"Hello world\", expected \"exact\")\n"
        "score 61.5, 2 words\n\n";
    // The bar has 20 cells of 5 points. 87.5 / 5 is 17.5 and draws 17 cells, the half being
    // dropped; 20 / 5 draws 4. A row with nothing heard ends at its times, without trailing
    // spaces.
    const std::string ascii = heading +
                              "  #  word   score                          kind           start-end (s)  heard\n"
                              "  1  Hello   87.5  [#################...]  good           0.12-0.48\n"
                              "  2  world   20.0  [####................]  mispronounced  0.50-0.90      ward\n";
    const std::string bar = "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88";  // four full blocks: 20 of 100
    // LC_ALL outranks LC_CTYPE, and that outranks LANG. So the last case is ASCII although its
    // LANG names UTF-8, and the second has Unicode through LANG because nothing above it is set.
    const struct {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        bool unicode;
    } cases[] = {
        {"UTF-8", {}, {{"LC_ALL", "C.UTF-8"}}, true},
        {"UTF-8 by LANG", {}, {{"LANG", "en_US.utf8"}}, true},
        {"--ascii", {"--ascii"}, {{"LC_ALL", "C.UTF-8"}}, false},
        {"NO_COLOR", {}, {{"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}}, false},
        {"the C locale", {}, {{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, false},
    };
    for (const auto& c : cases) {
        // Unset first, or the locale of the machine that runs the tests would decide: an inherited
        // LC_ALL would override the case that sets LANG alone.
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "NO_COLOR"}) setEnv(name, std::nullopt);
        for (const auto& [name, value] : c.env) setEnv(name, value);
        std::vector<std::string> args = {"words"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"out.jsonl", "2"});
        const ProcessResult r = run(args);
        EXPECT_EQ(r.status, 0) << c.label << "\n" << r.err;
        EXPECT_EQ(r.err, "") << c.label;
        if (c.unicode) {
            EXPECT_EQ(r.out.rfind(heading, 0), 0u) << c.label << "\n" << r.out;
            // The light shade straight after the fourth block fixes where the bar ends; a fifth
            // full block would not match.
            EXPECT_NE(r.out.find("  2  world   20.0  " + bar + "\xE2\x96\x91"), std::string::npos) << c.label << "\n"
                                                                                                   << r.out;
            // Unicode output has an en dash between the times. The literal is split because a hex
            // escape takes every hex digit that follows, and would swallow the 0 of 0.90.
            EXPECT_NE(r.out.find("0.50\xE2\x80\x93"
                                 "0.90      ward\n"),
                      std::string::npos)
                << c.label << "\n"
                << r.out;
        } else {
            EXPECT_EQ(r.out, ascii) << c.label;
        }
    }
}

TEST_F(EvalWords, TheWordsCommandSaysWhyThereAreNoWordsToShow) {
    file("list.txt", "hello\n");
    const std::string m = manifest({"Assess\tone.wav\tHello world\texact\tslt",     // 2
                                    "Recog\thello.wav\tlist.txt\thello\tslt",       // 3
                                    "Assess\tfail.wav\tHello world\texact\tslt"});  // 4
    script("SCORE", "61.5");
    script("SENTENCE_FROM_WAVE", "1");
    script("FAIL_ON", "fail");
    script("WORDS", kWords);
    // With one job the results are in manifest order, which the line numbers checked in
    // twice.jsonl below rely on.
    ASSERT_EQ(run({"--out", "out.jsonl", "-j", "1", m}).status, 0);
    // The status tells the reasons apart: 4 for no result, 5 for an item of the wrong type, 6 for
    // an Assess item without words, 2 for a wrong command line or a file that cannot be opened.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string error;
    } cases[] = {
        {{"words", "out.jsonl", "9"}, 4, "vokt-eval: out.jsonl holds no result for manifest line 9\n"},
        {{"words", "out.jsonl", "3"}, 5, "is a Recog item; only Assess items have words\n"},
        {{"words", "out.jsonl", "4"}, 6, "ended failed, so it has no words\n"},
        {{"words", "missing.jsonl", "2"}, 2, "vokt-eval: cannot open the results file \"missing.jsonl\"\n"},
        {{"words", "out.jsonl"}, 2, "vokt-eval: words needs a results file and a manifest line\n"},
        {{"words", "--report", "r.html", "out.jsonl", "2"}, 2, "unknown option --report (words takes --ascii only)"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << "\n" << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << ::testing::PrintToString(c.args) << "\n" << r.err;
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
    }
    // A file that holds the line twice (runs put together) has both shown,
    // each under where it is; a line that is no record is named and skipped.
    const std::string bytes = readFile(hostPath("out.jsonl"));
    writeFile(hostPath("twice.jsonl"), bytes + "{\"line\":\n" + bytes);
    const ProcessResult twice = run({"words", "--ascii", "twice.jsonl", "2"});
    // A skipped line does not spoil the status, as results were found and shown.
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(twice.out.rfind("twice.jsonl holds 2 results for manifest line 2 (runs or shards put together); each "
                              "follows\n\ntwice.jsonl:1: manifest line 2 ",
                              0),
              0u)
        << twice.out;
    EXPECT_NE(twice.out.find("\n\ntwice.jsonl:5: manifest line 2 "), std::string::npos) << twice.out;
    // The 2 taken off are the '#' column headings, one for each table. What is left is the bars:
    // 17 cells for 87.5 and 4 for 20, twice over, 42 in all. This needs --ascii, where a filled
    // cell is a '#'.
    EXPECT_EQ(std::count(twice.out.begin(), twice.out.end(), '#') - 2, 2 * (17 + 4)) << twice.out;
    EXPECT_NE(twice.err.find("vokt-eval: twice.jsonl:4: skipped: "), std::string::npos) << twice.err;
}

// Merge reads each shard's words as they were written: the same result read
// twice is the same to the byte, and a result whose words differ is another.
TEST_F(EvalWords, MergeKeepsTheWordsOfEveryShard) {
    std::vector<std::string> rows;
    for (int i = 0; i < 4; ++i) rows.push_back("Assess\titem" + std::to_string(i) + ".wav\tHello world\texact\tslt");
    const std::string m = manifest(rows);
    script("SCORE", "61.5");
    script("WORDS", kWords);
    for (const std::string shard : {"1/2", "2/2"}) {
        const ProcessResult r = run({"--out", "shard" + shard.substr(0, 1) + ".jsonl", "--shard", shard, m});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // shard1.jsonl is given twice on purpose: its two results must be recognised as the same, so
    // the totals below stay at 4 and do not become 6.
    const ProcessResult merged = run({"merge", "--report", "all.html", "shard1.jsonl", "shard2.jsonl", "shard1.jsonl"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out.rfind("Words: 4 of 4 Assess items that ended ok carry words\n\nItems: 4 ", 0), 0u)
        << merged.out;
    EXPECT_EQ(reportFact(readFile(hostPath("all.html")), "Words"), "4 of 4 Assess items that ended ok carry words");
    EXPECT_NE(merged.err.find("shard1.jsonl: 2 results are the same as read before (from shard1.jsonl), and counted "
                              "once"),
              std::string::npos)
        << merged.err;

    // One word's score changed in a copy: another result for the item.
    std::string changed = readFile(hostPath("shard1.jsonl"));
    // The item's own score is 61.5, so this finds the score of the word "world", in the first
    // result of the file.
    const std::size_t at = changed.find("\"score\":20,");
    // Must hold before the replacement, which throws when its position is npos.
    ASSERT_NE(at, std::string::npos);
    // 11 is the length of the text searched for, from its first quote to the comma.
    changed.replace(at, 11, "\"score\":21,");
    writeFile(hostPath("changed.jsonl"), changed);
    const ProcessResult conflict = run({"merge", "shard1.jsonl", "changed.jsonl"});
    EXPECT_EQ(conflict.status, 2) << conflict.err;
    EXPECT_NE(conflict.err.find("was found before, at shard1.jsonl:1, with another result"), std::string::npos)
        << conflict.err;
}

// --resume keeps the earlier items' lines, words and all, as they were, and
// counts their words with the new items'.
TEST_F(EvalWords, ResumeKeepsTheEarlierItemsWords) {
    std::vector<std::string> rows;
    for (int i = 0; i < 3; ++i) rows.push_back("Assess\titem" + std::to_string(i) + ".wav\tHello world\texact\tslt");
    const std::string m = manifest(rows);
    script("SCORE", "61.5");
    script("WORDS", kWords);
    ASSERT_EQ(run({"--out", "out.jsonl", "-j", "1", m}).status, 0);
    // The file ends in a newline, at size - 1. The cut below searches back from size - 2 to pass
    // over it, finds the newline that ends the second result, and keeps that one too, so two whole
    // lines remain.
    const std::string bytes = readFile(hostPath("out.jsonl"));
    // The last item is run again, by an engine that gives other words.
    const std::string kept = bytes.substr(0, bytes.rfind('\n', bytes.size() - 2) + 1);
    writeFile(hostPath("out.jsonl"), kept);
    script("WORDS", "Hello,10,0,0.3,missing");
    const ProcessResult r = run({"--out", "out.jsonl", "--resume", m});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = readFile(hostPath("out.jsonl"));
    EXPECT_EQ(after.substr(0, kept.size()), kept) << "the earlier lines, byte for byte";
    // The search starts where the kept lines end, so the new words must be in what --resume has
    // added.
    EXPECT_NE(after.find(R"("words":[{"word":"Hello","score":10,"start":0,"end":0.3,"kind":"missing"}])", kept.size()),
              std::string::npos)
        << after;
    // Two items kept from the file and one run now: the words read back count as the engine's own.
    EXPECT_NE(r.out.find("\nWords: given by the engine: 3 of 3 Assess items that ended ok carry words\n"),
              std::string::npos)
        << r.out;
    // The log runs on over both runs: three calls from the first and one from the second, so the
    // kept items were not assessed again.
    EXPECT_EQ(countStarting(engineLog(), "call WordCount"), 3u + 1u);
}

}  // namespace
}  // namespace vokt::e2e
