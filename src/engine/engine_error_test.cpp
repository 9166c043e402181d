/*
 * Checks which error description an EngineError carries when a fake engine fails, and that success
 * codes raise nothing. The fake leaves its description as the thread's error information, so the
 * tests vary whether the engine vouches for it and whether it was left before the call.
 */
#include <vokt/engine/engine_error.h>

#include <gtest/gtest.h>

#include <vokt/engine/engine_operations.h>
#include <vokt/test/fake_engine.h>

namespace vokt {
namespace {

// Error information left by somebody else, which must not be taken for the
// engine's when the engine does not vouch for it.
void leaveStaleErrorInfo() {
    // The error information belongs to the thread, so it remains after this local fake is gone.
    test::FakeEngine other;
    other.description = u"stale";
    double score;
    other.Assess(nullptr, nullptr, &score);
}

TEST(RaiseEngineFailure, TakesTheDescriptionOnlyWhenTheEngineSupportsErrorInfo) {
    const struct {
        bool hasInterface, supports;
        const char* expected;
    } cases[] = {
        {true, true, "disk on fire"},
        {true, false, ""},
        {false, true, ""},
    };
    for (const auto& c : cases) {
        test::FakeEngine fake;
        fake.hresult = static_cast<HRESULT>(0x80070015);
        fake.description = u"disk on fire";
        fake.hasSupportErrorInfo = c.hasInterface;
        fake.supportsErrorInfo = c.supports;
        EngineOperations engine(fake);
        try {
            engine.assess("a.wav", "s");
            ADD_FAILURE();
        } catch (const EngineError& e) {
            EXPECT_EQ(e.operation(), "Assess");
            EXPECT_EQ(e.hresult(), static_cast<HRESULT>(0x80070015));
            EXPECT_EQ(e.description(), c.expected);
        }
        // Where the interface exists, the query for ISupportErrorInfo took a second reference,
        // which has to be released as the exception unwinds.
        EXPECT_EQ(fake.references, 1) << "every reference taken was given back";
        // In the cases that ignore the description it is still pending on the thread.
        SetErrorInfo(0, nullptr);
    }
}

TEST(RaiseEngineFailure, SuccessCodesAreNotFailures) {
    test::FakeEngine fake;
    // S_FALSE is 1, not negative, so FAILED is false and the score is returned.
    fake.hresult = S_FALSE;
    fake.score = 42;
    EngineOperations engine(fake);
    EXPECT_EQ(engine.recordAndAssess(1, "s"), 42);
}

TEST(RaiseEngineFailure, ErrorInformationFromBeforeTheCallIsNotTakenForTheEngines) {
    leaveStaleErrorInfo();
    test::FakeEngine fake;
    fake.hresult = E_FAIL;
    EngineOperations engine(fake);
    try {
        engine.recog("a.wav", "l");
        ADD_FAILURE();
    } catch (const EngineError& e) {
        EXPECT_EQ(e.description(), "");
    }
}

}  // namespace
}  // namespace vokt
