/*
 * Runs the four dialogues against a fake engine and compares everything written to standard output
 * with text from the shared transcript builders. A test sets the fake's answer and the typed
 * input, runs a dialogue, then checks the output and, where it matters, the arguments the fake
 * recorded and the input left over. The last test pins the order inside a dialogue: its opening is
 * written before the engine call, and an engine failure propagates to the caller.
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
#include <vokt/test/transcripts.h>
#include <vokt/tester/commands/assessment.h>
#include <vokt/tester/commands/recognition.h>
#include <vokt/tester/console.h>

namespace vokt {
namespace {

// Members initialise in declaration order, so each stands after what it is built from: console
// after the streams, engine after fake, list after scratch. Every test gets a fresh fixture, so
// fake.calls starts empty.
struct DialogueFixture : ::testing::Test {
    std::istringstream in;
    std::ostringstream out, err;
    Console console{in, out, err};
    test::FakeEngine fake;
    EngineOperations engine{fake};
    const test::ScratchFolder scratch;
    const std::filesystem::path list = scratch / "candidates.txt";

    // Binary mode keeps CR and LF exactly as given on every platform. The temporary stream closes
    // at the end of the statement, so the file is complete before a dialogue opens it.
    void writeList(const std::string& bytes) { std::ofstream(list, std::ios::binary) << bytes; }
};

TEST_F(DialogueFixture, RecordAndAssessShowsTheInstructionAndTheScore) {
    fake.score = 87.5;
    in.str("\n\n");
    // "2.50" is parsed to a number and shown from it, hence "2.5" in the transcript. Both LFs of
    // the input are consumed.
    runRecordAndAssess(engine, "2.50", "Hello \"world\"", console);
    EXPECT_EQ(out.str(), e2e::recordAndAssessTranscript("Hello \"world\"", "2.5", "87.5"));
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(*fake.calls[0].recordTime, 2.5);
    EXPECT_EQ(*fake.calls[0].first, u"Hello \"world\"");
    EXPECT_TRUE(in.eof() || in.peek() == EOF);
}

TEST_F(DialogueFixture, AssessShowsTheFileAndSentenceOnLinesOfTheirOwn) {
    // Scores show six significant digits: 66.666666 comes out as 66.6667.
    fake.score = 66.666666;
    runAssess(engine, "a b.wav", "", console);
    EXPECT_EQ(out.str(), e2e::assessTranscript("a b.wav", "", "66.6667"));
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(*fake.calls[0].first, u"a b.wav");
    ASSERT_TRUE(fake.calls[0].second) << "an empty sentence is an empty string, not a null one";
    EXPECT_EQ(*fake.calls[0].second, u"");
}

TEST_F(DialogueFixture, AScoreThatIsNeverStoredShowsAsZero) {
    // "abc" holds no number, so the time becomes 0 instead of an error.
    runRecordAndAssess(engine, "abc", "x", console);
    EXPECT_EQ(out.str(), e2e::recordAndAssessTranscript("x", "0", "0"));
    EXPECT_EQ(*fake.calls[0].recordTime, 0.0);
}

TEST_F(DialogueFixture, AnInfiniteRecordTimeReachesTheEngineUnchanged) {
    fake.score = -std::numeric_limits<double>::infinity();
    // -1e999 is beyond the range of a double and becomes negative infinity; it is neither clamped
    // nor refused.
    runRecordAndAssess(engine, "-1e999", "x", console);
    EXPECT_EQ(out.str(), e2e::recordAndAssessTranscript("x", "-inf", "-inf"));
    EXPECT_EQ(*fake.calls[0].recordTime, -std::numeric_limits<double>::infinity());
}

TEST_F(DialogueFixture, RecordAndRecogListsThenShowsTheSentence) {
    // The CR before the first LF is dropped, and the final LF opens one more, empty entry: three
    // in all. "one\ntwo" in the next test has no final LF and lists two.
    writeList("Good morning\r\nGood night\n");
    fake.sentence = u"Good night";
    in.str("typed ahead\n");
    // Text after the number is ignored: "3s" gives 3.
    runRecordAndRecog(engine, "3s", list.string(), console);
    EXPECT_EQ(out.str(), e2e::recordAndRecogTranscript(list.string(), e2e::listing({"Good morning", "Good night", ""}),
                                                       "3", "Good night"));
    EXPECT_EQ(in.peek(), 'p') << "two waits took two characters";
    EXPECT_EQ(*fake.calls[0].recordTime, 3.0);
    EXPECT_EQ(fake.calls[0].first->size(), list.string().size());
}

TEST_F(DialogueFixture, RecogShowsTheWaveFileAndTheResult) {
    writeList("one\ntwo");
    fake.sentence = u"\u4F60\u597D";  // three UTF-8 bytes a character
    runRecog(engine, "w.wav", list.string(), console);
    EXPECT_EQ(out.str(),
              e2e::recogTranscript("w.wav", list.string(), e2e::listing({"one", "two"}), "\xE4\xBD\xA0\xE5\xA5\xBD"));
}

TEST_F(DialogueFixture, AMissingListListsNothingButTheEngineGetsItsName) {
    runRecog(engine, "w.wav", "no/such/list.txt", console);
    EXPECT_EQ(out.str(), e2e::recogTranscript("w.wav", "no/such/list.txt", "", ""));
    EXPECT_EQ(*fake.calls[0].second, u"no/such/list.txt");
    EXPECT_NE(err.str().find("cannot open candidate list \"no/such/list.txt\""), std::string::npos) << err.str();
}

// Each dialogue runs with "1" and "x", the list "x" missing.
TEST_F(DialogueFixture, AFailingEngineEndsEachDialogueAtItsCall) {
    const struct {
        void (*run)(EngineOperations&, const std::string&, const std::string&, Console&);
        std::string opening;
    } dialogues[] = {
        {runRecordAndAssess, e2e::recordAndAssessOpening("x", "1")},
        {runAssess, e2e::assessOpening("1", "x")},
        {runRecordAndRecog, e2e::recordAndRecogOpening("x", "", "1")},
        {runRecog, e2e::recogOpening("1", "x", "")},
    };
    fake.hresult = E_FAIL;
    fake.description = u"the microphone is unplugged";
    for (const auto& dialogue : dialogues) {
        // Output accumulates in the shared stream, so it is emptied for each dialogue's comparison
        // to see only its own text.
        out.str("");
        try {
            dialogue.run(engine, "1", "x", console);
            ADD_FAILURE() << "no failure raised";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.hresult(), E_FAIL);
            EXPECT_EQ(e.description(), "the microphone is unplugged");
        }
        EXPECT_EQ(out.str(), dialogue.opening);
    }
}

}  // namespace
}  // namespace vokt
