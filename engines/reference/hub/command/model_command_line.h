// vokt-model's command line:
//
//   vokt-model fetch NAME[@REVISION] [--cache DIR | --system]
//   vokt-model where NAME[@REVISION] [--cache DIR | --system]
//   vokt-model --help | --version
#ifndef VOKT_MODEL_COMMAND_LINE_H
#define VOKT_MODEL_COMMAND_LINE_H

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

// The command, or a message saying what is wrong with it.
struct ParsedCommandLine {
    CommandLine command;
    std::string error;
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText(const std::string& program);

}  // namespace vokt::reference::hub

#endif
