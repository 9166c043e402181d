#include "engine/engine_creation.h"

#include "engine/engine_error.h"
#include "engine/hresult_text.h"

namespace vokt {

EngineCreation tryCreateEngine() {
    EngineCreation result;
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(kEngineProgIdW, &clsid);
    if (FAILED(hr)) {
        result.failure = CreationFailure{"CLSIDFromProgID", hr, takeErrorDescription()};
        return result;
    }
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, kSpeechEngineIid, result.engine.putVoid());
    if (FAILED(hr) || !result.engine) {
        result.engine.reset();
        result.failure = CreationFailure{"CoCreateInstance", hr, FAILED(hr) ? takeErrorDescription() : std::string()};
    }
    return result;
}

std::string describeCreationFailure(const CreationFailure& failure) {
    if (SUCCEEDED(failure.hr)) return failure.call + " returned " + formatHresult(failure.hr) + " but no engine";
    std::string text = failure.call + " failed with " + formatHresult(failure.hr);
    const std::string message = systemMessage(failure.hr);
    if (!message.empty()) text += " (" + message + ")";
    if (!failure.reason.empty()) text += ": " + failure.reason;
    return text;
}

}  // namespace vokt
