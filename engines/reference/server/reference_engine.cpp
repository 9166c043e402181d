#include "reference_engine.h"

#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <vokt/bstr.h>
#include <vokt/engine_description.h>
#include <vokt/implements.h>
#include <vokt/server.h>
#include <vokt/utf8.h>

#include <vokt/reference/audio.h>
#include <vokt/reference/back_end.h>
#include <vokt/reference/candidate_list.h>
#include <vokt/reference/capture.h>
#include <vokt/reference/engine_error.h>
#include <vokt/reference/settings.h>
#include <vokt/reference/speech_presence.h>

#include "back_end_choice.h"
#include "error_info.h"

namespace vokt::reference {
namespace {

class ReferenceEngine final : public Implements<ReferenceEngine, ISpeechEngine, ISupportErrorInfo, IEngineDescription> {
public:
    ReferenceEngine() : settings_(Settings::fromEnvironment()), backEnd_(makeBackEnd(settings_)) {}

    // IDispatch: the engine is called through its vtable only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
        return IsEqualGUID(riid, vokt::kSpeechEngineIid) || IsEqualGUID(riid, vokt::kEngineDescriptionIid) ? S_OK
                                                                                                           : S_FALSE;
    }

    // IEngineDescription: the back end's description once its model is
    // loaded, which is when it knows what it found (a hub model's commit).
    HRESULT STDMETHODCALLTYPE Describe(BSTR* description) override {
        if (!description)
            return callAtBoundary([] {
                return fail(E_POINTER, "the engine was given no place for its description",
                            vokt::kEngineDescriptionIid);
            });
        *description = nullptr;
        return guarded(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                backEnd_->load();
                *description = makeBstr(utf8::toUtf16(backEnd_->description())).detach();
            },
            vokt::kEngineDescriptionIid);
    }

    // ISpeechEngine
    HRESULT STDMETHODCALLTYPE RecordAndAssess(double recordTime, BSTR sentence, double* score) override {
        return scoreCall(score, [&] {
            const std::string text = utf8::fromUtf16(bstrView(sentence));
            checkRecordTime(recordTime);
            backEnd_->checkSentence(text);
            return backEnd_->assess(recording(recordTime), text).score;
        });
    }
    HRESULT STDMETHODCALLTYPE RecordAndRecog(double recordTime, BSTR candidateSentenceList, BSTR* sentence) override {
        return sentenceCall(sentence, [&] {
            checkRecordTime(recordTime);
            const auto lines = readCandidateList(utf8::fromUtf16(bstrView(candidateSentenceList)));
            backEnd_->checkCandidates(lines);
            return lines[backEnd_->recognise(recording(recordTime), lines)].text;
        });
    }
    HRESULT STDMETHODCALLTYPE Assess(BSTR wavFilename, BSTR sentence, double* score) override {
        return scoreCall(score, [&] {
            const std::string text = utf8::fromUtf16(bstrView(sentence));
            const std::string path = utf8::fromUtf16(bstrView(wavFilename));
            const Audio audio = loadWave(path);
            backEnd_->checkSentence(text);
            requireSpeech(audio, "the recording " + quoted(path));
            return backEnd_->assess(audio, text).score;
        });
    }
    HRESULT STDMETHODCALLTYPE Recog(BSTR wavFilename, BSTR candidateSentenceList, BSTR* sentence) override {
        return sentenceCall(sentence, [&] {
            const std::string path = utf8::fromUtf16(bstrView(wavFilename));
            const Audio audio = loadWave(path);
            const auto lines = readCandidateList(utf8::fromUtf16(bstrView(candidateSentenceList)));
            backEnd_->checkCandidates(lines);
            requireSpeech(audio, "the recording " + quoted(path));
            return lines[backEnd_->recognise(audio, lines)].text;
        });
    }

    Audio recording(double seconds) {
        Audio audio = record(settings_.captureDevice, seconds);
        requireEnoughAudio(audio, "the recording");
        requireSpeech(audio, "the recording");
        return audio;
    }

    template <typename Body>
    HRESULT scoreCall(double* score, Body&& body) noexcept {
        if (!score)
            return callAtBoundary([] { return fail(E_POINTER, "the engine was given no place for the score"); });
        *score = 0.0;
        return guarded([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            *score = body();
        });
    }

    template <typename Body>
    HRESULT sentenceCall(BSTR* sentence, Body&& body) noexcept {
        if (!sentence)
            return callAtBoundary([] { return fail(E_POINTER, "the engine was given no place for the sentence"); });
        *sentence = nullptr;
        return guarded([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            *sentence = makeBstr(utf8::toUtf16(body())).detach();
        });
    }

    // Calls may come from any thread; the back end takes one at a time.
    std::mutex mutex_;
    Settings settings_;
    std::unique_ptr<BackEnd> backEnd_;
};

}  // namespace

IUnknown* createReferenceEngine() noexcept {
    try {
        return static_cast<ISpeechEngine*>(new ReferenceEngine());
    } catch (...) {
        return nullptr;
    }
}

}  // namespace vokt::reference
