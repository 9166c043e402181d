// vokt-eval's runs as a whole: interrupted and resumed, split into shards and
// merged, gated, and over a large corpus.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <vokt/test/eval_fixture.h>

namespace vokt::e2e {
namespace {

using EvalRun = EvalTest;

std::vector<std::string> rows(int count, const std::string& stem = "item") {
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.push_back("Assess\t" + stem + std::to_string(i) + ".wav\ts\t\t" + (i % 2 == 0 ? "slt" : "kal"));
    return result;
}

// Every line of the file is whole: it starts as a record and ends as one.
void expectWholeLines(const std::string& bytes) {
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n') << "the file ends in the middle of a line";
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.front(), '{') << line;
        EXPECT_EQ(line.back(), '}') << line;
    }
}

TEST_F(EvalRun, AnInterruptedRunKeepsWhatFinishedAndResumeCompletesTheRest) {
    // Four items that finish, then items the engine holds until the test
    // lets them go: the interrupt comes while the run is unfinished however
    // slow the machine, and what it keeps is exactly the four.
    std::vector<std::string> items = rows(4, "done");
    for (const std::string& row : rows(36, "held")) items.push_back(row);
    const std::string m = manifest(items);
    script("SCORE", "60");
    script("HOLD_ON", "held");
    script("HOLD_UNTIL", path("release"));
    for (const int signal : {SIGINT, SIGTERM}) {
        std::filesystem::remove(hostPath("out.jsonl"));
        std::filesystem::remove(hostPath("release"));
        std::filesystem::remove(log_);
        RunningProcess running(spec({"--out", "out.jsonl", "--report", "cut.html", "-j", "2", m}));
        while (running.running() && results().size() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(running.running()) << "the run ended with the held items unfinished";
        running.sendSignal(signal);
        const ProcessResult stopped = running.wait();
        EXPECT_EQ(stopped.status, 130) << stopped.err;
        EXPECT_NE(stopped.err.find("vokt-eval: interrupted"), std::string::npos) << stopped.err;
        const std::size_t kept = results().size();
        EXPECT_EQ(kept, 4u) << "the items that finished, and no held one";
        EXPECT_NE(stopped.out.find("Items: 4 "), std::string::npos) << "the summary is of what ran:\n" << stopped.out;
        EXPECT_NE(stopped.out.find("\ninterrupted after 4 of 40 items\n"), std::string::npos)
            << "the summary says that the run was cut short:\n"
            << stopped.out;
        const std::string report = readFile(hostPath("cut.html"));
        EXPECT_EQ(reportFact(report, "Run").rfind("interrupted after 4 of 40 items", 0), 0u)
            << reportFact(report, "Run");
        EXPECT_NE(report.find("<div class=\"card cut\"><div class=\"name\">Run</div><div class=\"value\">interrupted "
                              "after 4 of 40 items</div>"),
                  std::string::npos);
        expectWholeLines(readFile(hostPath("out.jsonl")));

        writeFile(hostPath("release"), "");
        const ProcessResult resumed = run({"--out", "out.jsonl", "--resume", "-j", "3", m});
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        const std::map<long, ResultLine> byLine = resultsByLine();
        EXPECT_EQ(byLine.size(), 40u);
        EXPECT_EQ(byLine.begin()->first, 2);
        EXPECT_EQ(byLine.rbegin()->first, 41);
        EXPECT_NE(resumed.out.find("Items: 40 "), std::string::npos) << "the summary covers the whole file";
        EXPECT_EQ(resumed.out.find("interrupted"), std::string::npos) << resumed.out;
        expectWholeLines(readFile(hostPath("out.jsonl")));
    }
}

TEST_F(EvalRun, AnInterruptedResumeCountsTheItemsItWentOnWith) {
    // A first run makes three items of ten and is interrupted; the run that
    // goes on with them makes two more and is interrupted too: 5 of 10.
    std::vector<std::string> items = rows(3, "first");
    for (const std::string& row : rows(2, "heldA")) items.push_back(row);
    for (const std::string& row : rows(5, "heldB")) items.push_back(row);
    const std::string m = manifest(items);
    script("SCORE", "60");
    script("HOLD_UNTIL", path("release"));
    const struct {
        const char* hold;
        std::vector<std::string> resume;
        std::size_t finished;
        const char* said;
    } runs[] = {{"held", {}, 3, "\ninterrupted after 3 of 10 items\n"},
                {"heldB", {"--resume"}, 5, "\ninterrupted after 5 of 10 items\n"}};
    for (const auto& r : runs) {
        script("HOLD_ON", r.hold);
        std::vector<std::string> arguments{"--out", "out.jsonl", "-j", "1"};
        arguments.insert(arguments.end(), r.resume.begin(), r.resume.end());
        arguments.push_back(m);
        RunningProcess running(spec(arguments));
        while (running.running() && results().size() < r.finished)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(running.running()) << "the run ended with the held items unfinished";
        running.sendSignal(SIGINT);
        const ProcessResult stopped = running.wait();
        EXPECT_EQ(stopped.status, 130) << stopped.err;
        EXPECT_NE(stopped.out.find(r.said), std::string::npos) << stopped.out;
    }
    writeFile(hostPath("release"), "");
}

TEST_F(EvalRun, TheSummaryKeepsLabelsApartAndTimesOnlyCalls) {
    // Two labels of one voice and two items refused before any call (their
    // audio files missing): no figure pools the labels, and the refused
    // items, recorded in no time, are no call times.
    const std::string m = manifest({
        "Assess	a1.wav	s	exact	slt",
        "Assess	a2.wav	s	exact	kal",
        "Assess	b1.wav	t	changed	slt",
        "Assess	missing1.wav	s	exact	slt",
        "Assess	missing2.wav	t	changed	kal",
    });
    script("SCORE", "60");
    const ProcessResult r = run({"--report", "r.html", "-j", "1", m});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* expected : {"\n  label    scored   p10  median   p90\n"
                                 "  changed       1  60.0    60.0  60.0\n"
                                 "  exact         2  60.0    60.0  60.0\n",
                                 "\n  label    voice  scored   p10  median   p90\n"
                                 "  changed  slt         1  60.0    60.0  60.0\n"
                                 "  exact    kal         1  60.0    60.0  60.0\n"
                                 "  exact    slt         1  60.0    60.0  60.0\n",
                                 "\nCall times of 3 items (2 items refused before a call left out): median ",
                                 "\n  seconds  line  operation  label    audio         status  outcome\n"}) {
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\nin:\n" << r.out;
    }
    EXPECT_EQ(r.out.find("(all)"), std::string::npos) << r.out;
    const std::string report = readFile(hostPath("r.html"));
    EXPECT_NE(report.find("Median score, exact</div>"), std::string::npos);
    EXPECT_NE(report.find("Median score, changed</div>"), std::string::npos);
    EXPECT_NE(report.find("2 items were refused before any call"), std::string::npos);
    EXPECT_NE(report.find("missing1.<wbr>wav"), std::string::npos);
    EXPECT_EQ(report.find("anywhere"), std::string::npos);
}

