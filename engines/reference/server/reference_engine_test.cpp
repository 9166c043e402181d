// The built engine module as a client sees it: created through the
// runtime's registry, or its exports called after dlopen. What a back end
// does its own way is checked with each back end that the model setting
// chooses.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>
#include <vokt/speech_engine.h>
#include <vokt/utf8.h>

#include <vokt/reference/clsid.h>
#include <vokt/reference/settings.h>
#include <vokt/test/scratch_folder.h>

#ifndef VOKT_TEST_MODULE
#error "VOKT_TEST_MODULE and VOKT_TEST_SPEECH come from the build"
#endif

namespace vokt::reference {
namespace {

const std::string kSpeech = VOKT_TEST_SPEECH;

// A back end, as an operator chooses it: the neural model by the default
// setting, PocketSphinx by its model folder.
struct BackEndCase {
    const char* name;
    std::optional<std::string> model;  // VOKT_REFERENCE_MODEL, or none for the default
    const char* unsayableWord;         // how it refuses a word that it cannot say
};

void PrintTo(const BackEndCase& c, std::ostream* os) { *os << c.name; }

const BackEndCase kBackEnds[] = {
    {"CTC", std::nullopt, "holds a character that the acoustic model has no letter for"},
    {"PocketSphinx", kPocketSphinxModel, "is not in the pronunciation dictionary"},
};

// The engine takes its settings from the environment when it is made: the
// model setting is the test's for the engine's making, and the process's own
// again afterwards.
class ModelSetting {
public:
    explicit ModelSetting(const std::optional<std::string>& model) {
        if (const char* value = std::getenv(kModelVariable)) saved_ = value;
        if (model)
            ::setenv(kModelVariable, model->c_str(), 1);
        else
            ::unsetenv(kModelVariable);
    }
    ~ModelSetting() {
        if (saved_)
            ::setenv(kModelVariable, saved_->c_str(), 1);
        else
            ::unsetenv(kModelVariable);
    }
    ModelSetting(const ModelSetting&) = delete;
    ModelSetting& operator=(const ModelSetting&) = delete;

private:
    std::optional<std::string> saved_;
};

class ReferenceServer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(vokt::kEngineProgIdW, &clsid), S_OK);
        ASSERT_TRUE(IsEqualCLSID(clsid, kReferenceEngineClsid));
        const ModelSetting setting(model());
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, vokt::kSpeechEngineIid, engine_.putVoid()), S_OK);
    }
    void TearDown() override {
        engine_.reset();
        CoUninitialize();
    }
    // The model that the engine is made with: the default, unless a test
    // names a back end.
    virtual std::optional<std::string> model() const { return std::nullopt; }

    struct Failure {
        HRESULT hr;
        std::string description;
        std::string source;
        GUID guid;
    };
    // GetErrorInfo hands over the thread's error object and clears it, so this works once per
    // failure and before a later call replaces the object. The hr is only stored; nothing fetched
    // here depends on it.
    static Failure takeFailure(HRESULT hr) {
        Failure failure{hr, {}, {}, {}};
        ComPtr<IErrorInfo> info;
        EXPECT_EQ(GetErrorInfo(0, info.put()), S_OK);
        if (!info) return failure;
        UniqueBstr text;
        info->GetDescription(text.put());
        failure.description = utf8::fromUtf16(text.view());
        info->GetSource(text.put());
        failure.source = utf8::fromUtf16(text.view());
        info->GetGUID(&failure.guid);
        return failure;
    }
    static UniqueBstr text(const std::string& utf8) { return makeBstr(utf8::toUtf16(utf8)); }

    ComPtr<ISpeechEngine> engine_;
};

