// For the built programs: a speech engine module that they load (runtime; COM under Wine), as FakeEngine is not.
// The scripted test engine: an in-process server of ISpeechEngine whose every
// outcome a test sets (script.h), and which logs every call exactly as it
// crossed.
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>
#include <vokt/engine_description.h>
#include <vokt/error_info.h>
#include <vokt/implements.h>
#include <vokt/server.h>
#include <vokt/speech_engine.h>
#include <vokt/word_scores.h>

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
    : public vokt::Implements<ScriptedEngine, ISpeechEngine, ISupportErrorInfo, IEngineDescription, IWordScores> {
public:
    // Creation that fails or answers null by script returns before this runs, so the log then has
    // no create record.
    ScriptedEngine() { logRecord("create"); }
    ~ScriptedEngine() { logRecord("destroy"); }

    // Error information, the description and the words are offered as the
    // script says.
    bool offers(REFIID riid) const {
        if (IsEqualGUID(riid, IID_ISupportErrorInfo)) return readScript().errorInfo != ErrorInfoSupport::None;
        if (IsEqualGUID(riid, vokt::kEngineDescriptionIid)) return readScript().model.has_value();
        if (IsEqualGUID(riid, vokt::kWordScoresIid)) return readScript().words.has_value();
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
            return answerAssessment(score);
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
            return answerAssessment(score, wavFilename);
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

    // IWordScores: the words that the last assessment kept, as far as the
    // script lets them out.
    HRESULT STDMETHODCALLTYPE WordCount(LONG* count) override {
        return vokt::callAtBoundary([&] {
            logRecord(std::string("call WordCount count=") + (count == nullptr ? "nullptr" : "set"));
            const Script script = readScript();
            if (SUCCEEDED(script.wordsHresult) && count != nullptr) {
                std::lock_guard<std::mutex> lock(mutex_);
                *count = script.wordCount ? *script.wordCount : static_cast<LONG>(words_.size());
            }
            leaveErrorInfo(script, vokt::kWordScoresIid);
            return script.wordsHresult;
        });
    }
    HRESULT STDMETHODCALLTYPE Word(LONG index, BSTR* word, double* score, double* start, double* end, LONG* kind,
                                   BSTR* heard) override {
        return vokt::callAtBoundary([&] {
            logRecord("call Word index=" + std::to_string(index));
            const Script script = readScript();
            HRESULT hr = script.wordsHresult;
            if (SUCCEEDED(hr)) {
                const HRESULT answered = answerWord(index, word, score, start, end, kind, heard);
                if (FAILED(answered)) hr = answered;
            }
            leaveErrorInfo(script, vokt::kWordScoresIid);
            return hr;
        });
    }

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
        return vokt::callAtBoundary([&] {
            const Script script = readScript();
            const bool offered = IsEqualGUID(riid, vokt::kSpeechEngineIid) ||
                                 (IsEqualGUID(riid, vokt::kEngineDescriptionIid) && script.model) ||
                                 (IsEqualGUID(riid, vokt::kWordScoresIid) && script.words);
            return offered && script.errorInfo == ErrorInfoSupport::Yes ? S_OK : S_FALSE;
        });
    }

private:
    static std::string scoreStart(const double* score) { return score == nullptr ? "nullptr" : formatDouble(*score); }
    static std::string sentenceStart(const BSTR* sentence) {
        // "nullptr" means the caller gave no place for the sentence, "null" that the place holds a
        // null string. A string already there is logged as "set" without being read.
        if (sentence == nullptr) return "nullptr";
        return *sentence == nullptr ? "null" : "set";
    }

    // An assessment keeps the script's words when its HRESULT succeeds, and
    // none when it fails.
    HRESULT answerAssessment(double* score, BSTR wavFilename = nullptr) {
        const Script script = readScript(wavFilename);
        if (script.score && score != nullptr) *score = *script.score;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            words_.clear();
            if (SUCCEEDED(script.hresult) && script.words) words_ = *script.words;
        }
        leaveErrorInfo(script);
        return script.hresult;
    }

    // Word's answer when the script lets it succeed: E_INVALIDARG for an
    // index that no kept word has; both strings or neither (E_OUTOFMEMORY).
    HRESULT answerWord(LONG index, BSTR* word, double* score, double* start, double* end, LONG* kind, BSTR* heard) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || static_cast<std::size_t>(index) >= words_.size()) return E_INVALIDARG;
        const ScriptedWord& kept = words_[static_cast<std::size_t>(index)];
        vokt::UniqueBstr text = vokt::makeBstrNothrow(kept.word);
        vokt::UniqueBstr instead = kept.heard ? vokt::makeBstrNothrow(*kept.heard) : vokt::UniqueBstr();
        if (!text || (kept.heard && !instead)) return E_OUTOFMEMORY;
        if (word != nullptr) *word = text.detach();
        if (score != nullptr) *score = kept.score;
        if (start != nullptr) *start = kept.start;
        if (end != nullptr) *end = kept.end;
        if (kind != nullptr) *kind = kept.kind;
        if (heard != nullptr) *heard = instead.detach();
        return S_OK;
    }

    static HRESULT answerSentence(BSTR* sentence, BSTR wavFilename = nullptr) {
        const Script script = readScript(wavFilename);
        // The caller owns the string from here on. If makeSentence ran out of memory, null is
        // stored and the scripted status is returned all the same.
        if (script.sentence && sentence != nullptr) *sentence = makeSentence(script).detach();
        leaveErrorInfo(script);
        return script.hresult;
    }

    // Null when memory runs out, as a real engine's allocation would be.
    static vokt::UniqueBstr makeSentence(const Script& script) noexcept {
        // The sentence must be set; answerSentence checks that before it calls.
        const std::u16string& units = *script.sentence;
        vokt::UniqueBstr s = vokt::makeBstrNothrow(units);
        if (!s) return s;
        // Both forms damage a string that was allocated normally. For "hi" the X lands at index 2,
        // where the NUL was, and the length stays right. The huge form leaves the units alone and
        // claims 0x7FFFFFFE bytes, which is 0x3FFFFFFF units of two bytes.
        if (script.sentenceForm == SentenceForm::Unterminated) {
            s.get()[units.size()] = u'X';
        } else if (script.sentenceForm == SentenceForm::Huge) {
            // The byte length in front of the units claims a gigantic string.
            reinterpret_cast<uint32_t*>(s.get())[-1] = 0x7FFFFFFEu;
        }
        return s;
    }

    // The last assessment's words; calls may come from any thread.
    std::mutex mutex_;
    std::vector<ScriptedWord> words_;
};

class ClassFactory final : public vokt::Implements<ClassFactory, IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return vokt::callAtBoundary([&] {
            const Script script = readScript();
            // A scripted failure wins over createNull when both are set.
            if (script.createHresult) {
                leaveErrorInfo(script);
                return *script.createHresult;
            }
            if (script.createNull) return S_OK;
            // The ComPtr holds the new object's first reference and QueryInterface adds the
            // caller's. If riid is refused, the ComPtr's release destroys the engine, and the log
            // shows create followed by destroy.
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
    // The nothrow form is needed because this function does not run inside callAtBoundary, so a
    // bad_alloc would reach the caller.
    const auto factory = vokt::ComPtr<IClassFactory>::adopt(new (std::nothrow) scripted::ClassFactory());
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

// Asks the same ServerLifetime that LockServer counts its locks in.
VOKT_SERVER_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return vokt::ServerLifetime::canUnloadNow(); }
