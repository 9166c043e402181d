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
#ifndef VOKT_TESTS_E2E_TESTER_FIXTURE_H
#define VOKT_TESTS_E2E_TESTER_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process.h"

namespace vokt::e2e {

// The units of UTF-16 text as the engine log shows them: u16:[0048 0069].
std::string u16(const std::u16string& units);
// UTF-8 text's UTF-16 units, as the engine log shows them.
std::string u16(const std::string& utf8);
// A double's bits, as the engine log shows them: f64:4004000000000000.
std::string f64(double value);

class TesterTest : public ::testing::Test {
protected:
    void SetUp() override;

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

    // A file in the test's work directory; returns its path.
    std::string file(const std::string& name, const std::string& bytes) const;
    std::string path(const std::string& name) const { return work_ + "/" + name; }

    std::string work_;
    std::string tester_;
    std::vector<std::string> launcher_;
    std::string registry_;
    std::string engine_;
    std::string log_;
    std::map<std::string, std::optional<std::string>> env_;
};

// The lines that every complete run of a dialogue logs around its one call.
std::vector<std::string> createCallDestroy(const std::string& call);

}  // namespace vokt::e2e

#endif
