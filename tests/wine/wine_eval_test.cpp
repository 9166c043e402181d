// vokt-eval.exe under Wine: its workers are Windows child processes that
// create the engine through real COM, and one that crashes or hangs is ended
// and replaced like on Linux.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <vokt/test/eval_fixture.h>

namespace vokt::e2e {
namespace {

using WineEval = EvalTest;

TEST_F(WineEval, ASmallCorpusWithACrashAndAHangRunsToItsEnd) {
    file("list.txt", "hello\r\nworld\r\n");
    const std::string m = manifest({
        "Assess\tok.wav\tHello world\texact\tslt",  // 2
        "Recog\thello.wav\tlist.txt\thello\tslt",   // 3
        "Assess\tcrash.wav\ts\t\tkal",              // 4
        "Assess\thang.wav\ts\t\tkal",               // 5
        "Recog\tfail.wav\tlist.txt\thello\tkal",    // 6
        "Assess\tafter.wav\ts\t\tkal",              // 7
    });
    scriptMishaps("refused");
    const ProcessResult r = run({"--out", "out.jsonl", "-j", "2", "--timeout", "2", "--by", "voice", m});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::map<long, ResultLine> byLine = resultsByLine();
    const std::map<long, std::string> expected = {{2, "ok"},      {3, "ok"},     {4, "crashed"},
                                                  {5, "timeout"}, {6, "failed"}, {7, "ok"}};
    ASSERT_NO_FATAL_FAILURE(expectStatuses(byLine, expected));
    EXPECT_EQ(byLine.at(2).field("score"), "87.5");
    EXPECT_EQ(byLine.at(3).field("matched"), "true");
    EXPECT_EQ(byLine.at(6).field("hresult"), "\"0x80070005\"");
    EXPECT_EQ(byLine.at(6).field("description"), "\"refused\"");
    EXPECT_NE(byLine.at(4).field("description").find("the worker ended during the call"), std::string::npos);
    // The engine saw paths taken from the manifest's folder, as Windows names them.
    const std::vector<std::string> log = engineLog();
    bool sawOk = false;
    for (const std::string& line : log)
        sawOk = sawOk || line.find("call Assess wavFilename=" + u16(path("ok.wav"))) == 0;
    EXPECT_TRUE(sawOk);
    // Two workers, and one more for each that was ended: each created the engine once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "create"), 4);
    EXPECT_NE(r.out.find("Items: 6 (Assess 4, Recog 2)"), std::string::npos) << r.out;
}

TEST_F(WineEval, TheReportNamesTheDllThatServedTheEngine) {
    script("SCORE", "60");
    const ProcessResult r =
        run({"--out", "out.jsonl", "--report", "run report.html", manifest({"Assess\ta.wav\ts\t\tslt"})});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = readFile(hostPath("run report.html"));
    EXPECT_EQ(reportFact(report, "Engine"), "VOKT_COM.VOKT");
    // The DLL that regsvr32 registered, as Windows names the module loaded.
    EXPECT_EQ(reportFact(report, "Engine module"), forTester(engine_));
    // Quoted as a Windows command line reads it back.
    EXPECT_NE(reportFact(report, "Command line").find(" --report &quot;run report.html&quot; "), std::string::npos)
        << reportFact(report, "Command line");
}

// The engine's description through real COM: the interface found by its
// IID when the engine offers it, and a failure's error information taken
// only as the engine vouches for it.
TEST_F(WineEval, TheSummaryNamesTheModelAsTheEngineDescribesIt) {
    const std::string m = manifest({"Assess\ta.wav\ts\t\tslt"});
    script("SCORE", "60");
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> script;  // SCRIPTED_ENGINE_ settings, added in turn
        std::string model;
    } cases[] = {
        {"an engine without the interface", {}, "not described by the engine"},
        {"described", {{"MODEL", "scripted model 1.2"}}, "scripted model 1.2"},
        {"failing",
         {{"MODEL_HRESULT", "0x80070003"}, {"DESCRIPTION", "the model is gone"}},
         "not known: Describe failed with 0x80070003: the model is gone"},
    };
    for (const auto& c : cases) {
        for (const auto& [name, value] : c.script) script(name, value);
        const ProcessResult r = run({"--out", "out.jsonl", "--force", m});
        ASSERT_EQ(r.status, 0) << c.label << "\n" << r.err;
        EXPECT_EQ(r.out.rfind(
                      "Model: " + c.model + "\nWords: no word scores (the engine does not offer them)\n\nItems: 1 ", 0),
                  0u)
            << c.label << "\n"
            << r.out;
    }
}

// Each word's score through real COM: IWordScores found by its IID when the
// engine offers it, its words read after the Assess, and a failure's error
// information taken only as the engine vouches for it.
TEST_F(WineEval, TheRunReadsEachWordsScoreAsTheEngineGivesIt) {
    const std::string m = manifest({"Assess\ta.wav\tHello world\texact\tslt"});
    script("SCORE", "60");
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> script;  // SCRIPTED_ENGINE_ settings, added in turn
        std::string fact;                                         // the summary's "Words"
        std::string words;                                        // the record's "words", as written
        std::string error;                                        // how its "words_error" starts, as written
    } cases[] = {
        {"an engine without the interface", {}, "no word scores (the engine does not offer them)", "", ""},
        {"words",
         {{"WORDS", "Hello,87.5,0.12,0.48,good;world,20,0.5,0.9,mispronounced,ward"}},
         "given by the engine: 1 of 1 Assess items that ended ok carry words",
         R"([{"word":"Hello","score":87.5,"start":0.12,"end":0.48,"kind":"good"},)"
         R"({"word":"world","score":20,"start":0.5,"end":0.9,"kind":"mispronounced","heard":"ward"}])",
         ""},
        {"failing",
         {{"WORDS_HRESULT", "0x8000FFFF"}, {"DESCRIPTION", "the words are gone"}},
         "given by the engine: 0 of 1 Assess items that ended ok carry words, 1 has none because the engine's were "
         "faulty",
         "",
         "\"WordCount failed with 0x8000FFFF: the words are gone\""},
        // Error information that the engine does not vouch for is not its.
        {"failing without error information",
         {{"DESCRIPTION", "stale"}, {"ERROR_INFO", "no"}},
         "given by the engine: 0 of 1 Assess items that ended ok carry words, 1 has none because the engine's were "
         "faulty",
         "",
         "\"WordCount failed with 0x8000FFFF: "},
    };
    for (const auto& c : cases) {
        for (const auto& [name, value] : c.script) script(name, value);
        const ProcessResult r = run({"--out", "out.jsonl", "--force", m});
        ASSERT_EQ(r.status, 0) << c.label << "\n" << r.err;
        EXPECT_NE(r.out.find("\nWords: " + c.fact + "\n\nItems: 1 "), std::string::npos) << c.label << "\n" << r.out;
        const ResultLine result = resultsByLine().at(2);
        EXPECT_EQ(result.status, "ok") << c.label;
        const std::size_t words = result.text.find("\"words\":");
        EXPECT_EQ(words == std::string::npos ? "" : result.text.substr(words + 8, c.words.size()), c.words)
            << c.label << ": " << result.text;
        EXPECT_EQ(result.field("words_error").rfind(c.error, 0), 0u) << c.label << ": " << result.text;
        EXPECT_EQ(result.field("words_error").empty(), c.error.empty()) << c.label;
        EXPECT_EQ(result.text.find("stale"), std::string::npos) << c.label;
    }
}

