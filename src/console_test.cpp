/*
 * Drives a Console over string streams and checks how much input a wait consumes and which bytes
 * reach output or error.
 */
#include <vokt/tester/console.h>

#include <gtest/gtest.h>

#include <sstream>

#include <vokt/test/transcripts.h>

namespace vokt {
namespace {

struct ConsoleFixture : ::testing::Test {
    std::istringstream in;
    std::ostringstream out, err;
    Console console{in, out, err};
};

TEST_F(ConsoleFixture, EachWaitTakesExactlyOneCharacterUntilInputEnds) {
    in.str("ab");
    console.waitForEnter();
    EXPECT_EQ(in.peek(), 'b');
    console.waitForEnter();
    console.waitForEnter();  // at the end: returns at once
    console.waitForEnter();
    EXPECT_TRUE(in.eof());
}

TEST_F(ConsoleFixture, PromptToContinueEndsTheOpenLine) {
    in.str("\n");
    console.write("open");
    // The open line gets its line end before the prompt, and the wait takes the single LF, leaving
    // no input.
    console.promptToContinue();
    console.line("done");
    EXPECT_EQ(out.str(), "open\n" + e2e::kContinuePrompt + "done\n");
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

TEST_F(ConsoleFixture, LinesKeepEveryByte) {
    // The explicit length 3 carries the NUL and the "b" after it; a bare literal would end at the
    // NUL.
    console.line(std::string_view("a\0b", 3));
    EXPECT_EQ(out.str(), std::string("a\0b\n", 4));
}

TEST_F(ConsoleFixture, ErrorsGoToStandardErrorWithTheProgramName) {
    console.error("something failed");
    EXPECT_EQ(err.str(), "vokt-tester: something failed\n");
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vokt
