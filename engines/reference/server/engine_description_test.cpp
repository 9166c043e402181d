// The engine's description of itself, as a client finds it: the engine made
// through the runtime's registry, then asked by QueryInterface for
// IEngineDescription. Each back end that the model setting chooses names its
// own model; one whose model cannot be loaded fails as any call fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>
#include <vokt/engine_description.h>
#include <vokt/speech_engine.h>
#include <vokt/utf8.h>

#include <vokt/reference/clsid.h>
#include <vokt/reference/settings.h>

namespace vokt::reference {
namespace {

// The engine takes its model setting from the environment when it is made;
// the process's own setting is back afterwards.
class ModelVariable {
public:
    explicit ModelVariable(const std::optional<std::string>& model) {
        if (const char* value = std::getenv(kModelVariable)) saved_ = value;
        set(model);
    }
    ~ModelVariable() { set(saved_); }
    ModelVariable(const ModelVariable&) = delete;
    ModelVariable& operator=(const ModelVariable&) = delete;

private:
    static void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(kModelVariable, value->c_str(), 1);
        else
            ::unsetenv(kModelVariable);
    }
    std::optional<std::string> saved_;
};

// A new engine, through the runtime, made with this model setting (none: the
// default).
ComPtr<ISpeechEngine> makeEngine(const std::optional<std::string>& model) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(vokt::kEngineProgIdW, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kReferenceEngineClsid));
    const ModelVariable setting(model);
    ComPtr<ISpeechEngine> engine;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, vokt::kSpeechEngineIid, engine.putVoid()), S_OK);
    return engine;
}

ComPtr<IEngineDescription> descriptionOf(ISpeechEngine& engine) {
    ComPtr<IEngineDescription> description;
    EXPECT_EQ(engine.QueryInterface(vokt::kEngineDescriptionIid, description.putVoid()), S_OK);
    return description;
}

class EngineDescriptionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(EngineDescriptionTest, IsFoundByItsOwnIidOnTheEngineObject) {
    const ComPtr<ISpeechEngine> engine = makeEngine(kPocketSphinxModel);
    ASSERT_TRUE(engine);
    const ComPtr<IEngineDescription> description = descriptionOf(*engine.get());
    ASSERT_TRUE(description);

    // One object: the contract back from the description, and one identity.
    ComPtr<ISpeechEngine> back;
    ASSERT_EQ(description->QueryInterface(vokt::kSpeechEngineIid, back.putVoid()), S_OK);
    EXPECT_EQ(back.get(), engine.get());
    ComPtr<IUnknown> viaEngine, viaDescription;
    ASSERT_EQ(engine->QueryInterface(IID_IUnknown, viaEngine.putVoid()), S_OK);
    ASSERT_EQ(description->QueryInterface(IID_IUnknown, viaDescription.putVoid()), S_OK);
    EXPECT_EQ(viaEngine.get(), viaDescription.get());

    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(engine->QueryInterface(IID_ISupportErrorInfo, support.putVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(vokt::kEngineDescriptionIid), S_OK);

    EXPECT_EQ(description->Describe(nullptr), E_POINTER);
}

// What an operator chooses the model by, and what the engine then says it
// runs: the neural model by the default setting, with the commit of the
// snapshot that the hub's cache holds; PocketSphinx by its model folder.
struct DescribedCase {
    const char* name;
    std::optional<std::string> model;  // VOKT_REFERENCE_MODEL, or none for the default
    const char* description;           // a regular expression of the whole description
};

void PrintTo(const DescribedCase& c, std::ostream* os) { *os << c.name; }

const DescribedCase kDescribed[] = {
    {"CTC", std::nullopt, R"(wav2vec2 CTC model facebook/wav2vec2-base-960h at commit ([0-9a-f]{40}) \((/.+)\), int8)"},
    {"PocketSphinx", kPocketSphinxModel,
     R"(PocketSphinx en-us at /usr/share/pocketsphinx/model/en-us/en-us, )"
     R"(dictionary /usr/share/pocketsphinx/model/en-us/cmudict-en-us\.dict)"},
};

class EngineDescriptionBackEnds : public EngineDescriptionTest, public testing::WithParamInterface<DescribedCase> {};

TEST_P(EngineDescriptionBackEnds, NamesTheModelAndItsRevision) {
    const ComPtr<ISpeechEngine> engine = makeEngine(GetParam().model);
    ASSERT_TRUE(engine);
    const ComPtr<IEngineDescription> description = descriptionOf(*engine.get());
    ASSERT_TRUE(description);
    UniqueBstr text;
    ASSERT_EQ(description->Describe(text.put()), S_OK);
    const std::string described = utf8::fromUtf16(text.view());
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(described, parts, std::regex(GetParam().description))) << described;
    if (parts.size() == 3) {
        // The commit named is that of the snapshot folder named, which holds
        // the model.
        const std::filesystem::path folder(parts[2].str());
        EXPECT_EQ(folder.filename().string(), parts[1].str()) << described;
        EXPECT_TRUE(std::filesystem::exists(folder / "config.json")) << described;
    }

