/*
 * Plays a speech engine for tests. An operation records its arguments, then answer fills the out
 * value if one is configured, leaves the configured description as the thread's error information
 * and returns the configured status. Separate flags steer QueryInterface and
 * InterfaceSupportsErrorInfo, so an engine can offer the interface and still say no.
 */
#include "engine/fake_engine.h"

#include "engine/com_ptr.h"

namespace vokt::testing {

HRESULT FakeEngine::QueryInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    // IUnknown is answered with the same pointer as ISpeechEngine, so repeated queries give one
    // identity.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, kSpeechEngineIid)) {
        *ppv = static_cast<ISpeechEngine*>(this);
    } else if (IsEqualGUID(riid, IID_ISupportErrorInfo) && hasSupportErrorInfo) {
        *ppv = static_cast<ISupportErrorInfo*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // The reference handed out belongs to the caller, who must release it.
    AddRef();
    return S_OK;
}

HRESULT FakeEngine::InterfaceSupportsErrorInfo(REFIID riid) {
    return supportsErrorInfo && IsEqualGUID(riid, kSpeechEngineIid) ? S_OK : S_FALSE;
}

void FakeEngine::record(const char* operation, std::optional<double> recordTime, BSTR first, BSTR second) {
    RecordedCall call;
    call.operation = operation;
    call.recordTime = recordTime;
    // Sized by the BSTR's own length, so embedded zeros are kept.
    if (first) call.first = std::u16string(reinterpret_cast<const char16_t*>(first), SysStringLen(first));
    if (second) call.second = std::u16string(reinterpret_cast<const char16_t*>(second), SysStringLen(second));
    // Recorded apart from the text, so a null argument can be told from an empty one.
    call.firstWasNull = first == nullptr;
    call.secondWasNull = second == nullptr;
    calls.push_back(call);
}

void FakeEngine::leaveErrorInfo() {
    if (!description) return;
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put()))) return;
    // SetDescription takes a non-const pointer, hence the copy.
    std::u16string text = *description;
    create->SetDescription(reinterpret_cast<LPOLESTR>(&text[0]));
    ComPtr<IErrorInfo> info;
    // SetErrorInfo takes its own reference, so info can release its one on return.
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.putVoid()))) SetErrorInfo(0, info.get());
}

HRESULT FakeEngine::answer(double* out) {
    // Without a configured score the caller's variable keeps its value.
    if (score) *out = *score;
    leaveErrorInfo();
    return hresult;
}

HRESULT FakeEngine::answer(BSTR* out) {
    if (sentence)
        *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(sentence->data()),
                                 static_cast<UINT>(sentence->size()));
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
    record("Assess", std::nullopt, wav, sentenceArg);
    return answer(out);
}

HRESULT FakeEngine::Recog(BSTR wav, BSTR list, BSTR* out) {
    record("Recog", std::nullopt, wav, list);
    return answer(out);
}

}  // namespace vokt::testing
