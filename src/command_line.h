// The command line: the program name and exactly three arguments, a function
// name and that function's two arguments.
#ifndef VOKT_COMMAND_LINE_H
#define VOKT_COMMAND_LINE_H

#include <optional>
#include <string>
#include <string_view>

namespace vokt {

class Console;

struct Invocation {
    std::string functionName;
    std::string firstArgument;   // recordTime or wavFilename
    std::string secondArgument;  // sentence or candidateSentenceList
};

// The texts are taken as the process start-up delivered them, byte for byte.
// Any other count of arguments is no invocation.
std::optional<Invocation> parseCommandLine(int argc, const char* const* argv);

// The program name to show in the usage text: argv[0], or the tester's own
// name when the process was started without one (or with an empty one).
std::string_view programName(int argc, const char* const* argv);

void printUsage(Console& console, std::string_view program);

}  // namespace vokt

#endif
