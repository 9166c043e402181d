// Runs the built tester against the scripted engine, each test in a work
// directory of its own, and reads back the engine's call log.
//
// Settings, each defaulting to the build's own (see tests/CMakeLists.txt):
//   VOKT_E2E_TESTER    the tester executable
//   VOKT_E2E_LAUNCHER  words run in front of it (a memory checker, say); may be empty
//   VOKT_E2E_REGISTRY  a registry file that registers the scripted engine
//   VOKT_E2E_ENGINE    the scripted engine's library
//   VOKT_E2E_WORK      a folder for the tests' files
//   VOKT_E2E_TIMEOUT_MS  how long one run may take (default 60000)
//   VOKT_E2E_PLATFORM  posix (default): the tester runs natively, and finds
//                      the engine through COMRT_REGISTRY;
//                      wine: the tester is a Windows program run by the
//                      launcher (wine) in a prefix where the engine has been
//                      registered with regsvr32. Its output is in text mode,
//                      the files it is given are named by Windows paths, and
//                      the arguments and results are in the active code page
//                      (1252: the fixture runs Wine in the C.UTF-8 locale).
#ifndef VOKT_TESTS_E2E_TESTER_FIXTURE_H
#define VOKT_TESTS_E2E_TESTER_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <vokt/test/process.h>

namespace vokt::e2e {

// The suite's runs go through the shared process spawner.
using test::checkSpawn;
using test::fromTextMode;
using test::Input;
using test::kLoneLineFeed;
using test::mergedEnvironment;
using test::nullTerminated;
using test::ProcessResult;
using test::ProcessSpec;
using test::readFile;
using test::RunningProcess;
using test::runProcess;
using test::writeFile;

// The units of UTF-16 text as the engine log shows them: u16:[0048 0069].
std::string u16(const std::u16string& units);
// UTF-8 text's UTF-16 units, as the engine log shows them.
std::string u16(const std::string& utf8);
// A double's bits, as the engine log shows them: f64:4004000000000000.
std::string f64(double value);

enum class Platform { Posix, Wine };

// How the engine is registered for the runs that follow.
enum class Registration {
    Engine,           // the scripted engine under VOKT_COM.VOKT (the default)
    Nothing,          // no VOKT_COM.VOKT at all
    OtherEngineOnly,  // the scripted engine under another name only
    ProgIdOnly,       // VOKT_COM.VOKT names a class that is not registered (Wine only)
    MissingLibrary,   // VOKT_COM.VOKT's class is served by a library that does not exist
    MissingFile,      // COMRT_REGISTRY names a file that does not exist (POSIX only)
};

class TesterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    bool onWine() const { return platform_ == Platform::Wine; }
    // The text that holds on this platform.
    std::string byPlatform(const std::string& posix, const std::string& wine) const { return onWine() ? wine : posix; }

    // Changes the registration until the test ends; the next test starts
    // with the engine registered again.
    void registerAs(Registration registration);

    // Settings for the scripted engine (SCRIPTED_ENGINE_*), or any other
    // variable, for the runs that follow.
    void setEnv(const std::string& name, std::optional<std::string> value) { env_[name] = std::move(value); }
    void script(const std::string& setting, const std::string& value) { setEnv("SCRIPTED_ENGINE_" + setting, value); }

    ProcessSpec spec(const std::vector<std::string>& args, Input input = Input::Closed,
                     const std::string& stdinBytes = {}) const;
    ProcessResult run(const std::vector<std::string>& args, Input input = Input::Closed,
                      const std::string& stdinBytes = {}) const;

    // The engine's call log since the test began, one record a line.
    std::vector<std::string> engineLog() const;

    // A file in the test's work directory; returns its name for the tester.
    std::string file(const std::string& name, const std::string& bytes) const;
    // A file in the test's work directory: its name for the tester, and for
    // the test itself.
    std::string path(const std::string& name) const { return forTester(hostPath(name)); }

    // Scripts the sentence the engine returns: `setting` is SENTENCE or
    // SENTENCE_UNITS (or NONE, for nothing stored), `form` its SENTENCE_FORM.
    void scriptSentence(const std::string& setting, const std::string& value, const std::string& form);
    // Runs Recog and RecordAndRecog on `list` and expects each to complete,
    // listing `entries` and showing `shown` as the sentence, with nothing on
    // stderr. `label` names the case in a failure.
    void expectRecognitionShows(const std::string& list, const std::string& entries, const std::string& shown,
                                const std::string& label) const;
    std::string hostPath(const std::string& name) const { return work_ + "/" + name; }
    // An absolute path of this machine as the tester names it: the same on
    // POSIX, on drive Z: under Wine.
    std::string forTester(const std::string& host) const;

    // Runs one of the platform's own programs through the launcher (reg,
    // regsvr32 under Wine), by default expecting it to succeed.
    ProcessResult runPlatformCommand(const std::vector<std::string>& args, bool mustSucceed = true) const;

    Platform platform_ = Platform::Posix;
    std::string work_;
    std::string tester_;
    std::string program_;  // the tester's argv[0], as the tester sees it
    std::vector<std::string> launcher_;
    std::string registry_;
    std::string engine_;
    std::string log_;
    std::map<std::string, std::optional<std::string>> env_;

private:
    void restoreRegistration();

    bool registrationChanged_ = false;
    bool otherEngineAdded_ = false;
};

// The lines that every complete run of a dialogue logs around its one call.
std::vector<std::string> createCallDestroy(const std::string& call);

}  // namespace vokt::e2e

#endif
