// vokt-model's command line:
//
//   vokt-model fetch NAME[@REVISION] [--cache DIR | --system]
//   vokt-model where NAME[@REVISION] [--cache DIR | --system]
//   vokt-model --help | --version
#ifndef VOKT_MODEL_COMMAND_LINE_H
#define VOKT_MODEL_COMMAND_LINE_H

#include <stdexcept>
#include <string>
#include <vector>

namespace vokt::reference::hub {

struct CommandLine {
    enum class Action { Fetch, Where, Help, Version };
    Action action = Action::Help;
    std::string name;   // the model, as given
    std::string cache;  // --cache DIR; empty: not given
    bool system = false;
};

// A command line that asks for nothing vokt-model does; what() says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command; throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText(const std::string& program);

}  // namespace vokt::reference::hub

#endif