TEST_F(ReferenceServer, AnswersItsInterfacesAndSupportsErrorInfoForTheEngineInterface) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(engine_->QueryInterface(IID_IUnknown, unknown.putVoid()), S_OK);
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(engine_->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(engine_->QueryInterface(IID_ISupportErrorInfo, support.putVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(vokt::kSpeechEngineIid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    ComPtr<IClassFactory> notThere;
    EXPECT_EQ(engine_->QueryInterface(IID_IClassFactory, notThere.putVoid()), E_NOINTERFACE);
    EXPECT_FALSE(notThere);
}

TEST_F(ReferenceServer, FailureCarriesErrorInformation) {
    // A junk pointer that must not be read or freed. It shows that Recog overwrites the out
    // parameter with null even when it fails.
    BSTR sentence = reinterpret_cast<BSTR>(1);
    const UniqueBstr wav = text("/nonexistent/speech.wav");
    const UniqueBstr list = text(kSpeech + "/candidates.txt");
    const HRESULT hr = engine_->Recog(wav.get(), list.get(), &sentence);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(sentence, nullptr);
    const Failure failure = takeFailure(hr);
    EXPECT_NE(failure.description.find("\"/nonexistent/speech.wav\" does not exist"), std::string::npos)
        << failure.description;
    EXPECT_EQ(failure.source, "VOKT_COM.VOKT");
    EXPECT_TRUE(IsEqualGUID(failure.guid, vokt::kSpeechEngineIid));
}

TEST_F(ReferenceServer, NullOutPointersAreRefused) {
    // The out pointer is checked before the other arguments are looked at. So the two Record calls
    // start no recording, and a plain sentence can be passed where a candidate list belongs.
    const UniqueBstr wav = text(kSpeech + "/fox.wav");
    const UniqueBstr sentence = text("a stitch");
    EXPECT_EQ(engine_->Assess(wav.get(), sentence.get(), nullptr), E_POINTER);
    EXPECT_EQ(engine_->Recog(wav.get(), sentence.get(), nullptr), E_POINTER);
    EXPECT_EQ(engine_->RecordAndAssess(1, sentence.get(), nullptr), E_POINTER);
    EXPECT_EQ(engine_->RecordAndRecog(1, sentence.get(), nullptr), E_POINTER);
}

TEST_F(ReferenceServer, NullStringsAreEmptyArguments) {
    // Starts at -1 so that the 0.0 expected below can only have come from the engine.
    double score = -1;
    EXPECT_EQ(engine_->Assess(nullptr, nullptr, &score), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(score, 0.0);
    EXPECT_NE(takeFailure(0).description.find("no wave file was named"), std::string::npos);
}

class ReferenceServerBackEnds : public ReferenceServer, public testing::WithParamInterface<BackEndCase> {
protected:
    std::optional<std::string> model() const override { return GetParam().model; }
};

// The line comes back exactly as it stands in the file, UTF-8 turned into
// UTF-16, while a success leaves no stale error information behind; the
// decoder prints nothing on the way (PocketSphinx would log to stderr unless
// told not to).
TEST_P(ReferenceServerBackEnds, RecogAnswersTheLineExactlyAndQuietly) {
    const std::string line = "\xE2\x80\x9C"
                             "A stitch in time\xE2\x80\x9D \xE2\x80\x94 saves nine\xE2\x80\xA6";
    const test::ScratchFolder scratch;
    const std::string path = scratch / "candidates.txt";
    std::ofstream(path, std::ios::binary) << "She sells sea shells by the sea shore\n" << line << "\r\n";
    const UniqueBstr wav = text(kSpeech + "/stitch.wav");
    const UniqueBstr list = text(path);

    double score = 0;
    const UniqueBstr missing = text("/nonexistent.wav");
    ASSERT_TRUE(FAILED(engine_->Assess(missing.get(), list.get(), &score)));

    std::fflush(stderr);
    const int saved = dup(2);
    std::FILE* captured = std::tmpfile();
    dup2(fileno(captured), 2);
    UniqueBstr sentence;
    const HRESULT hr = engine_->Recog(wav.get(), list.get(), sentence.put());
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(std::ftell(captured), 0L) << "the engine wrote to stderr";
    std::fclose(captured);

    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(sentence.view(), utf8::toUtf16(line));
    ComPtr<IErrorInfo> stale;
    EXPECT_EQ(GetErrorInfo(0, stale.put()), S_FALSE);
}

// A word that the model cannot say is refused in the words of the back end
// that the setting chose: the default setting runs the neural model, which
// spells words with its letters, and the PocketSphinx folder runs
// PocketSphinx, which looks them up in its pronunciation dictionary.
TEST_P(ReferenceServerBackEnds, AWordTheModelCannotSayIsRefusedInItsBackEndsWords) {
    const UniqueBstr wav = text(kSpeech + "/fox.wav");
    const UniqueBstr sentence = text("the quick brown fox \xE4\xB8\xAD\xE6\x96\x87");
    double score = -1;
    const HRESULT hr = engine_->Assess(wav.get(), sentence.get(), &score);
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(score, 0.0);
    const Failure failure = takeFailure(hr);
    EXPECT_NE(
        failure.description.find(std::string("the word \"\xE4\xB8\xAD\xE6\x96\x87\" ") + GetParam().unsayableWord),
        std::string::npos)
        << failure.description;
}

INSTANTIATE_TEST_SUITE_P(Reference, ReferenceServerBackEnds, testing::ValuesIn(kBackEnds),
                         [](const testing::TestParamInfo<BackEndCase>& info) { return std::string(info.param.name); });

// Loads the module by path and calls its exports directly, without the registry. Objects made by a
// test must be gone before TearDown closes the library; ComPtrs local to the test body are.
class ReferenceModule : public testing::Test {
protected:
    void SetUp() override {
        module_ = dlopen(VOKT_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        getClassObject_ = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(module_, "DllGetClassObject"));
        canUnloadNow_ = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(module_, "DllCanUnloadNow"));
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when an ASSERT in SetUp failed, so module_ may still be null here.
        if (module_) dlclose(module_);
    }
    void* module_ = nullptr;
    LPFNGETCLASSOBJECT getClassObject_ = nullptr;
    LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
};

TEST_F(ReferenceModule, ExportsOnlyTheServerEntryPoints) {
    // Mangled names of two internal functions, which must not be visible from outside. A misspelt
    // or outdated name would give null too, so these strings have to follow any change to the
    // functions' names, namespaces or parameter types.
    EXPECT_EQ(dlsym(module_, "_ZN4vokt9reference21createReferenceEngineEv"), nullptr);
    EXPECT_EQ(dlsym(module_, "_ZN4vokt9reference8loadWaveERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
              nullptr);
}

TEST_F(ReferenceModule, FactoryServesOnlyItsClassWithoutAggregation) {
    ComPtr<IClassFactory> factory;
    // An interface identifier passed as the class serves as a class the server does not know.
    EXPECT_EQ(getClassObject_(IID_IClassFactory, IID_IClassFactory, factory.putVoid()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(getClassObject_(kReferenceEngineClsid, IID_IClassFactory, nullptr), E_POINTER);
    ASSERT_EQ(getClassObject_(kReferenceEngineClsid, IID_IClassFactory, factory.putVoid()), S_OK);

    ComPtr<IUnknown> outer;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, outer.putVoid()), S_OK);
    ComPtr<IUnknown> aggregated;
    EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, aggregated.putVoid()), CLASS_E_NOAGGREGATION);
    ComPtr<IClassFactory> wrong;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, wrong.putVoid()), E_NOINTERFACE);
}

// Takes away the reasons to stay loaded one by one: engine and lock, then the lock alone, then
// neither. The lock outlives the factory that took it, so a second factory can release it.
TEST_F(ReferenceModule, CanUnloadOnlyWhenNothingIsAliveOrLocked) {
    EXPECT_EQ(canUnloadNow_(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject_(kReferenceEngineClsid, IID_IClassFactory, factory.putVoid()), S_OK);
    ComPtr<ISpeechEngine> engine;
    ASSERT_EQ(factory->CreateInstance(nullptr, vokt::kSpeechEngineIid, engine.putVoid()), S_OK);
    factory->LockServer(TRUE);
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    engine.reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "still locked";
    ASSERT_EQ(getClassObject_(kReferenceEngineClsid, IID_IClassFactory, factory.putVoid()), S_OK);
    factory->LockServer(FALSE);
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

}  // namespace
}  // namespace vokt::reference
