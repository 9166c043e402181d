/*
 * Runs the dialogue whose table name equals the requested one, handing it a short-lived
 * EngineOperations around the borrowed engine. Control leaves the loop at the first match; without
 * a match the name and the available functions are printed and the console waits.
 */
#include "dispatch.h"

#include <string_view>

#include <vokt/engine/engine_operations.h>
#include <vokt/tester/commands/assessment.h>
#include <vokt/tester/commands/recognition.h>
#include <vokt/tester/console.h>

namespace vokt {
namespace {

using Dialogue = void (*)(EngineOperations&, const std::string&, const std::string&, Console&);

struct Command {
    std::string_view name;
    Dialogue run;
};

// In the order the names are compared.
constexpr Command kCommands[] = {
    {"RecordAndAssess", runRecordAndAssess},
    {"RecordAndRecog", runRecordAndRecog},
    {"Assess", runAssess},
    {"Recog", runRecog},
};

}  // namespace

DispatchOutcome dispatchCommand(const std::string& functionName, ISpeechEngine* engine,
                                const std::string& firstArgument, const std::string& secondArgument, Console& console) {
    for (const Command& command : kCommands) {
        if (functionName != command.name) continue;
        // Tested after the match, so an unknown name gets its reply even with a null engine.
        if (engine == nullptr) return DispatchOutcome::NoEngine;
        EngineOperations operations(*engine);
        command.run(operations, firstArgument, secondArgument, console);
        return DispatchOutcome::Completed;
    }
    console.write("Unknown function: ");
    console.line(functionName);
    // Written out apart from kCommands, so a new table entry needs its name added here too. There
    // is no line end because promptToContinue supplies it.
    console.write("Available functions are: RecordAndAssess, RecordAndRecog, Assess, Recog");
    console.promptToContinue();
    return DispatchOutcome::Completed;
}

}  // namespace vokt
