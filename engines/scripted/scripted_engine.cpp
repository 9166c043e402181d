// The scripted test engine: an in-process server of ISpeechEngine whose every
// outcome a test sets (script.h), and which logs every call exactly as it
// crossed.
#include <cstdint>
#include <new>
#include <string>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>
#include <vokt/engine_description.h>
#include <vokt/error_info.h>
#include <vokt/implements.h>
#include <vokt/server.h>
#include <vokt/speech_engine.h>

#include <vokt/scripted/clsid.h>

#include "script.h"

namespace scripted {
namespace {

// Leaves the scripted description, if any, as the thread's error information,
// raised through the interface `iid`.
void leaveErrorInfo(const Script& script, REFIID iid = vokt::kSpeechEngineIid) noexcept {
    if (script.description) vokt::setErrorInfo(*script.description, {}, &iid);
}

class ScriptedEngine final
    : public vokt::Implements<ScriptedEngine, ISpeechEngine, ISupportErrorInfo, IEngineDescription> {
public:
    ScriptedEngine() { logRecord("create"); }
    ~ScriptedEngine() { logRecord("destroy"); }

    // Error information and the description are offered as the script says.
    bool offers(REFIID riid) const {
        if (IsEqualGUID(riid, IID_ISupportErrorInfo)) return readScript().errorInfo != ErrorInfoSupport::None;
        if (IsEqualGUID(riid, vokt::kEngineDescriptionIid)) return readScript().model.has_value();
        return true;
    }

    // IDispatch: the tester never calls it.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count != nullptr) *count = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // ISpeechEngine. The log record and the script are built from strings,
    // which may run out of memory: that is answered as E_OUTOFMEMORY, never
    // thrown into the caller.
    HRESULT STDMETHODCALLTYPE RecordAndAssess(double recordTime, BSTR sentence, double* score) override {
        return vokt::callAtBoundary([&] {
            logRecord("call RecordAndAssess recordTime=" + formatDouble(recordTime) +
                      " sentence=" + formatString(sentence) + " score=" + scoreStart(score));
            return answerScore(score);
        });
    }
    HRESULT STDMETHODCALLTYPE RecordAndRecog(double recordTime, BSTR candidateSentenceList, BSTR* sentence) override {
        return vokt::callAtBoundary([&] {
            logRecord("call RecordAndRecog recordTime=" + formatDouble(recordTime) + " candidateSentenceList=" +
                      formatString(candidateSentenceList) + " sentence=" + sentenceStart(sentence));
            return answerSentence(sentence);
        });
    }
    HRESULT STDMETHODCALLTYPE Assess(BSTR wavFilename, BSTR sentence, double* score) override {
        return vokt::callAtBoundary([&] {
            logRecord("call Assess wavFilename=" + formatString(wavFilename) + " sentence=" + formatString(sentence) +
                      " score=" + scoreStart(score));
            misbehaveFor(wavFilename);
            return answerScore(score, wavFilename);
        });
    }
    HRESULT STDMETHODCALLTYPE Recog(BSTR wavFilename, BSTR candidateSentenceList, BSTR* sentence) override {
        return vokt::callAtBoundary([&] {
            logRecord("call Recog wavFilename=" + formatString(wavFilename) + " candidateSentenceList=" +
                      formatString(candidateSentenceList) + " sentence=" + sentenceStart(sentence));
            misbehaveFor(wavFilename);
            return answerSentence(sentence, wavFilename);
        });
    }

    // IEngineDescription
    HRESULT STDMETHODCALLTYPE Describe(BSTR* description) override {
        return vokt::callAtBoundary([&] {
            logRecord("call Describe description=" + sentenceStart(description));
            const Script script = readScript();
            if (SUCCEEDED(script.modelHresult) && script.model && description != nullptr)
                *description = vokt::makeBstrNothrow(*script.model).detach();
            leaveErrorInfo(script, vokt::kEngineDescriptionIid);
            return script.modelHresult;
        });
    }

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
        return vokt::callAtBoundary([&] {
            const Script script = readScript();
            const bool offered = IsEqualGUID(riid, vokt::kSpeechEngineIid) ||
                                 (IsEqualGUID(riid, vokt::kEngineDescriptionIid) && script.model);
            return offered && script.errorInfo == ErrorInfoSupport::Yes ? S_OK : S_FALSE;
        });
    }

private:
    static std::string scoreStart(const double* score) { return score == nullptr ? "nullptr" : formatDouble(*score); }
    static std::string sentenceStart(const BSTR* sentence) {
        if (sentence == nullptr) return "nullptr";
        return *sentence == nullptr ? "null" : "set";
    }

    static HRESULT answerScore(double* score, BSTR wavFilename = nullptr) {
        const Script script = readScript(wavFilename);
        if (script.score && score != nullptr) *score = *script.score;
        leaveErrorInfo(script);
        return script.hresult;
    }

    static HRESULT answerSentence(BSTR* sentence, BSTR wavFilename = nullptr) {
        const Script script = readScript(wavFilename);
        if (script.sentence && sentence != nullptr) *sentence = makeSentence(script).detach();
        leaveErrorInfo(script);
        return script.hresult;
    }

    // Null when memory runs out, as a real engine's allocation would be.
    static vokt::UniqueBstr makeSentence(const Script& script) noexcept {
        const std::u16string& units = *script.sentence;
        vokt::UniqueBstr s = vokt::makeBstrNothrow(units);
        if (!s) return s;
        if (script.sentenceForm == SentenceForm::Unterminated) {
            s.get()[units.size()] = u'X';
        } else if (script.sentenceForm == SentenceForm::Huge) {
            // The byte length in front of the units claims a gigantic string.
            reinterpret_cast<uint32_t*>(s.get())[-1] = 0x7FFFFFFEu;
        }
        return s;
    }
};

class ClassFactory final : public vokt::Implements<ClassFactory, IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return vokt::callAtBoundary([&] {
            const Script script = readScript();
            if (script.createHresult) {
                leaveErrorInfo(script);
                return *script.createHresult;
            }
            if (script.createNull) return S_OK;
            const auto engine = vokt::ComPtr<ISpeechEngine>::adopt(new ScriptedEngine());
            return engine->QueryInterface(riid, ppv);
        });
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        vokt::ServerLifetime::lock(lock != FALSE);
        return S_OK;
    }
};

}  // namespace
}  // namespace scripted

VOKT_SERVER_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGUID(rclsid, scripted::kScriptedEngineClsid)) return CLASS_E_CLASSNOTAVAILABLE;
    const auto factory = vokt::ComPtr<IClassFactory>::adopt(new (std::nothrow) scripted::ClassFactory());
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

VOKT_SERVER_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return vokt::ServerLifetime::canUnloadNow(); }
