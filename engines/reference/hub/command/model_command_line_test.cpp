/*
 * Tests the parser with one table of argument lists and the usage text with two fixed fragments. A
 * row holds either the fields expected of an accepted line or a part of the expected error
 * message, and the loop chooses its checks by whether that message is there.
 */
#include "model_command_line.h"

#include <gtest/gtest.h>

namespace vokt::reference::hub {
namespace {

using Action = CommandLine::Action;

// In a row with an error the loop looks at nothing but the message, so the Action::Help, empty
// strings and false there are mere fillers.
struct LineCase {
    std::vector<std::string> arguments;
    Action action;
    const char* name;
    const char* cache;
    bool system;
    const char* error;  // a part of the message; null: accepted
};

TEST(CommandLine, Cases) {
    // The accepted rows place options before, between and after the words, since the parser has to
    // take them anywhere.
    const LineCase cases[] = {
        LineCase{{"fetch", "org/name"}, Action::Fetch, "org/name", "", false, nullptr},
        LineCase{{"fetch", "org/name@v1", "--cache", "/c"}, Action::Fetch, "org/name@v1", "/c", false, nullptr},
        LineCase{{"--cache=/c", "fetch", "org/name"}, Action::Fetch, "org/name", "/c", false, nullptr},
        LineCase{{"fetch", "--system", "org/name"}, Action::Fetch, "org/name", "", true, nullptr},
        LineCase{{"where", "org/name"}, Action::Where, "org/name", "", false, nullptr},
        LineCase{{"where", "--", "-odd"}, Action::Where, "-odd", "", false, nullptr},
        LineCase{{"--help"}, Action::Help, "", "", false, nullptr},
        LineCase{{"fetch", "-h"}, Action::Help, "", "", false, nullptr},
        LineCase{{"--version"}, Action::Version, "", "", false, nullptr},
        LineCase{{}, Action::Help, "", "", false, "no command given"},
        LineCase{{"pull", "org/name"}, Action::Help, "", "", false, "unknown command pull"},
        LineCase{{"fetch", "org/name", "--force"}, Action::Help, "", "", false, "unknown option --force"},
        LineCase{{"fetch"}, Action::Help, "", "", false, "fetch needs a model name"},
        LineCase{{"fetch", "a/b", "c/d"}, Action::Help, "", "", false, "one too many"},
        LineCase{{"fetch", "a/b", "--cache"}, Action::Help, "", "", false, "--cache needs a folder"},
        LineCase{{"fetch", "a/b", "--cache="}, Action::Help, "", "", false, "--cache needs a folder"},
        LineCase{{"fetch", "a/b", "--cache", "/c", "--system"}, Action::Help, "", "", false, "not both"}};
    for (const LineCase& c : cases) {
        // All rows share one test, so the joined arguments are what tells which row failed.
        std::string line;
        for (const std::string& argument : c.arguments) line += argument + " ";
        SCOPED_TRACE(line);
        if (c.error) {
            try {
                parseCommandLine(c.arguments);
                // ADD_FAILURE notes the failure and carries on, so the rows after this one still
                // run.
                ADD_FAILURE() << "taken";
            } catch (const UsageError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            continue;
        }
        const CommandLine command = parseCommandLine(c.arguments);
        // For help and version the name must stay empty, even when a command word was given, as in
        // "fetch -h".
        EXPECT_EQ(command.action, c.action);
        EXPECT_EQ(command.name, c.name);
        EXPECT_EQ(command.cache, c.cache);
        EXPECT_EQ(command.system, c.system);
    }
}

TEST(CommandLine, UsageNamesTheExitStatuses) {
    const std::string usage = usageText("vokt-model");
    // rfind with position 0 can match at the very start only, so this checks a prefix.
    EXPECT_EQ(usage.rfind("Usage: vokt-model fetch NAME[@REVISION]", 0), 0u);
    EXPECT_NE(usage.find("Exit status: 0 done, 1 not in the cache, 2"), std::string::npos);
}

}  // namespace
}  // namespace vokt::reference::hub
