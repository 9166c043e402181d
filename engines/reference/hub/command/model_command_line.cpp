/*
 * Turns an argument list into a CommandLine and builds the help text. Parsing has two stages: one
 * pass over the arguments sets the options and collects the other words, then the words are read
 * as a command and one model name. Options may therefore stand before, between or after the words.
 * Each refusal leaves as a UsageError, so a CommandLine that is returned can be acted on without
 * further checks for missing parts.
 */
#include "model_command_line.h"

#include <vokt/reference/hub/cache_folders.h>

namespace vokt::reference::hub {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine c;
    // Declared to return a CommandLine though it only throws, so that a check can be written as a
    // single return statement.
    const auto fail = [](const std::string& message) -> CommandLine { throw UsageError(message); };
    bool help = false, version = false, onlyWords = false;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a lone "-" count as words, not options. After "--" everything
        // does, so "where -- -odd" asks for a model called -odd.
        if (onlyWords || argument.empty() || argument[0] != '-' || argument == "-") {
            words.push_back(argument);
        } else if (argument == "--") {
            onlyWords = true;
        } else if (argument == "-h" || argument == "--help") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--system") {
            c.system = true;
        } else if (argument == "--cache" || argument.compare(0, 8, "--cache=") == 0) {
            // The separate form takes the next argument whatever it looks like: "--cache --system"
            // makes "--system" the folder and leaves c.system false.
            if (argument == "--cache") {
                if (i + 1 >= arguments.size()) return fail("--cache needs a folder");
                c.cache = arguments[++i];
            } else {
                // "--cache=" is 8 characters long, so "--cache=/c" gives "/c".
                c.cache = argument.substr(8);
            }
            // Refusing an empty folder here lets an empty c.cache mean "not given" from here on.
            // If the option is repeated, the last folder counts.
            if (c.cache.empty()) return fail("--cache needs a folder");
        } else {
            return fail("unknown option " + argument);
        }
    }
    // Help goes before version, and both before the words are looked at: "fetch -h" is help
    // although no model is named. An unknown option still fails first, because the pass above
    // throws on it.
    if (help) {
        c.action = CommandLine::Action::Help;
        return c;
    }
    if (version) {
        c.action = CommandLine::Action::Version;
        return c;
    }
    if (words.empty()) return fail("no command given (fetch or where)");
    if (words[0] == "fetch") {
        c.action = CommandLine::Action::Fetch;
    } else if (words[0] == "where") {
        c.action = CommandLine::Action::Where;
    } else {
        return fail("unknown command " + words[0] + " (fetch or where)");
    }
    // Only presence is checked; the form org/name[@revision] is not tested here.
    if (words.size() < 2 || words[1].empty()) return fail(words[0] + " needs a model name, org/name[@revision]");
    if (words.size() > 2) return fail(words[0] + " takes one model; \"" + words[2] + "\" is one too many");
    c.name = words[1];
    if (c.system && !c.cache.empty()) return fail("give --cache or --system, not both");
    return c;
}

// The exit statuses are spelled out in the text, so a change to the constants in
// model_exit_status.h needs one here as well.
std::string usageText(const std::string& program) {
    return "Usage: " + program + " fetch NAME[@REVISION] [--cache DIR | --system]\n" + "       " + program +
           " where NAME[@REVISION] [--cache DIR | --system]\n" +
           "\n"
           "Fetches a model from the hub into the hub's cache, where the reference engine\n"
           "finds it by name (VOKT_REFERENCE_MODEL=org/name), and tells which folder the\n"
           "engine would load.\n"
           "\n"
           "  fetch NAME   download the revision (default main) of the model NAME, such as\n"
           "               facebook/wav2vec2-base-960h: its JSON files and model.safetensors,\n"
           "               each checked against the hub's size and checksum; a cut download\n"
           "               resumes where it stopped. Prints the snapshot's folder.\n"
           "  where NAME   print the folder the engine would load: the user's cache first,\n"
           "               then the system-wide one. NAME may also be a folder.\n"
           "\n"
           "  --cache DIR  this cache instead of the user's (or, for where, of both)\n"
           "  --system     the system-wide cache, which every user's engine searches:\n"
           "               " +
           kSystemCache +
           " (or VOKT_HUB_SYSTEM_CACHE); written as root\n"
           "  --help       print this and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "The user's cache: HF_HUB_CACHE, else HF_HOME/hub, else\n"
           "$XDG_CACHE_HOME/huggingface/hub, else ~/.cache/huggingface/hub. The hub:\n"
           "HF_ENDPOINT (default https://huggingface.co), with HF_TOKEN if set.\n"
           "HF_HUB_OFFLINE=1: no network; fetch succeeds if the cache has the revision.\n"
           "\n"
           "Exit status: 0 done, 1 not in the cache, 2 wrong command line or variable,\n"
           "3 the hub has no such model (or refuses it, or it lacks a file the engine\n"
           "needs), 4 network or HTTP failure, 5 a download failed its checksum or size\n"
           "and was deleted, 6 the cache cannot be written, 7 internal error.\n";
}

}  // namespace vokt::reference::hub
