/*
 * Checks how dispatchCommand chooses by name, using a fake engine that records the operation
 * called. Near misses must get the unknown-function reply and leave the engine untouched, while
 * the four exact names must reach the operation of the same name. A null engine stops only those
 * four.
 */
#include "dispatch.h"

#include <gtest/gtest.h>

#include <sstream>

#include <vokt/test/fake_engine.h>
#include <vokt/test/transcripts.h>
#include <vokt/tester/console.h>

namespace vokt {
namespace {

struct DispatchFixture : ::testing::Test {
    std::istringstream in;
    std::ostringstream out, err;
    Console console{in, out, err};
    test::FakeEngine engine;
};

TEST_F(DispatchFixture, OnlyExactNamesSelectADialogue) {
    const char* unknown[] = {"assess", "ASSESS", "Asses", "Assesss",          "Assess ",       " Assess",
                             "",       "Record", "recog", "RecordAndAssess2", "RecordandRecog"};
    for (const char* name : unknown) {
        out.str("");
        in.clear();
        // Two characters show that the reply waits for one and does not drain the input.
        in.str("xy");
        EXPECT_EQ(dispatchCommand(name, &engine, "1", "2", console), DispatchOutcome::Completed);
        EXPECT_EQ(out.str(), e2e::unknownFunction(name));
        EXPECT_EQ(in.peek(), 'y') << "one character is read";
    }
    EXPECT_TRUE(engine.calls.empty());

    for (const char* name : {"RecordAndAssess", "RecordAndRecog", "Assess", "Recog"}) {
        // str() leaves the stream's state flags alone, so an end of input met by the previous
        // dialogue must be cleared here.
        in.clear();
        in.str("");
        dispatchCommand(name, &engine, "1", "no-such-list", console);
        ASSERT_FALSE(engine.calls.empty());
        // Calls pile up across the loop; the last one belongs to this name.
        EXPECT_EQ(engine.calls.back().operation, name);
    }
}

TEST_F(DispatchFixture, ADialogueWithoutAnEngineWritesNothing) {
    for (const char* name : {"RecordAndAssess", "RecordAndRecog", "Assess", "Recog"})
        EXPECT_EQ(dispatchCommand(name, nullptr, "1", "2", console), DispatchOutcome::NoEngine);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(dispatchCommand("Other", nullptr, "1", "2", console), DispatchOutcome::Completed);
    EXPECT_NE(out.str(), "");
}

}  // namespace
}  // namespace vokt