TEST_F(WineEval, AnUnregisteredEngineStopsTheRunBeforeAnyItem) {
    registerAs(Registration::Nothing);
    const ProcessResult r = run({"--out", "out.jsonl", manifest({"Assess\ta.wav\ts\t\tslt"})});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find("vokt-eval: the speech engine \"VOKT_COM.VOKT\" is not available: CLSIDFromProgID failed "
                         "with 0x800401F3"),
              0u)
        << r.err;
    // Then, on a line of its own, how an engine is registered here.
    const std::size_t lineEnd = r.err.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(lineEnd + 1)
                  .rfind("No class is registered as \"VOKT_COM.VOKT\". To register an engine, "
                         "run \"regsvr32 <the engine's DLL>\"",
                         0),
              0u)
        << r.err;
    EXPECT_EQ(results().size(), 0u);
    EXPECT_EQ(engineLog().size(), 0u);
}

// Wine hands the interrupt to the console's control handlers, as Ctrl-C does
// on Windows.
// Four items finish; the engine holds the rest until the test lets them go,
// so the interrupt comes while the run is unfinished however slow the
// machine.
TEST_F(WineEval, AnInterruptKeepsWhatFinishedAndResumeCompletesTheRest) {
    std::vector<std::string> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back("Assess\t" + std::string(i < 4 ? "done" : "held") + std::to_string(i) + ".wav\ts\t\tslt");
    const std::string m = manifest(rows);
    script("SCORE", "60");
    script("HOLD_ON", "held");
    script("HOLD_UNTIL", path("release"));
    RunningProcess running(spec({"--out", "out.jsonl", "-j", "2", m}));
    while (running.running() && results().size() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(running.running()) << "the run ended with the held items unfinished";
    running.sendSignal(SIGINT);
    const ProcessResult stopped = running.wait();
    EXPECT_EQ(stopped.status, 130) << stopped.err;
    EXPECT_NE(stopped.err.find("vokt-eval: interrupted"), std::string::npos) << stopped.err;
    const std::string bytes = readFile(hostPath("out.jsonl"));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n');
    EXPECT_EQ(results().size(), 4u) << "the items that finished, and no held one";

    writeFile(hostPath("release"), "");
    const ProcessResult resumed = run({"--out", "out.jsonl", "--resume", "-j", "2", m});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resultsByLine().size(), 40u);
}

// Short items over four workers, so that the workers call the engine, and
// the engine logs, at the same moments: the log holds each item's call once,
// and each worker's one engine.
TEST_F(WineEval, EachItemReachesTheEngineOnceWhileWorkersRunAtOnce) {
    const int items = 200;
    std::vector<std::string> rows;
    for (int i = 0; i < items; ++i) rows.push_back("Assess\titem" + std::to_string(i) + ".wav\ts\t\tslt");
    const std::string m = manifest(rows);
    script("SCORE", "60");
    const ProcessResult r = run({"--out", "out.jsonl", "-j", "4", m});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(resultsByLine().size(), static_cast<std::size_t>(items));
    const std::vector<std::string> log = engineLog();
    for (int i = 0; i < items; ++i) {
        const std::string call = "call Assess wavFilename=" + u16(path("item" + std::to_string(i) + ".wav")) + " ";
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.find(call) == 0; }),
                  1)
            << "item" << i;
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "create"), 4);
}

TEST_F(WineEval, WorkersDoNotOutliveAParentKilledOutright) { expectWorkersEndWithAKilledParent(); }

}  // namespace
}  // namespace vokt::e2e
