/*
 * Runs the four dialogues against a fake engine and compares the whole transcript, including blank
 * lines and prompts left open. Each test sets what the fake returns, feeds the input that the
 * waits consume, runs one dialogue, then checks the output and the arguments recorded in
 * fake.calls. The last test makes the engine fail and checks that every dialogue stops at that
 * call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <vokt/engine/engine_error.h>
#include <vokt/engine/engine_operations.h>
#include <vokt/test/fake_engine.h>
#include <vokt/test/scratch_folder.h>
#include <vokt/tester/commands/assessment.h>
#include <vokt/tester/commands/recognition.h>
#include <vokt/tester/console.h>

namespace vokt {
namespace {

// Members are built in the order declared, so the streams must come before the console and the
// fake before the EngineOperations that wraps it. GoogleTest makes a new fixture for each test, so
// no calls or output carry over.
struct DialogueFixture : ::testing::Test {
    std::istringstream in;
    std::ostringstream out, err;
    Console console{in, out, err};
    test::FakeEngine fake;
    EngineOperations engine{fake};
    const test::ScratchFolder scratch;
    const std::filesystem::path list = scratch / "candidates.txt";

    void writeList(const std::string& bytes) { std::ofstream(list, std::ios::binary) << bytes; }
};

TEST_F(DialogueFixture, RecordAndAssessShowsTheInstructionAndTheScore) {
    fake.score = 87.5;
    // One newline for each of the two waits; the last check of this test confirms that both were
    // consumed.
    in.str("\n\n");
    runRecordAndAssess(engine, "2.50", "Hello \"world\"", console);
    EXPECT_EQ(out.str(), "Test RecordAndAssess:\n"
                         "Please read \"Hello \"world\"\" in 2.5 seconds, the program will assess it\n"
                         "The score ranges between 0 to 100 point, higher one stands for better pronunciation"
                         "Recording...\n"
                         "\n\n"
                         "Your score is: 87.5\n"
                         "\n"
                         "Press enter to continue...\n");
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(*fake.calls[0].recordTime, 2.5);
    EXPECT_EQ(*fake.calls[0].first, u"Hello \"world\"");
    EXPECT_TRUE(in.eof() || in.peek() == EOF);
}

TEST_F(DialogueFixture, AssessShowsTheFileAndSentenceOnLinesOfTheirOwn) {
    // Shown with six significant digits, so 66.666666 is rounded to 66.6667.
    fake.score = 66.666666;
    // The input is empty, so both waits return at once instead of holding the test.
    runAssess(engine, "a b.wav", "", console);
    EXPECT_EQ(out.str(), "Test Record:\n"
                         "This program will assess the wav file below according to the sentence\n"
                         "Wav file: a b.wav\n"
                         "Sentence: \n"
                         "Press enter to start...\n"
                         "\n"
                         "The Score is 66.6667\n"
                         "\n"
                         "Press enter to continue...\n");
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(*fake.calls[0].first, u"a b.wav");
    ASSERT_TRUE(fake.calls[0].second) << "an empty sentence is an empty string, not a null one";
    EXPECT_EQ(*fake.calls[0].second, u"");
}

TEST_F(DialogueFixture, AScoreThatIsNeverStoredShowsAsZero) {
    // Text without a number counts as a time of 0, and the dialogue goes on to call the engine.
    // The fake's score is left alone here and shows as 0.
    runRecordAndAssess(engine, "abc", "x", console);
    EXPECT_NE(out.str().find("\" in 0 seconds"), std::string::npos);
    EXPECT_NE(out.str().find("Your score is: 0\n"), std::string::npos);
    EXPECT_EQ(*fake.calls[0].recordTime, 0.0);
}

TEST_F(DialogueFixture, AnInfiniteRecordTimeReachesTheEngineUnchanged) {
    fake.score = -std::numeric_limits<double>::infinity();
    // 1e999 is beyond the range of a double and becomes infinity with its sign kept. It is neither
    // clamped nor refused on the way to the engine.
    runRecordAndAssess(engine, "-1e999", "x", console);
    EXPECT_NE(out.str().find("\" in -inf seconds"), std::string::npos);
    EXPECT_NE(out.str().find("Your score is: -inf\n"), std::string::npos);
    EXPECT_EQ(*fake.calls[0].recordTime, -std::numeric_limits<double>::infinity());
}

TEST_F(DialogueFixture, RecordAndRecogListsThenShowsTheSentence) {
    writeList("Good morning\r\nGood night\n");
    fake.sentence = u"Good night";
    // A wait takes one character, not a whole line, so the two waits consume "t" and "y" and leave
    // "p" as the next one.
    in.str("typed ahead\n");
    // Only the leading number of "3s" counts, so the time is 3.
    runRecordAndRecog(engine, "3s", list.string(), console);
    EXPECT_EQ(out.str(),
              "Test RecordAndRecog:\n"
              "From " +
                  list.string() +
                  "\n"
                  "1. Good morning\n"
                  "2. Good night\n"
                  "3. \n"
                  "Please read one of the sentence above in 3 second(s), and the program will recognize it.\n"
                  "Press enter to start..."
                  "Recording...\n"
                  "\n\n"
                  "The sentence you read is: Good night\n"
                  "\n"
                  "Press enter to continue...\n");
    EXPECT_EQ(in.peek(), 'p') << "two waits took two characters";
    EXPECT_EQ(*fake.calls[0].recordTime, 3.0);
    // The engine is given the name of the list, not its lines. Comparing lengths works while each
    // byte of the path becomes one UTF-16 unit, as in plain ASCII.
    EXPECT_EQ(fake.calls[0].first->size(), list.string().size());
}

TEST_F(DialogueFixture, RecogShowsTheWaveFileAndTheResult) {
    // With no LF after "two" the listing stops at entry 2, unlike the list above that ends in an
    // LF and shows an empty third entry.
    writeList("one\ntwo");
    // The engine's UTF-16 text must reach the output as UTF-8, so these two characters appear as
    // six bytes in the expected transcript.
    fake.sentence = u"\u4F60\u597D";  // three UTF-8 bytes a character
    runRecog(engine, "w.wav", list.string(), console);
    EXPECT_EQ(out.str(), "Test Recog:\n"
                         "This program will recognize the wav file from the list below\n"
                         "From " +
                             list.string() +
                             "\n"
                             "1. one\n"
                             "2. two\n"
                             "The wav file: w.wav\n"
                             "Press enter to start...\n"
                             "\n"
                             "\" w.wav \" is \xE4\xBD\xA0\xE5\xA5\xBD\n"
                             "\n"
                             "Press enter to continue...\n");
}

TEST_F(DialogueFixture, AMissingListListsNothingButTheEngineGetsItsName) {
    runRecog(engine, "w.wav", "no/such/list.txt", console);
    EXPECT_EQ(out.str(), "Test Recog:\n"
                         "This program will recognize the wav file from the list below\n"
                         "From no/such/list.txt\n"
                         "The wav file: w.wav\n"
                         "Press enter to start...\n"
                         "\n"
                         "\" w.wav \" is \n"
                         "\n"
                         "Press enter to continue...\n");
    // A list that cannot be opened does not stop the dialogue; the engine still gets the name and
    // decides for itself.
    EXPECT_EQ(*fake.calls[0].second, u"no/such/list.txt");
    // The warning goes to the error stream, which is why the transcript above has no trace of it.
    EXPECT_NE(err.str().find("cannot open candidate list \"no/such/list.txt\""), std::string::npos) << err.str();
}

TEST_F(DialogueFixture, AFailingEngineEndsEachDialogueAtItsCall) {
    const struct {
        // The four dialogues share one signature, so a single loop can run them; last holds the
        // final text each prints before its engine call.
        void (*run)(EngineOperations&, const std::string&, const std::string&, Console&);
        const char* last;
    } dialogues[] = {
        {runRecordAndAssess, "Recording...\n"},
        {runAssess, "Press enter to start...\n"},
        {runRecordAndRecog, "Recording...\n"},
        {runRecog, "Press enter to start...\n"},
    };
    fake.hresult = E_FAIL;
    fake.description = u"the microphone is unplugged";
    for (const auto& dialogue : dialogues) {
        out.str("");
        try {
            // "1" serves as the recording time or the wave file name, and "x" as the sentence or
            // the list name, depending on the dialogue.
            dialogue.run(engine, "1", "x", console);
            // Reached only if the dialogue returns normally, which would mean that the engine's
            // failure was swallowed.
            ADD_FAILURE() << "no failure raised";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.hresult(), E_FAIL);
            EXPECT_EQ(e.description(), "the microphone is unplugged");
        }
        const std::string text = out.str();
        // Must be an ASSERT: if the text were shorter, the unsigned subtraction in the next check
        // would wrap and substr would throw.
        ASSERT_GE(text.size(), std::string(dialogue.last).size());
        EXPECT_EQ(text.substr(text.size() - std::string(dialogue.last).size()), dialogue.last) << text;
    }
}

}  // namespace
}  // namespace vokt
