// vokt-eval over corpora that mix what can go wrong with one item: every
// item ends up in the results exactly once, with the status that says what
// happened, and the run goes on.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include <vokt/test/eval_fixture.h>

namespace vokt::e2e {
namespace {

using EvalReliability = EvalTest;

// Counts the lines that begin with prefix. A line shorter than prefix compares unequal and is left
// out, and an empty prefix would match every line. The callers rely on the exact start: "call "
// with its space takes in calls of any method, but no "create" line.
std::size_t count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

TEST_F(EvalReliability, EveryItemEndsOnceWithTheStatusOfWhatHappened) {
    file("list.txt", "hello\nworld\n");
    const std::string m = manifest({
        "Assess\tok-1.wav\tHello there\texact\tslt",  // 2
        "Recog\thello.wav\tlist.txt\thello\tslt",     // 3: matched
        "Recog\tworld.wav\tlist.txt\thello\tkal",     // 4: not matched
        "Assess\tcrash-1.wav\ts\t\tkal",              // 5
        "Assess\tok-2.wav\ts\t\tkal",                 // 6
        "Recog\tfail-1.wav\tlist.txt\thello\tslt",    // 7
        "Assess\thang-1.wav\ts\t\tslt",               // 8
        "Assess\tslow-1.wav\ts\t\tslt",               // 9
        "Recog\tcrash-2.wav\tlist.txt\t\tslt",        // 10
        "Assess\tok-3.wav\ts\tchanged\tslt",          // 11
        "Assess\tmissing.wav\ts\t\tslt",              // 12
        "Recog\tnoexpect.wav\tlist.txt\t\tslt",       // 13: no verdict
    });
    scriptMishaps("The engine refused the file.");
    script("SLOW_ON", "slow");
    // 0.3 s is well below the 1.5 s timeout of the run, so slow-1.wav ends ok while hang-1.wav
    // runs into the limit.
    script("SLOW_SECONDS", "0.3");
    const ProcessResult r = run({"--out", "out.jsonl", "-j", "3", "--timeout", "1.5", m});
    // Items that failed, crashed or timed out do not change the exit status by themselves; no gate
    // option is given here.
    EXPECT_EQ(r.status, 0) << r.err;

    const std::map<long, ResultLine> byLine = resultsByLine();
    const std::map<long, std::string> expected = {
        {2, "ok"},      {3, "ok"}, {4, "ok"},       {5, "crashed"}, {6, "ok"},      {7, "failed"},
        {8, "timeout"}, {9, "ok"}, {10, "crashed"}, {11, "ok"},     {12, "failed"}, {13, "ok"},
    };
    // Stops the test on a fatal failure, because the at() calls below throw when a line has no
    // result.
    ASSERT_NO_FATAL_FAILURE(expectStatuses(byLine, expected));
    EXPECT_EQ(byLine.at(2).field("score"), "87.5");
    EXPECT_EQ(byLine.at(2).field("expected"), "\"exact\"");
    EXPECT_EQ(byLine.at(2).field("audio"), "\"ok-1.wav\"") << "audio as the manifest writes it";
    // field() gives the text of the record, quotes included, and not a parsed value. The expected
    // text therefore ends after the voice, without the closing brace of the object.
    EXPECT_EQ(byLine.at(2).field("tags"), "{\"voice\":\"slt\"");
    EXPECT_EQ(byLine.at(3).field("sentence"), "\"hello\"");
    EXPECT_EQ(byLine.at(3).field("matched"), "true");
    EXPECT_EQ(byLine.at(4).field("matched"), "false");
    EXPECT_EQ(byLine.at(13).field("matched"), "") << "no expected sentence, no verdict";
    EXPECT_EQ(byLine.at(7).field("hresult"), "\"0x80070005\"");
    EXPECT_EQ(byLine.at(7).field("description"), "\"The engine refused the file.\"");
    EXPECT_EQ(byLine.at(12).field("hresult"), "\"0x80070002\"");
    EXPECT_NE(byLine.at(12).field("description").find("missing.wav"), std::string::npos);
    EXPECT_NE(byLine.at(5).field("description").find("signal 6"), std::string::npos) << byLine.at(5).text;
    EXPECT_NE(byLine.at(8).field("description").find("1.5 s"), std::string::npos) << byLine.at(8).text;
    // The bound lies just under the scripted 0.3 s to leave room for rounding. There is no upper
    // bound, since a loaded machine may take longer.
    EXPECT_GE(std::atof(byLine.at(9).field("seconds").c_str()), 0.29);

    // The engine was called for every item whose files are there, the missing
    // wave file never reached it, and each worker created it once: the first
    // three and one for each worker that was ended.
    const std::vector<std::string> log = engineLog();
    // Twelve items less missing.wav. An item whose worker crashed or hung counts once too, so this
    // also shows that none is tried again.
    EXPECT_EQ(count(log, "call "), 11u);
    EXPECT_EQ(count(log, "call Assess wavFilename=" + u16(path("missing.wav"))), 0u);
    // The three workers ended are those of crash-1, hang-1 and crash-2. fail-1 only returns an
    // error, which its worker survives, so it adds no creation.
    EXPECT_EQ(count(log, "create"), 3u + 3u);
}

TEST_F(EvalReliability, AnEngineThatCannotBeCreatedStopsTheRunBeforeAnyItem) {
    const std::string m = manifest({"Assess\ta.wav\ts\t\tslt", "Assess\tb.wav\ts\t\tslt"});
    // An engine that no registry names: the registries read, and how to
    // register one, on the lines after the failure.
    const auto notNamed = [](const std::string& progId, const std::string& named, const std::string& state) {
        // Starts with a newline because the text is appended to the failure message; state is what
        // the run says about the one registry file it read.
        return "\nThe registry sources read, in this order:\n  COMRT_REGISTRY=" + named + ": " + state +
               "; no other source is read while COMRT_REGISTRY is set\nNone of them names \"" + progId +
               "\".\nTo register an engine, add the line \"" + progId +
               " {its CLSID} /path/to/engine.so\" to a source read above: a *.registry file in one of its folders, "
               "or the COMRT_REGISTRY file (see FILES in vokt-tester(1), or \"The class registry\" in "
               "runtime/README.md).";
    };
    // The first three cases fail when the ProgID is looked up, so their reason carries the
    // registry help. The last finds the class and fails on creating it, so its reason ends with
    // the engine's own description and no help follows.
    const struct {
        Registration registration;
        std::map<std::string, std::string> settings;
        std::vector<std::string> extra;
        // All of standard error between the "vokt-eval: " prefix and the final newline; it is
        // compared for equality, so any extra line fails the case.
        std::string reason;
    } cases[] = {
        {Registration::Nothing,
         {},
         {},
         "the speech engine \"VOKT_COM.VOKT\" is not available: CLSIDFromProgID failed with 0x800401F3 "
         "(Invalid class string)" +
             notNamed("VOKT_COM.VOKT", path("test.registry"), "registers nothing")},
        {Registration::MissingFile,
         {},
         {},
         "the speech engine \"VOKT_COM.VOKT\" is not available: CLSIDFromProgID failed with 0x800401F3 "
         "(Invalid class string)" +
             notNamed("VOKT_COM.VOKT", path("absent.registry"), "does not exist")},
        {Registration::Engine,
         {},
         {"--progid", "OTHER.ENGINE"},
         "the speech engine \"OTHER.ENGINE\" is not available: CLSIDFromProgID failed with 0x800401F3 "
         "(Invalid class string)" +
             notNamed("OTHER.ENGINE", registry_, "registers VOKT_COM.VOKT")},
        {Registration::Engine,
         {{"CREATE_HRESULT", "0x80004005"}, {"DESCRIPTION", "no licence"}},
         {},
         "the speech engine \"VOKT_COM.VOKT\" is not available: CoCreateInstance failed with 0x80004005 "
         "(Unspecified error): no licence"},
    };
    for (const auto& c : cases) {
        registerAs(c.registration);
        for (const auto& [name, value] : c.settings) script(name, value);
        std::vector<std::string> args = {"--out", "out.jsonl", "-j", "2"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // The manifest goes last, after the options a case adds.
        args.push_back(m);
        const ProcessResult r = run(args);
        EXPECT_EQ(r.status, 2) << c.reason;
        EXPECT_EQ(r.err, "vokt-eval: " + c.reason + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(results().size(), 0u);
        // Counts calls only, not creations: the last case does get as far as CoCreateInstance.
        EXPECT_EQ(count(engineLog(), "call "), 0u);
        // Takes back what this case scripted, so that it cannot leak into a case added after it.
        // script() is given the name without the prefix, setEnv() needs it in full.
        for (const auto& setting : c.settings) setEnv("SCRIPTED_ENGINE_" + setting.first, std::nullopt);
    }
}

// The counterpart of the --progid case above: the same ProgID, registered this time, runs its
// item.
TEST_F(EvalReliability, AnotherProgIdNamesTheEngine) {
    registerAs(Registration::OtherEngineOnly);
    script("SCORE", "50");
    const ProcessResult r =
        run({"--out", "out.jsonl", "--progid", "OTHER.ENGINE", manifest({"Assess\ta.wav\ts\t\tx"})});
    EXPECT_EQ(r.status, 0) << r.err;
    // Fatal, since the next line indexes the first result.
    ASSERT_EQ(results().size(), 1u);
    EXPECT_EQ(results()[0].status, "ok");
}

TEST_F(EvalReliability, AMalformedManifestIsRefusedBeforeAnythingRuns) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "manifest.tsv: no header line (expected the columns operation, audio, text, expected)"},
        {"# only a comment\n\n",
         "manifest.tsv: no header line (expected the columns operation, audio, text, expected)"},
        {"operation\taudio\ttext\n", "manifest.tsv:1: the header lacks the column \"expected\""},
        {"operation\taudio\ttext\texpected\taudio\n",
         "manifest.tsv:1: the column \"audio\" appears twice in the header"},
        {"operation\taudio\t\ttext\texpected\n", "manifest.tsv:1: column 3 of the header has no name"},
        {"operation\taudio\ttext\texpected\nAssess\ta.wav\ts\t\nAsses\ta.wav\ts\t\n",
         "manifest.tsv:3: unknown operation \"Asses\" (Assess or Recog)"},
        {"operation\taudio\ttext\texpected\n# fine\n\nAssess\ta.wav\ts\n",
         "manifest.tsv:4: the line has 3 fields, the header 4"},
        {"operation\taudio\ttext\texpected\r\nAssess\ta.wav\ts\t\t\r\n",
         "manifest.tsv:2: the line has 5 fields, the header 4"},
        {"operation\taudio\ttext\texpected\nAssess\t\ts\t\n", "manifest.tsv:2: the audio field is empty"},
        {"operation\taudio\ttext\texpected\nRecog\ta.wav\t\t\n",
         "manifest.tsv:2: the text field (the candidate list file of a Recog) is empty"},
    };
    // The audio file exists, so the manifest is the only thing left to complain about.
    file("a.wav", "RIFF");
    for (const auto& c : cases) {
        const std::string m = file("manifest.tsv", c.text);
        const ProcessResult r = run({"--out", "out.jsonl", m});
        EXPECT_EQ(r.status, 2) << c.message;
        // Messages name the manifest by its full path; path("") supplies the folder in front of
        // the file name held in the table.
        EXPECT_EQ(r.err, "vokt-eval: " + path("") + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(hostPath("out.jsonl"))) << c.message;
        EXPECT_EQ(engineLog().size(), 0u) << "no engine is created: " << c.message;
    }
}

// A manifest that cannot be opened is refused with the system's reason, as
// the other files are.
TEST_F(EvalReliability, AManifestThatCannotBeOpenedIsRefusedWithTheReason) {
    std::filesystem::create_directories(hostPath("folder.tsv"));
    file("locked.tsv", "operation\taudio\ttext\texpected\n");
    std::filesystem::permissions(hostPath("locked.tsv"), std::filesystem::perms::none);
    // A missing parent folder gives the same reason as a missing file.
    const struct {
        const char* name;
        const char* reason;
        bool posixOnly;  // Wine's files have no POSIX permissions to take away
    } cases[] = {
        {"absent.tsv", "No such file or directory", false},
        {"absent/manifest.tsv", "No such file or directory", false},
        {"folder.tsv", "Is a directory", false},
        {"locked.tsv", "Permission denied", true},
    };
    for (const auto& c : cases) {
        if (c.posixOnly && onWine()) continue;
        const std::string m = path(c.name);
        // Run through boundByPermissions because permission bits do not hold back a process
        // running as root, which would open locked.tsv.
        const ProcessResult r = test::runProcess(test::boundByPermissions(spec({"--out", "out.jsonl", m})));
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.err, "vokt-eval: " + m + ": cannot be opened: " + c.reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(hostPath("out.jsonl"))) << c.name;
    }
    std::filesystem::permissions(hostPath("locked.tsv"), std::filesystem::perms::owner_all);
    // One check covers all cases, as the log gathers over the runs.
    EXPECT_EQ(engineLog().size(), 0u);
}