TEST_F(EvalRun, TheReportMarksEachWordByItsScore) {
    const std::string m = manifest({
        "Assess\tone.wav\tHello world there\texact\tslt",
        "Assess\ttwo.wav\tHello world there\texact\tkal",
    });
    script("SCORE", "61.5");
    for (const bool words : {true, false}) {
        // Unset: the engine has no IWordScores.
        setEnv("SCRIPTED_ENGINE_WORDS",
               words ? std::optional<std::string>("Hello,87.5,0.1,0.4,good;world,20,0.5,0.9,mispronounced,ward;"
                                                  "there,0,0.9,0.9,missing")
                     : std::nullopt);
        const ProcessResult r = run({"--report", "r.html", "-j", "1", m});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string report = readFile(hostPath("r.html"));
        const std::string section = report.substr(report.find("<section id=\"words\">"));
        if (!words) {
            EXPECT_NE(section.find("no word scores"), std::string::npos) << section.substr(0, 400);
            EXPECT_EQ(report.find("low-words"), std::string::npos);
            EXPECT_NE(report.find("Hello world there</td>"), std::string::npos) << "the text as written";
            continue;
        }
        EXPECT_NE(report.find("<span class=\"t\">Hello</span><sup>88</sup>"), std::string::npos);
        EXPECT_NE(report.find("<span class=\"t\">world</span><sup>20\xE2\x89\x88</sup><span class=\"heard\">("),
                  std::string::npos);
        EXPECT_NE(report.find("<span class=\"w gone\" title=\"missing, score 0\">"), std::string::npos);
        EXPECT_NE(section.find("<tr><td>world</td><td class=\"n\">2</td><td class=\"n\">2</td><td "
                               "class=\"n\">20.0</td></tr>"),
                  std::string::npos)
            << section.substr(0, 2000);
        EXPECT_EQ(section.substr(0, section.find("</section>")).find("<td>hello</td>"), std::string::npos)
            << "never below 50";
    }
}

