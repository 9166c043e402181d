// How a run ends when the engine fails or is not there: stdout stops where
// the dialogue stopped, a line on stderr says why (followed, for an engine
// that is not registered, by where it was looked for), the status says which.
#include <algorithm>
#include <filesystem>

#include <vokt/test/tester_fixture.h>
#include <vokt/test/transcripts.h>

namespace vokt::e2e {
namespace {

using Failures = TesterTest;

struct Dialogue {
    std::vector<std::string> args;
    std::string operation;
    std::string opening;  // all that stdout holds when the engine call fails
};

// `list` holds the one line "one".
std::vector<Dialogue> dialogues(const std::string& list) {
    const std::string entries = listing({"one", ""});
    return {
        {{"RecordAndAssess", "5", "s"}, "RecordAndAssess", recordAndAssessOpening("s", "5")},
        {{"RecordAndRecog", "5", list}, "RecordAndRecog", recordAndRecogOpening(list, entries, "5")},
        {{"Assess", "a.wav", "s"}, "Assess", assessOpening("a.wav", "s")},
        {{"Recog", "a.wav", list}, "Recog", recogOpening("a.wav", list, entries)},
    };
}

TEST_F(Failures, AFailingOperationStopsTheDialogueAndExitsWithOne) {
    // Without the engine's own description the platform's message text is
    // shown; Wine's texts are its own, and it has none for COM's class errors.
    const struct {
        const char* hresult;
        std::optional<std::string> description;
        const char* support;
        std::string shown;
    } cases[] = {
        {"0x80070002", "The wave file \"a.wav\" does not exist.", "yes",
         "The wave file \"a.wav\" does not exist. (HRESULT 0x80070002)"},
        {"0x80070002", "ignored: not vouched for", "no",
         byPlatform("The system cannot find the file specified.", "File not found.") + " (HRESULT 0x80070002)"},
        {"0x80004005", "ignored: no ISupportErrorInfo", "none",
         byPlatform("Unspecified error", "Call failed.") + " (HRESULT 0x80004005)"},
        {"0x80040154", std::nullopt, "yes",
         byPlatform("Class not registered", "unknown error") + " (HRESULT 0x80040154)"},
        {"0xA0041234", std::nullopt, "yes", "unknown error (HRESULT 0xA0041234)"},
        {"0x80004005", "first line\r\nsecond line\n", "yes", "first line  second line (HRESULT 0x80004005)"},
    };
    const std::string list = file("list.txt", "one\n");
    for (const auto& c : cases) {
        for (const Dialogue& d : dialogues(list)) {
            std::filesystem::remove(log_);
            script("HRESULT", c.hresult);
            setEnv("SCRIPTED_ENGINE_DESCRIPTION", c.description);
            script("ERROR_INFO", c.support);
            script("SCORE", "50");
            script("SENTENCE", "one");
            const ProcessResult r = run(d.args);
            EXPECT_EQ(r.status, 1) << d.operation;
            EXPECT_EQ(r.out, d.opening);
            EXPECT_EQ(r.err, "vokt-tester: " + d.operation + " failed: " + c.shown + "\n");
            const std::vector<std::string> log = engineLog();
            ASSERT_EQ(log.size(), 3u);
            EXPECT_EQ(log.front(), "create");
            EXPECT_EQ(log.back(), "destroy") << "the engine is released on the failure path";
        }
    }
}

TEST_F(Failures, SuccessCodesOtherThanSOkAreSuccess) {
    script("HRESULT", "1");  // S_FALSE
    script("SCORE", "12");
    const ProcessResult r = run({"Assess", "a.wav", "s"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, assessTranscript("a.wav", "s", "12"));
    EXPECT_EQ(r.err, "");
}

TEST_F(Failures, ADialogueWithoutAnEngineWritesNothingAndExitsWithTwo) {
    const std::string unavailable = "vokt-tester: the speech engine \"VOKT_COM.VOKT\" is not available: ";
    const std::string classString =
        "CLSIDFromProgID failed with 0x800401F3" + byPlatform(" (Invalid class string)", "");
    // Wine's COM, asked for every class context, answers a library that
    // does not load as a class that is not registered.
    const std::string missingLibrary = byPlatform("CoCreateInstance failed with 0x800401F8 (DLL for class not found): ",
                                                  "CoCreateInstance failed with 0x80040154");
    // After the failure, an engine that is not registered at all gets the
    // registries that were read (the runtime's, on POSIX) and how to
    // register one.
    const std::string registered = path("test.registry");
    const auto sourcesRead = [&](const std::string& named, const std::string& state) {
        return "The registry sources read, in this order:\n  COMRT_REGISTRY=" + named + ": " + state +
               "; no other source is read while COMRT_REGISTRY is set\nNone of them names \"VOKT_COM.VOKT\".\n";
    };
    const std::string howToRegister = byPlatform(
        "To register an engine, add the line \"VOKT_COM.VOKT {its CLSID} /path/to/engine.so\" to a source read "
        "above: a *.registry file in one of its folders, or the COMRT_REGISTRY file (see FILES in vokt-tester(1), or "
        "\"The class registry\" in runtime/README.md).\n",
        "No class is registered as \"VOKT_COM.VOKT\". To register an engine, run \"regsvr32 <the engine's DLL>\" "
        "from an elevated command prompt (the DLL must be 64-bit, like this program; see \"Registering an engine\" "
        "in docs/windows.md).\n");
    const struct {
        Registration registration;
        std::map<std::string, std::string> script;
        std::string reason;       // what follows the common start of the message on its line
        std::string explanation;  // the lines after it
        bool wineOnly = false;    // the runtime's registry cannot say it
        bool posixOnly = false;   // the platform's registry is no file
        // Wine's COM asks its RPC service for a local server of a class that
        // it cannot create in-process, and the service waits ten seconds for
        // one to appear: one dialogue stands for all there.
        bool oneDialogueOnWine = false;
    } cases[] = {
        {Registration::Nothing,
         {},
         classString,
         byPlatform(sourcesRead(registered, "registers nothing"), "") + howToRegister},
        {Registration::OtherEngineOnly,
         {},
         classString,
         byPlatform(sourcesRead(registered, "registers OTHER.ENGINE"), "") + howToRegister},
        {Registration::MissingFile,
         {},
         classString,
         sourcesRead(path("absent.registry"), "does not exist") + howToRegister,
         false,
         true},
        {Registration::ProgIdOnly, {}, "CoCreateInstance failed with 0x80040154", howToRegister, true, false, true},
        // Wine's answer is that of a class that is not registered, and so
        // is the advice.
        {Registration::MissingLibrary, {}, missingLibrary, byPlatform("", howToRegister), false, false, true},
        // The server's own reason, over two lines, still makes one line.
        {Registration::Engine,
         {{"CREATE_HRESULT", "0x80070005"}, {"DESCRIPTION", "licence\r\nexpired"}},
         "CoCreateInstance failed with 0x80070005 " +
             byPlatform("(Access is denied.): licence  expired", "(Access denied.)"),
         ""},
        {Registration::Engine, {{"CREATE_NULL", "1"}}, "CoCreateInstance returned 0x00000000 but no engine", ""},
    };
    const std::string list = file("list.txt", "one\n");
    for (const auto& c : cases) {
        if ((c.wineOnly && !onWine()) || (c.posixOnly && onWine())) continue;
        registerAs(c.registration);
        for (const char* setting : {"CREATE_HRESULT", "CREATE_NULL", "DESCRIPTION"})
            setEnv(std::string("SCRIPTED_ENGINE_") + setting, std::nullopt);
        for (const auto& [name, value] : c.script) script(name, value);
        std::vector<Dialogue> all = dialogues(list);
        if (c.oneDialogueOnWine && onWine()) all.resize(1);
        for (const Dialogue& d : all) {
            const ProcessResult r = run(d.args);
            EXPECT_EQ(r.status, 2) << d.operation;
            EXPECT_EQ(r.out, "");
            ASSERT_EQ(r.err.rfind(unavailable + c.reason, 0), 0u) << r.err;
            const std::size_t lineEnd = r.err.find('\n');
            ASSERT_NE(lineEnd, std::string::npos) << r.err;
            // The reason, when the platform gives one, may run on to the end
            // of the line; whatever follows is the explanation.
            EXPECT_EQ(r.err.substr(lineEnd + 1), c.explanation) << d.operation;
        }
    }
    EXPECT_TRUE(engineLog().empty());
}

TEST_F(Failures, TheLoadersReasonIsShown) {
    if (onWine()) GTEST_SKIP() << "the platform's COM leaves no reason beside a library that does not load";
    setEnv("COMRT_REGISTRY", file("test.registry", "VOKT_COM.VOKT " VOKT_E2E_ENGINE_CLSID " nowhere/x.so\n"));
    const ProcessResult r = run({"Assess", "a.wav", "s"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(work_ + "/nowhere/x.so"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vokt::e2e