// --help and --version answer and exit 0; an option that is not one of
// vokt-eval's is named as unknown, not taken for one that needs a value.
TEST_F(EvalReliability, TheCommandLineIsAnsweredBeforeAnythingRuns) {
    const std::string m = manifest({"Assess\ta.wav\ts\t\tslt"});
    // --version is answered even with a manifest or merge beside it. merge has its own set of
    // options: --out, which a run accepts, is unknown there.
    const struct {
        std::vector<std::string> args;
        int status;
        // A text that ends in a newline is compared with the whole output, any other as its
        // beginning. It must not be empty where status is 0, because the check calls back() on it.
        std::string out;    // stdout, or its first line
        std::string error;  // stderr's first line
    } cases[] = {
        {{"--version"}, 0, "vokt-eval " VOKT_E2E_VERSION "\n", ""},
        {{"--version", m}, 0, "vokt-eval " VOKT_E2E_VERSION "\n", ""},
        {{"merge", "--version"}, 0, "vokt-eval " VOKT_E2E_VERSION "\n", ""},
        {{"--help"}, 0, "Usage: ", ""},
        {{"--frobnicate"}, 2, "", "vokt-eval: unknown option --frobnicate\n"},
        {{"--frobnicate", m}, 2, "", "vokt-eval: unknown option --frobnicate\n"},
        {{"--verbose", "--out", "out.jsonl", m}, 2, "", "vokt-eval: unknown option --verbose\n"},
        {{"-x", m}, 2, "", "vokt-eval: unknown option -x\n"},
        {{"merge", "--out", "o.jsonl", "a.jsonl"}, 2, "", "vokt-eval: unknown option --out\n"},
        {{"--out"}, 2, "", "vokt-eval: the option --out needs a value\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = run(c.args);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "") << what;
            if (c.out.back() == '\n')
                EXPECT_EQ(r.out, c.out) << what;
            else
                EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << what << ": " << r.out;
        } else {
            EXPECT_EQ(r.out, "") << what;
            // Takes the first line with its newline. Without any newline find() gives npos, npos +
            // 1 wraps to 0 and the text compared is empty, so the case fails rather than passes.
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.error) << what;
            EXPECT_NE(r.err.find("Usage: "), std::string::npos) << what << ": the usage follows";
        }
    }
    EXPECT_EQ(engineLog().size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(hostPath("out.jsonl")));
}

TEST_F(EvalReliability, AResultsFileThatCannotBeWrittenStopsTheRunBeforeAnyItem) {
    const std::string m = manifest({"Assess\ta.wav\ts\t\tslt"});
    std::filesystem::create_directories(hostPath("locked"));
    // Without write permission the folder can still be entered, but no file can be created in it.
    std::filesystem::permissions(hostPath("locked"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::string out = path("locked/out.jsonl");
    const ProcessResult r = test::runProcess(test::boundByPermissions(spec({"--out", out, m})));
    // Given back before the checks, so that the folder can be cleaned up whatever they find.
    std::filesystem::permissions(hostPath("locked"), std::filesystem::perms::owner_all);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vokt-eval: cannot write the results file \"" + out + "\": Permission denied\n");
    EXPECT_EQ(engineLog().size(), 0u);
}

}  // namespace
}  // namespace vokt::e2e
