#include "tester.h"

#include <exception>
#include <string>

#include <vokt/speech_engine.h>

#include "command_line.h"
#include "console.h"
#include "dispatch.h"
#include "engine/engine_error.h"
#include "engine/hresult_text.h"
#include "engine_scope.h"
#include "exit_status.h"

namespace vokt {
namespace {

// One line, whatever the engine's description holds, without the white
// space around it.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    const char* const kSpace = " \t\v\f";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string describeEngineError(const EngineError& error) {
    // A description of nothing but white space says nothing, so the
    // system's message stands in for it as for a missing one.
    std::string text = oneLine(error.description());
    if (text.empty()) text = oneLine(systemMessage(error.hresult()));
    if (text.empty()) text = "unknown error";
    return error.operation() + " failed: " + text + " (HRESULT " + formatHresult(error.hresult()) + ")";
}

int run(const Invocation& invocation, Console& console) {
    EngineScope scope;
    try {
        const DispatchOutcome outcome = dispatchCommand(invocation.functionName, scope.engine(),
                                                        invocation.firstArgument, invocation.secondArgument, console);
        if (outcome == DispatchOutcome::NoEngine) {
            // The reason may be a server's own description, of any shape.
            console.error(std::string("the speech engine \"") + kEngineProgId +
                          "\" is not available: " + oneLine(describeCreationFailure(*scope.creationFailure())));
            return kExitEngineUnavailable;
        }
    } catch (const EngineError& error) {
        console.error(describeEngineError(error));
        return kExitEngineFailed;
    }
    return kExitCompleted;
}

}  // namespace

int runTester(int argc, const char* const* argv, Console& console) {
    try {
        const std::optional<Invocation> invocation = parseCommandLine(argc, argv);
        if (!invocation) {
            printUsage(console, programName(argc, argv));
            return kExitCompleted;
        }
        return run(*invocation, console);
    } catch (const std::exception& e) {
        console.error(std::string("internal error: ") + e.what());
        return kExitInternalError;
    }
}

}  // namespace vokt
