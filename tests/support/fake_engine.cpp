// The unit tests' engine double; what it is for, and why it is not the scripted engine: fake_engine.h.
#include <vokt/test/fake_engine.h>

#include <vokt/bstr.h>
#include <vokt/error_info.h>

namespace vokt::test {

HRESULT FakeEngine::QueryInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    // IUnknown is answered with the ISpeechEngine pointer, so that asking for it repeatedly gives
    // the same address, as COM identity requires. Each cast selects the base whose vtable the
    // caller will use.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, kSpeechEngineIid)) {
        *ppv = static_cast<ISpeechEngine*>(this);
    } else if (IsEqualGUID(riid, IID_ISupportErrorInfo) && hasSupportErrorInfo) {
        *ppv = static_cast<ISupportErrorInfo*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT FakeEngine::InterfaceSupportsErrorInfo(REFIID riid) {
    return supportsErrorInfo && IsEqualGUID(riid, kSpeechEngineIid) ? S_OK : S_FALSE;
}

// The text is copied, so a recorded call outlives the caller's strings. Null and empty arguments
// both leave an empty text; only the two flags tell them apart.
void FakeEngine::record(const char* operation, std::optional<double> recordTime, BSTR first, BSTR second) {
    RecordedCall call;
    call.operation = operation;
    call.recordTime = recordTime;
    if (first) call.first = std::u16string(bstrView(first));
    if (second) call.second = std::u16string(bstrView(second));
    call.firstWasNull = first == nullptr;
    call.secondWasNull = second == nullptr;
    calls.push_back(call);
}

void FakeEngine::leaveErrorInfo() {
    if (description) setErrorInfo(*description);
}

HRESULT FakeEngine::answer(double* out) {
    // The score is written whatever hresult says, so a test can pair a failure with a value. With
    // no score set, the caller's variable stays untouched.
    if (score) *out = *score;
    leaveErrorInfo();
    return hresult;
}

HRESULT FakeEngine::answer(BSTR* out) {
    // detach gives up ownership: the caller must free the string.
    if (sentence) *out = makeBstrNothrow(*sentence).detach();
    leaveErrorInfo();
    return hresult;
}

HRESULT FakeEngine::RecordAndAssess(double recordTime, BSTR sentenceArg, double* out) {
    record("RecordAndAssess", recordTime, sentenceArg, nullptr);
    return answer(out);
}

HRESULT FakeEngine::RecordAndRecog(double recordTime, BSTR list, BSTR* out) {
    record("RecordAndRecog", recordTime, list, nullptr);
    return answer(out);
}

HRESULT FakeEngine::Assess(BSTR wav, BSTR sentenceArg, double* out) {
    // No recording time applies to a wave file, and nullopt keeps that distinct from a time of 0.
    record("Assess", std::nullopt, wav, sentenceArg);
    return answer(out);
}

HRESULT FakeEngine::Recog(BSTR wav, BSTR list, BSTR* out) {
    record("Recog", std::nullopt, wav, list);
    return answer(out);
}

}  // namespace vokt::test