TEST_F(EvalRun, ResumeCutsAwayALineCutOffAndRunsItsItemAgain) {
    const std::string m = manifest(rows(4));
    script("SCORE", "60");
    ASSERT_EQ(run({"--out", "out.jsonl", "-j", "1", m}).status, 0);
    std::string bytes = readFile(hostPath("out.jsonl"));
    // The last record cut in the middle, as a write interrupted by a power cut leaves it.
    const std::size_t lastStart = bytes.rfind('\n', bytes.size() - 2) + 1;
    writeFile(hostPath("out.jsonl"), bytes.substr(0, lastStart + 20));
    const ProcessResult r = run({"--out", "out.jsonl", "--resume", m});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(resultsByLine().size(), 4u);
    expectWholeLines(readFile(hostPath("out.jsonl")));
    const std::vector<std::string> log = engineLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "create"), 2) << "one worker for the one item left";

    // Resuming a complete file runs nothing and needs no engine.
    registerAs(Registration::Nothing);
    const ProcessResult again = run({"--out", "out.jsonl", "--resume", m});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(resultsByLine().size(), 4u);
}

TEST_F(EvalRun, ShardsSplitTheCorpusAndMergeSumsThemUp) {
    const std::string m = manifest(rows(10));
    script("SCORE", "60");
    std::set<long> all;
    for (const std::string shard : {"1/3", "2/3", "3/3"}) {
        const std::string out = "shard" + shard.substr(0, 1) + ".jsonl";
        const ProcessResult r = run({"--out", out, "--shard", shard, "-j", "2", m});
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& [line, result] : resultsByLine(out)) {
            // Items 1, 4, 7, 10 (manifest lines 2, 5, 8, 11) are the first shard's, and so on.
            EXPECT_EQ((line - 2) % 3, shard[0] - '1') << shard << " ran line " << line;
            EXPECT_TRUE(all.insert(line).second) << "line " << line << " ran in two shards";
        }
    }
    EXPECT_EQ(all.size(), 10u);

    const ProcessResult merged = run({"merge", "--by", "voice", "--max-failed", "0", "--report", "all.html",
                                      "shard1.jsonl", "shard2.jsonl", "shard3.jsonl"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_NE(merged.out.find("Items: 10 (Assess 10, Recog 0)"), std::string::npos) << merged.out;
    const std::string report = readFile(hostPath("all.html"));
    EXPECT_EQ(reportFact(report, "Results files"), "shard1.jsonl, shard2.jsonl, shard3.jsonl");
    EXPECT_NE(report.find("</html>"), std::string::npos);
    EXPECT_EQ(engineLog().size(), 3u * 2u * 2u + 10u) << "merge needs no engine";
}

TEST_F(EvalRun, GatesSetTheExitStatusAndSayWhichFailed) {
    file("list.txt", "hello\nworld\n");
    const std::string m = manifest({
        "Recog\thello.wav\tlist.txt\thello\tslt",
        "Recog\tworld.wav\tlist.txt\thello\tslt",
        "Assess\tfail.wav\ts\t\tslt",
    });
    script("SENTENCE_FROM_WAVE", "1");
    script("FAIL_ON", "fail");
    const struct {
        std::vector<std::string> gates;
        int status;
        std::vector<std::string> failed;
    } cases[] = {
        {{}, 0, {}},
        {{"--max-failed", "1", "--min-accuracy", "0.5"}, 0, {}},
        {{"--max-failed", "0"}, 1, {"--max-failed"}},
        {{"--min-accuracy", "0.98", "--max-failed", "0"}, 1, {"--min-accuracy", "--max-failed"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.gates;
        args.insert(args.end(), {"--out", "out.jsonl", "--force", m});
        const ProcessResult r = run(args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.gates) << r.err;
        for (const std::string& gate : c.failed)
            EXPECT_NE(r.err.find("vokt-eval: gate failed: " + gate + ": "), std::string::npos) << r.err;
        if (c.failed.empty()) {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_NE(r.out.find("Items: 3"), std::string::npos);
    }
    // A report that cannot be written is said so, before the first item.
    const ProcessResult unwritable =
        run({"--out", "out.jsonl", "--force", "--report", path("no/such/folder/r.html"), m});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_NE(unwritable.err.find("vokt-eval: cannot write the report"), std::string::npos) << unwritable.err;
    EXPECT_EQ(unwritable.out, "");
}

TEST_F(EvalRun, TheReportNamesTheRunsFactsAndListsEveryItem) {
    const std::string m = manifest({"Assess\tone.wav\tThe birch canoe\texact\tslt",      // 2
                                    "Assess\ttwo.wav\tThe birch canoe\texact\tslt",      // 3
                                    "Assess\tone.wav\tThe beech canoe\tchanged\tslt"});  // 4
    script("SCORE", "60");
    const ProcessResult r = run({"--out", "out.jsonl", "--report", "run report.html", "-j", "1", m});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = readFile(hostPath("run report.html"));
    const auto fact = [&report](const std::string& name) { return reportFact(report, name); };
    EXPECT_TRUE(std::regex_match(fact("Date"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)"))) << fact("Date");
    EXPECT_TRUE(std::regex_match(fact("vokt-eval"), std::regex(R"(\d+\.\d+\.\d+)"))) << fact("vokt-eval");
    EXPECT_EQ(fact("Engine"), "VOKT_COM.VOKT");
    // The module the worker's engine came from, as the loader knows it.
    EXPECT_EQ(fact("Engine module"), std::filesystem::canonical(engine_).string());
    // The engine, scripted by default as an engine without IEngineDescription.
    EXPECT_EQ(fact("Model"), "not described by the engine");
    EXPECT_EQ(fact("Manifest"), m);
    EXPECT_EQ(fact("Command line"), program_ + " --out out.jsonl --report &#39;run report.html&#39; -j 1 " + m);
    // Every item, the two texts read against one.wav side by side.
    EXPECT_NE(report.find("rowspan=\"2\">one.<wbr>wav</td><td class=\"n\">2</td>"), std::string::npos);
    EXPECT_LT(report.find("<td class=\"n\">4</td>"), report.find("two.wav</td><td class=\"n\">3</td>"));

    // Resumed with nothing left to run, no worker loads the engine, and the
    // report says so rather than name a module.
    const ProcessResult resumed = run({"--out", "out.jsonl", "--resume", "--report", "resumed.html", m});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::string again = readFile(hostPath("resumed.html"));
    EXPECT_EQ(reportFact(again, "Engine module"), "not loaded: this run made no engine call");
    EXPECT_EQ(reportFact(again, "Model"), "not loaded: this run made no engine call");
    EXPECT_EQ(
        resumed.out.rfind("Model: not loaded: this run made no engine call\nWords: 0 of 3 Assess items that ended "
                          "ok carry words\n\nItems: 3 ",
                          0),
        0u)
        << resumed.out;
    EXPECT_EQ(reportFact(again, "Results file"), "out.jsonl (" + hostPath("out.jsonl") + "), resumed");
    EXPECT_NE(again.find("rowspan=\"2\">one.<wbr>wav</td>"), std::string::npos) << "the earlier run's items are listed";

    // A report made later from the results file knows only what the file
    // holds: the items, not the engine.
    const ProcessResult merged = run({"merge", "--report", "merged.html", "out.jsonl"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    const std::string later = readFile(hostPath("merged.html"));
    EXPECT_NE(later.find("<dt>Engine</dt><dd>not recorded in results files</dd>"), std::string::npos);
    EXPECT_EQ(reportFact(later, "Model"), "(no fact Model)") << "the engine's model is the engine's fact";
    EXPECT_EQ(merged.out.rfind("Words: 0 of 3 Assess items that ended ok carry words\n\nItems: 3 ", 0), 0u)
        << merged.out;
    EXPECT_EQ(reportFact(later, "Results files"), "out.jsonl");
    EXPECT_EQ(reportFact(later, "Command line"), program_ + " merge --report merged.html out.jsonl");
    EXPECT_NE(later.find("rowspan=\"2\">one.<wbr>wav</td>"), std::string::npos);
}

// Each worker asks its engine for IEngineDescription once, before its first
// item; the summary and the report name the model as the engine describes
// it, or say why they cannot. Whatever the answer, the items run.
TEST_F(EvalRun, TheRunNamesTheModelAsTheEngineDescribesIt) {
    const std::string m = manifest({"Assess\tone.wav\ts\t\tslt", "Assess\ttwo.wav\ts\t\tslt"});
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> script;  // SCRIPTED_ENGINE_ settings
        std::string model;                                        // the fact, as printed
        std::string reported;                                     // the fact, as the report writes it
        bool asked;                                               // whether the workers called Describe
    } cases[] = {
        {"an engine without the interface", {}, "not described by the engine", "not described by the engine", false},
        {"described",
         {{"MODEL", "scripted model 1.2 at commit 0a1b2c (/models/s & t)"}},
         "scripted model 1.2 at commit 0a1b2c (/models/s & t)",
         "scripted model 1.2 at commit 0a1b2c (/models/s &amp; t)",
         true},
        {"on one line",
         {{"MODEL", "  first line\r\nsecond line\n"}},
         "first line  second line",
         "first line  second line",
         true},
        {"empty",
         {{"MODEL", ""}},
         "not known: the engine's description is empty",
         "not known: the engine&#39;s description is empty",
         true},
        {"failing",
         {{"MODEL", "unused"}, {"MODEL_HRESULT", "0x80070003"}, {"DESCRIPTION", "the model folder /m is gone"}},
         "not known: Describe failed with 0x80070003: the model folder /m is gone",
         "not known: Describe failed with 0x80070003: the model folder /m is gone",
         true},
        // Error information that the engine does not vouch for is not its.
        {"failing without error information",
         {{"MODEL", "unused"}, {"MODEL_HRESULT", "0x80070003"}, {"DESCRIPTION", "stale"}, {"ERROR_INFO", "no"}},
         "not known: Describe failed with 0x80070003: The system cannot find the path specified.",
         "not known: Describe failed with 0x80070003: The system cannot find the path specified.",
         true},
    };
    script("SCORE", "60");
    for (const auto& c : cases) {
        for (const char* name : {"MODEL", "MODEL_HRESULT", "DESCRIPTION", "ERROR_INFO"})
            setEnv(std::string("SCRIPTED_ENGINE_") + name, std::nullopt);
        for (const auto& [name, value] : c.script) script(name, value);
        std::filesystem::remove(log_);
        const ProcessResult r = run({"--out", "out.jsonl", "--force", "--report", "report.html", "-j", "2", m});
        ASSERT_EQ(r.status, 0) << c.label << "\n" << r.err;
        EXPECT_EQ(r.out.rfind("Model: " + c.model +
                                  "\nWords: no word scores (the engine does not offer them)\n\nItems: 2 (Assess 2, "
                                  "Recog 0)\n",
                              0),
                  0u)
            << c.label << "\n"
            << r.out;
        EXPECT_EQ(reportFact(readFile(hostPath("report.html")), "Model"), c.reported) << c.label;
        const std::map<long, ResultLine> byLine = resultsByLine();
        ASSERT_NO_FATAL_FAILURE(expectStatuses(byLine, {{2, "ok"}, {3, "ok"}})) << c.label;
        EXPECT_EQ(byLine.at(2).text.find("model"), std::string::npos) << "results files hold items only";
        const std::vector<std::string> log = engineLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), "call Describe description=null"), c.asked ? 2 : 0)
            << c.label << ": once for each worker";
    }
}

TEST_F(EvalRun, WorkersDoNotOutliveAParentKilledOutright) { expectWorkersEndWithAKilledParent(); }

// A worker holds its standard streams and its two ends of the channel and
// nothing else of the run's: not the results file, not the manifest, not
// what the run itself inherited. The replacement of a crashed worker is
// started while all of those are open.
TEST_F(EvalRun, WorkersHoldNothingButTheirStreamsAndChannel) {
    const std::string m = manifest({"Assess\tcrash-1.wav\ts\t\tslt", "Assess\thang-1.wav\ts\t\tslt"});
    script("CRASH_ON", "crash");
    script("HANG_ON", "hang");
    RunningProcess running(spec({"--out", "out.jsonl", "-j", "1", "--timeout", "60", m}));
    ASSERT_NO_FATAL_FAILURE(awaitHangingWorkers(running, 2, 1));
    const std::vector<int> processes = processesLoggingTo(forTester(log_));
    std::size_t workers = 0;
    for (const int pid : processes) {
        // A worker is the child of another process of the run.
        std::istringstream stat(readFile("/proc/" + std::to_string(pid) + "/stat"));
        std::string skip;
        int parent = 0;
        stat >> skip >> skip >> skip >> parent;
        if (std::find(processes.begin(), processes.end(), parent) == processes.end()) continue;
        ++workers;
        std::set<int> descriptors;
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
            descriptors.insert(std::stoi(fd.path().filename().string()));
        EXPECT_EQ(descriptors, (std::set<int>{0, 1, 2, 3, 4})) << "worker " << pid;
    }
    EXPECT_EQ(workers, 1u);
    running.sendSignal(SIGTERM);
    running.wait();
}

TEST_F(EvalRun, AProgressLineIsDrawnOnATerminalOnly) {
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "script(1), from bsdutils, is not installed";
    const std::string m = manifest(rows(12));
    script("SCORE", "60");
    script("SLOW_ON", "item");
    script("SLOW_SECONDS", "0.05");
    // script(1) gives the run a terminal for its standard streams and copies
    // what the run writes there to its own standard output.
    ProcessSpec onTerminal = spec({});
    onTerminal.argv = {"/usr/bin/script", "-qec", tester_ + " -j 2 " + m + " 2>/dev/tty >/dev/null", "/dev/null"};
    onTerminal.input = Input::Bytes;  // script(1) stops at once when its input is closed
    const ProcessResult drawn = runProcess(onTerminal);
    EXPECT_EQ(drawn.status, 0) << drawn.out;
    EXPECT_NE(drawn.out.find("\r[####################] 12/12  "), std::string::npos) << drawn.out;
    EXPECT_NE(drawn.out.find(" left  0 failed"), std::string::npos) << drawn.out;

    const ProcessResult notDrawn = run({"-j", "2", m});
    EXPECT_EQ(notDrawn.status, 0);
    EXPECT_EQ(notDrawn.err, "") << "no progress line when standard error is a file";
}

long childrenPeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

TEST_F(EvalRun, AHundredThousandItemsRunInTheMemoryOfAThousand) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed memory in quarantine, hundreds of megabytes of
    // it: the figures would be its own, and the run ten times as long.
    GTEST_SKIP() << "memory is measured in a build without AddressSanitizer";
#endif
    // No call log: it would only cost time.
    setEnv("SCRIPTED_ENGINE_LOG", std::nullopt);
    script("SCORE", "60");
    const auto write = [this](const std::string& name, int count) {
        std::string text = "operation\taudio\ttext\texpected\tvoice\n";
        for (int i = 0; i < count; ++i)
            text += "Assess\tone.wav\ts\t\t" + std::string(i % 2 == 0 ? "slt" : "kal") + "\n";
        return file(name, text);
    };
    file("one.wav", "RIFF");
    const ProcessResult small = run({"--out", "small.jsonl", "-j", "2", write("small.tsv", 1000)});
    ASSERT_EQ(small.status, 0) << small.err;
    // The peak of any process this test has waited for so far: the workers are
    // smaller than their parent.
    const long smallPeak = childrenPeakKilobytes();
    const ProcessResult large = run({"--out", "large.jsonl", "-j", "2", write("large.tsv", 100000)});
    ASSERT_EQ(large.status, 0) << large.err;
    const long largePeak = childrenPeakKilobytes();
    EXPECT_EQ(results("large.jsonl").size(), 100000u);
    RecordProperty("parent_peak_kb_1000", std::to_string(smallPeak));
    RecordProperty("parent_peak_kb_100000", std::to_string(largePeak));
    // What grows with the corpus is the summary's figures, a few doubles an
    // item (about 6 MB here); the records themselves, 300 bytes an item, are
    // never all held (that would be 30 MB more).
    EXPECT_LT(largePeak - smallPeak, 16 * 1024)
        << "peak " << smallPeak << " kB for 1000 items, " << largePeak << " kB for 100000";
}

}  // namespace
}  // namespace vokt::e2e
