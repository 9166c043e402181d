#include "command_line.h"

#include <vokt/tester/console.h>

namespace vokt {

std::optional<Invocation> parseCommandLine(int argc, const char* const* argv) {
    if (argc != 4) return std::nullopt;
    return Invocation{argv[1], argv[2], argv[3]};
}

std::string_view programName(int argc, const char* const* argv) {
    // Linux hands a process started with no arguments at all an empty
    // argv[0], which names nothing either.
    if (argc > 0 && argv != nullptr && argv[0] != nullptr && argv[0][0] != '\0') return argv[0];
    return "vokt-tester";
}

void printUsage(Console& console, std::string_view program) {
    static constexpr std::string_view kForms[] = {
        " RecordAndAssess recordTime sentence",
        " RecordAndRecog recordTime candidateSentenceList",
        " Assess wavFilename sentence",
        " Recog wavFilename candidateSentenceList",
    };
    for (std::string_view form : kForms) {
        console.write("Usage: ");
        console.write(program);
        console.line(form);
    }
}

}  // namespace vokt
