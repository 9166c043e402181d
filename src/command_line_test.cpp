/*
 * Checks that a command line is accepted only when complete, that the usage text repeats the
 * program name in each form, and that a missing name is replaced.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include <vokt/tester/console.h>

namespace vokt {
namespace {

TEST(CommandLine, OnlyExactlyThreeArgumentsMakeAnInvocation) {
    const char* argv[] = {"tester", "Assess", "a b.wav", "", "extra", nullptr};
    // The count includes the program name, so 4 means three arguments. 5 is refused although argv
    // holds that many strings, and the empty third argument is accepted at 4.
    for (int argc : {0, 1, 2, 3, 5}) EXPECT_FALSE(parseCommandLine(argc, argv)) << argc;
    const auto invocation = parseCommandLine(4, argv);
    ASSERT_TRUE(invocation);
    EXPECT_EQ(invocation->functionName, "Assess");
    EXPECT_EQ(invocation->firstArgument, "a b.wav");
    EXPECT_EQ(invocation->secondArgument, "");
}

TEST(CommandLine, UsageNamesTheProgramInEachForm) {
    std::istringstream in;
    std::ostringstream out, err;
    Console console(in, out, err);
    printUsage(console, "./vokt tester");
    EXPECT_EQ(out.str(), "Usage: ./vokt tester RecordAndAssess recordTime sentence\n"
                         "Usage: ./vokt tester RecordAndRecog recordTime candidateSentenceList\n"
                         "Usage: ./vokt tester Assess wavFilename sentence\n"
                         "Usage: ./vokt tester Recog wavFilename candidateSentenceList\n");
}

TEST(CommandLine, AProcessWithoutAProgramNameUsesTheTestersName) {
    // A process can be started with argc 0, where argv[0] is the null terminator and must not be
    // read as a string.
    const char* none[] = {nullptr};
    EXPECT_EQ(programName(0, none), "vokt-tester");
    const char* empty[] = {"", nullptr};
    EXPECT_EQ(programName(1, empty), "vokt-tester");
    const char* given[] = {"./t", nullptr};
    EXPECT_EQ(programName(1, given), "./t");
}

}  // namespace
}  // namespace vokt
