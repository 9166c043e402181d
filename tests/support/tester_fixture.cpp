/*
 * Runs the tester program in a folder of its own for each test, either directly or through a
 * launcher under Wine, and compares what it prints. SetUp reads the settings, empties the folder
 * and fills env_, the environment changes that later commands share. A test may then script the
 * engine or change its registration through that state, run the tester, and check its output and
 * the engine's log. TearDown puts a changed registration back.
 */
#include <vokt/test/tester_fixture.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <unistd.h>

#include <vokt/test/transcripts.h>

#ifndef VOKT_E2E_ENGINE_CLSID
#error "VOKT_E2E_ENGINE_CLSID, the scripted engine's class identifier, comes from the build"
#endif
#ifndef VOKT_E2E_DEFAULT_LAUNCHER
#define VOKT_E2E_DEFAULT_LAUNCHER ""
#endif
#ifndef VOKT_E2E_DEFAULT_PLATFORM
#define VOKT_E2E_DEFAULT_PLATFORM "posix"
#endif

namespace vokt::e2e {
namespace {

const std::string kEngineClsid = VOKT_E2E_ENGINE_CLSID;

// A variable that is set but empty counts as unset and gives the fallback.
std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Splits at white space only: quotes have no meaning, so a word cannot contain a space. Null gives
// an empty list.
std::vector<std::string> words(const char* text) {
    std::vector<std::string> result;
    std::istringstream in(text == nullptr ? "" : text);
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

}  // namespace

// Writes each UTF-16 unit as four hex digits, so that u"hi" becomes "u16:[0068 0069]" and a failed
// comparison shows the exact units, surrogates and control characters included.
std::string u16(const std::u16string& units) {
    std::string text = "u16:[";
    for (std::size_t i = 0; i < units.size(); ++i) {
        char unit[8];
        std::snprintf(unit, sizeof unit, i == 0 ? "%04X" : " %04X", static_cast<unsigned>(units[i]));
        text += unit;
    }
    return text + "]";
}

// Decodes UTF-8 to UTF-16 units and formats those. The input has to be well formed, since the lead
// byte alone decides how many bytes are taken.
std::string u16(const std::string& utf8) {
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        std::size_t n;
        // The high bits of the lead byte give the length: 0xxxxxxx is one byte, 110xxxxx two,
        // 1110xxxx three, and the rest is taken as four.
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c >> 5 == 6) {
            cp = c & 0x1F;
            n = 2;
        } else if (c >> 4 == 14) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        // Each further byte adds six bits. For E2 82 AC, cp goes from 2 to 0x82 to 0x20AC.
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        // Above the BMP a code point takes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
        // upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return u16(units);
}

std::string f64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "f64:%016" PRIx64, bits);
    return buffer;
}

// The whole log expected of a run that creates one engine, calls it once and lets it go.
std::vector<std::string> createCallDestroy(const std::string& call) { return {"create", call, "destroy"}; }

void TesterTest::SetUp() {
    const std::string platform = setting("VOKT_E2E_PLATFORM", VOKT_E2E_DEFAULT_PLATFORM);
    if (platform == "wine")
        platform_ = Platform::Wine;
    else if (platform != "posix")
        FAIL() << "VOKT_E2E_PLATFORM is posix or wine, not " << platform;
    tester_ = setting("VOKT_E2E_TESTER", VOKT_E2E_DEFAULT_TESTER);
    // Read without setting(), because here an empty variable has a meaning of its own: it turns
    // the default launcher off.
    const char* launcher = std::getenv("VOKT_E2E_LAUNCHER");
    launcher_ = words(launcher != nullptr ? launcher : VOKT_E2E_DEFAULT_LAUNCHER);
    registry_ = setting("VOKT_E2E_REGISTRY", VOKT_E2E_DEFAULT_REGISTRY);
    engine_ = setting("VOKT_E2E_ENGINE", VOKT_E2E_DEFAULT_ENGINE);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name together keep tests from sharing a folder.
    work_ = setting("VOKT_E2E_WORK", VOKT_E2E_DEFAULT_WORK) + "/" + info->test_suite_name() + "." + info->name();
    // Files left by an earlier run, its engine log among them, would otherwise be taken for this
    // run's.
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    log_ = work_ + "/engine.log";

    // Nothing from the outer environment may steer the engine or the
    // registry lookup.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "SCRIPTED_ENGINE_", 16) == 0)
            env_[std::string(*e, std::strchr(*e, '=') - *e)] = std::nullopt;
    // A home inside the work folder keeps the user's own configuration out of the test.
    env_["HOME"] = work_;
    env_["XDG_CONFIG_HOME"] = work_ + "/.config";
    if (onWine()) {
        // The locale picks the active code page, which the expected texts
        // depend on.
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE", "LOCPATH"}) env_[name] = std::nullopt;
        env_["LANG"] = "C.UTF-8";
        // Commands run in work_, where a relative path would point elsewhere, and forTester turns
        // only paths that begin with a slash into Windows names.
        tester_ = std::filesystem::absolute(tester_).string();
        engine_ = std::filesystem::absolute(engine_).string();
    } else {
        env_["COMRT_REGISTRY"] = registry_;
    }
    // Has to follow the step above, so that under Wine it starts from the absolute path.
    program_ = forTester(tester_);
    env_["SCRIPTED_ENGINE_LOG"] = forTester(log_);
}

