#include "back_end_choice.h"

#include <gtest/gtest.h>

#include <string>

#include <vokt/reference/engine_error.h>

namespace vokt::reference {
namespace {

// The engine object makes its back end when it is created, so making one
// must load nothing: a model that is not there fails the first call, with
// that call's error information, not the creation.
TEST(ReferenceBackEndChoice, MakesABackEndThatLoadsItsModelAtTheFirstCall) {
    Settings settings;
    settings.model = "/nonexistent/model";
    const auto backEnd = makeBackEnd(settings);
    ASSERT_NE(backEnd, nullptr);
    EXPECT_NE(backEnd->description().find("/nonexistent/model"), std::string::npos) << backEnd->description();
    try {
        backEnd->checkSentence("a stitch in time");
        ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ModelMissing);
        EXPECT_NE(std::string(error.what()).find("\"/nonexistent/model\""), std::string::npos) << error.what();
    }
}

TEST(ReferenceBackEndChoice, TheDefaultSettingsRunPocketSphinx) {
    EXPECT_EQ(makeBackEnd(Settings{})->description().rfind("PocketSphinx ", 0), 0u);
}

}  // namespace
}  // namespace vokt::reference
