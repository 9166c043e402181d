#include <vokt/engine/engine_creation.h>

#include <vokt/engine/engine_error.h>
#include <vokt/engine/engine_string.h>
#include <vokt/engine/hresult_text.h>
#include "one_line.h"

namespace vokt {

EngineCreation tryCreateEngine(const std::string& progId) {
    EngineCreation result;
    try {
        const UniqueBstr name = toEngineString(progId, "CLSIDFromProgID");
        CLSID clsid{};
        HRESULT hr = CLSIDFromProgID(name.get(), &clsid);
        if (FAILED(hr)) {
            result.failure = CreationFailure{"CLSIDFromProgID", hr, takeErrorDescription()};
            return result;
        }
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, kSpeechEngineIid, result.engine.putVoid());
        if (FAILED(hr) || !result.engine) {
            result.engine.reset();
            result.failure =
                CreationFailure{"CoCreateInstance", hr, FAILED(hr) ? takeErrorDescription() : std::string()};
        }
    } catch (const EngineError& error) {
        // The ProgID could not be made the platform's string.
        result.engine.reset();
        result.failure = CreationFailure{error.operation(), error.hresult(), error.description()};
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

std::string describeUnavailableEngine(const std::string& progId, const CreationFailure& failure) {
    return "the speech engine \"" + progId + "\" is not available: " + oneLine(describeCreationFailure(failure));
}

}  // namespace vokt