void TesterTest::TearDown() { restoreRegistration(); }

// Gives a host path as the tester has to see it. Under Wine, where drive Z: stands for the host's
// root, "/tmp/a" becomes "Z:\tmp\a"; relative names, and every name on POSIX, stay as they are.
std::string TesterTest::forTester(const std::string& host) const {
    if (!onWine() || host.empty() || host[0] != '/') return host;
    std::string name = "Z:" + host;
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// Runs a command through the same launcher and environment as the tester, so under Wine both see
// the same registry. A failure is recorded without ending the test; pass false for mustSucceed
// where failure is a valid answer.
ProcessResult TesterTest::runPlatformCommand(const std::vector<std::string>& args, bool mustSucceed) const {
    ProcessSpec command;
    command.argv = launcher_;
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.environment = env_;
    command.workingDirectory = work_;
    command.captureDirectory = work_;
    command.textModeOutput = onWine();
    const ProcessResult r = runProcess(command);
    std::string shown;
    for (const std::string& arg : args) shown += " " + arg;
    if (mustSucceed) {
        EXPECT_EQ(r.status, 0) << shown << "\n" << r.out << r.err;
    }
    return r;
}

// Puts the engine's registration into the state a test needs. On POSIX this only points
// COMRT_REGISTRY at another file, so nothing outlives the test; under Wine it edits the shared
// registry.
void TesterTest::registerAs(Registration registration) {
    const std::string engineName = "VOKT_COM.VOKT";
    if (!onWine()) {
        std::string text;
        switch (registration) {
            case Registration::Engine:
                setEnv("COMRT_REGISTRY", registry_);
                return;
            case Registration::Nothing:
                // The text stays empty: a registry file without entries, unlike MissingFile, whose
                // path names no file.
                break;
            case Registration::OtherEngineOnly:
                // An entry is name, class identifier and library path, parted by spaces.
                text = "# another engine only\nOTHER.ENGINE " + kEngineClsid + " " + engine_ + "\n";
                break;
            case Registration::ProgIdOnly:
                FAIL() << "the runtime's registry has no name without a class";
            case Registration::MissingLibrary:
                text = engineName + " " + kEngineClsid + " " + work_ + "/missing.so\n";
                break;
            case Registration::MissingFile:
                setEnv("COMRT_REGISTRY", work_ + "/absent.registry");
                return;
        }
        setEnv("COMRT_REGISTRY", file("test.registry", text));
        return;
    }

    // Under Wine the prefix's registry is shared by every test, so each change
    // is undone when the test ends.
    restoreRegistration();  // each state is made from the engine's own registration
    const std::string dll = forTester(engine_);
    const std::string classKey = "HKCR\\CLSID\\" + kEngineClsid;
    // Set before any command runs, so that a change that fails halfway is still undone.
    registrationChanged_ = registration != Registration::Engine;
    switch (registration) {
        case Registration::Engine:
            break;
        case Registration::Nothing:
            // /u unregisters, and /s keeps regsvr32 from showing a message box that would wait for
            // a click.
            runPlatformCommand({"regsvr32", "/u", "/s", dll});
            break;
        case Registration::OtherEngineOnly:
            otherEngineAdded_ = true;
            // Only the engine's name goes. Its class stays, and the other name is made to lead to
            // it.
            runPlatformCommand({"reg", "delete", "HKCR\\" + engineName, "/f"});
            runPlatformCommand({"reg", "add", "HKCR\\OTHER.ENGINE\\CLSID", "/ve", "/d", kEngineClsid, "/f"});
            break;
        case Registration::ProgIdOnly:
            // Unregistering removes both name and class; adding the name back leaves it pointing
            // at a class that is gone.
            runPlatformCommand({"regsvr32", "/u", "/s", dll});
            runPlatformCommand({"reg", "add", "HKCR\\" + engineName + "\\CLSID", "/ve", "/d", kEngineClsid, "/f"});
            break;
        case Registration::MissingLibrary:
            // Name and class stay, and only the library path is overwritten, so the lookup works
            // and loading has to fail.
            runPlatformCommand(
                {"reg", "add", classKey + "\\InprocServer32", "/ve", "/d", forTester(work_ + "/missing.dll"), "/f"});
            break;
        case Registration::MissingFile:
            FAIL() << "the platform's registry is no file";
    }
}

// Does nothing unless registerAs made a change, so it can be called at any time and more than
// once.
void TesterTest::restoreRegistration() {
    if (!registrationChanged_) return;
    registrationChanged_ = false;
    // The engine's own registration does not cover this name, so it has to be deleted separately.
    if (otherEngineAdded_) runPlatformCommand({"reg", "delete", "HKCR\\OTHER.ENGINE", "/f"});
    otherEngineAdded_ = false;
    runPlatformCommand({"regsvr32", "/s", forTester(engine_)});
}

// Returned by value, so that a test can alter a field, such as textModeOutput, before starting the
// process.
ProcessSpec TesterTest::spec(const std::vector<std::string>& args, Input input, const std::string& stdinBytes) const {
    ProcessSpec spec;
    spec.argv = launcher_;
    spec.argv.push_back(tester_);
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.environment = env_;
    spec.input = input;
    spec.stdinBytes = stdinBytes;
    spec.workingDirectory = work_;
    spec.captureDirectory = work_;
    spec.textModeOutput = onWine();
    if (const char* timeout = std::getenv("VOKT_E2E_TIMEOUT_MS"))
        spec.timeout = std::chrono::milliseconds(std::atol(timeout));
    return spec;
}

ProcessResult TesterTest::run(const std::vector<std::string>& args, Input input, const std::string& stdinBytes) const {
    return runProcess(spec(args, input, stdinBytes));
}

// To see only a later run's lines, a test removes log_ between runs.
std::vector<std::string> TesterTest::engineLog() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(log_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Both variables are cleared first, so that a sentence set by an earlier call cannot remain beside
// the new one. "NONE" leaves them cleared, yet the form is still set.
void TesterTest::scriptSentence(const std::string& setting, const std::string& value, const std::string& form) {
    for (const char* name : {"SENTENCE", "SENTENCE_UNITS"})
        setEnv(std::string("SCRIPTED_ENGINE_") + name, std::nullopt);
    if (setting != "NONE") script(setting, value);
    script("SENTENCE_FORM", form);
}

// Checks that both recognition dialogues list the same entries and show the same result. Standard
// error must be empty, so a warning about the list fails the check too. The label tells which case
// failed.
void TesterTest::expectRecognitionShows(const std::string& list, const std::string& entries, const std::string& shown,
                                        const std::string& label) const {
    // Compared with EXPECT_TRUE: a mismatch of a long sentence would print
    // it whole otherwise.
    const ProcessResult recog = run({"Recog", "w.wav", list});
    EXPECT_EQ(recog.status, 0) << label;
    EXPECT_TRUE(recog.out == recogTranscript("w.wav", list, entries, shown))
        << label << ": " << recog.out.substr(0, 300);
    EXPECT_EQ(recog.err, "") << label;
    const ProcessResult record = run({"RecordAndRecog", "1", list});
    EXPECT_EQ(record.status, 0) << label;
    EXPECT_TRUE(record.out == recordAndRecogTranscript(list, entries, "1", shown))
        << label << ": " << record.out.substr(0, 300);
    EXPECT_EQ(record.err, "") << label;
}

// Writes through the host's path but returns the name to pass to the tester; under Wine the two
// differ.
std::string TesterTest::file(const std::string& name, const std::string& bytes) const {
    writeFile(hostPath(name), bytes);
    return path(name);
}

}  // namespace vokt::e2e
