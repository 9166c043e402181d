/*
 * Takes one run from its arguments to an exit status. The parsed command is dispatched to the
 * engine held by a scope; an engine that could not be created, or an EngineError, becomes an error
 * line and its own status, while other standard exceptions end in runTester as internal errors.
 */
#include "tester.h"

#include <exception>
#include <string>

#include <vokt/speech_engine.h>

#include <vokt/engine/engine_error.h>
#include <vokt/engine/engine_scope.h>
#include <vokt/engine/hresult_text.h>
#include <vokt/tester/console.h>

#include "command_line.h"
#include "dispatch.h"
#include "exit_status.h"

namespace vokt {
namespace {

std::string describeEngineError(const EngineError& error) {
    return error.operation() + " failed: " + describeFailure(error) + " (HRESULT " + formatHresult(error.hresult()) +
           ")";
}

int run(const Invocation& invocation, Console& console) {
    // Declared outside the try, so the scope is still alive while the handler writes its message
    // and is destroyed only when run returns.
    EngineScope scope(kEngineProgId);
    try {
        const DispatchOutcome outcome = dispatchCommand(invocation.functionName, scope.engine(),
                                                        invocation.firstArgument, invocation.secondArgument, console);
        if (outcome == DispatchOutcome::NoEngine) {
            // The creation failure is dereferenced unchecked, so NoEngine must mean that the scope
            // holds one.
            console.error(describeUnavailableEngine(kEngineProgId, *scope.creationFailure()));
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