    // Loaded once: asked again, the same answer, and the engine still works.
    UniqueBstr again;
    ASSERT_EQ(description->Describe(again.put()), S_OK);
    EXPECT_EQ(again.view(), text.view());
    double score = -1;
    const UniqueBstr missing = makeBstr(u"/nonexistent/speech.wav");
    const UniqueBstr sentence = makeBstr(u"a stitch in time");
    EXPECT_EQ(engine->Assess(missing.get(), sentence.get(), &score), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

INSTANTIATE_TEST_SUITE_P(Reference, EngineDescriptionBackEnds, testing::ValuesIn(kDescribed),
                         [](const testing::TestParamInfo<DescribedCase>& info) {
                             return std::string(info.param.name);
                         });

// A model that cannot be loaded fails Describe as it fails the operations:
// the HRESULT of a missing model, and error information that names it,
// raised through the description's interface.
struct UnloadableCase {
    const char* name;
    const char* model;
    const char* named;  // what the error information names
};

void PrintTo(const UnloadableCase& c, std::ostream* os) { *os << c.name; }

const UnloadableCase kUnloadable[] = {
    {"CTC", "nobody/no-such-model", "nobody/no-such-model"},
    {"PocketSphinx", "/nonexistent/model", "\"/nonexistent/model\""},
};

class EngineDescriptionUnloadable : public EngineDescriptionTest, public testing::WithParamInterface<UnloadableCase> {};

TEST_P(EngineDescriptionUnloadable, FailsWithErrorInformation) {
    const ComPtr<ISpeechEngine> engine = makeEngine(std::string(GetParam().model));
    ASSERT_TRUE(engine) << "the engine is made whatever its model: the model loads at its first use";
    const ComPtr<IEngineDescription> description = descriptionOf(*engine.get());
    ASSERT_TRUE(description);
    for (int attempt = 0; attempt < 2; ++attempt) {
        BSTR text = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(description->Describe(&text), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) << attempt;
        EXPECT_EQ(text, nullptr);
        ComPtr<IErrorInfo> info;
        ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
        ASSERT_TRUE(info);
        UniqueBstr said;
        info->GetDescription(said.put());
        EXPECT_NE(utf8::fromUtf16(said.view()).find(GetParam().named), std::string::npos)
            << utf8::fromUtf16(said.view());
        info->GetSource(said.put());
        EXPECT_EQ(said.view(), u"VOKT_COM.VOKT");
        GUID guid{};
        info->GetGUID(&guid);
        EXPECT_TRUE(IsEqualGUID(guid, vokt::kEngineDescriptionIid));
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, EngineDescriptionUnloadable, testing::ValuesIn(kUnloadable),
                         [](const testing::TestParamInfo<UnloadableCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vokt::reference
