#include "back_end_choice.h"

#include <gtest/gtest.h>

#include <string>

#include <vokt/reference/operation_error.h>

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
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ModelMissing);
        EXPECT_NE(std::string(error.what()).find("\"/nonexistent/model\""), std::string::npos) << error.what();
    }
}

TEST(ReferenceBackEndChoice, APocketSphinxFolderChoosesPocketSphinxAnythingElseTheNeuralModel) {
    const struct {
        const char* model;
        bool pocketSphinx;
    } cases[] = {
        {kPocketSphinxModel, true},              // holds mdef
        {"/nonexistent/model", true},            // a path to nothing: PocketSphinx names what is missing
        {"./model", true},                       //
        {"/tmp", true},                          // a folder without config.json
        {"facebook/wav2vec2-base-960h", false},  // a hub name
        {"facebook/wav2vec2-base-960h@main", false},
        {kDefaultModel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(namesPocketSphinxModel(c.model), c.pocketSphinx);
    }
}

#ifdef VOKT_REFERENCE_CTC
TEST(ReferenceBackEndChoice, TheDefaultSettingsRunTheNeuralModel) {
    EXPECT_EQ(makeBackEnd(Settings{})->description().rfind("wav2vec2 CTC model ", 0), 0u);
    Settings pocketSphinx;
    pocketSphinx.model = kPocketSphinxModel;
    EXPECT_EQ(makeBackEnd(pocketSphinx)->description().rfind("PocketSphinx ", 0), 0u);
}
#endif

}  // namespace
}  // namespace vokt::reference
