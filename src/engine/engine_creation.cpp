#include <vokt/engine/engine_creation.h>

#include <vokt/engine/engine_error.h>
#include <vokt/engine/engine_string.h>
#include <vokt/engine/hresult_text.h>

#include "one_line.h"
#include "registration_hint.h"

namespace vokt {

EngineCreation tryCreateEngine(const std::string& progId) {
    EngineCreation result;
    try {
        const UniqueBstr name = toEngineString(progId, "CLSIDFromProgID");
        CLSID clsid{};
        HRESULT hr = CLSIDFromProgID(name.get(), &clsid);
        if (FAILED(hr)) {
            // What the platform leaves beside an unknown ProgID (the runtime
            // lists the registries it read) is several lines, not a reason.
            std::string explanation = takeErrorDescription();
            if (hr == CO_E_CLASSSTRING) {
                if (!explanation.empty()) explanation += '\n';
                explanation += registrationHint(progId);
            }
            result.failure = CreationFailure{"CLSIDFromProgID", hr, std::string(), std::move(explanation)};
            return result;
        }
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, kSpeechEngineIid, result.engine.putVoid());
        if (FAILED(hr) || !result.engine) {
            result.engine.reset();
            result.failure = CreationFailure{"CoCreateInstance", hr,
                                             FAILED(hr) ? takeErrorDescription() : std::string(), std::string()};
            // A ProgID whose class has no server registered beside it.
            if (hr == REGDB_E_CLASSNOTREG) result.failure->explanation = registrationHint(progId);
        }
    } catch (const EngineError& error) {
        // The ProgID could not be made the platform's string.
        result.engine.reset();
        result.failure = CreationFailure{error.operation(), error.hresult(), error.description(), std::string()};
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
    std::string text =
        "the speech engine \"" + progId + "\" is not available: " + oneLine(describeCreationFailure(failure));
    // Each line on its own, with no CR and no blank line: the text goes to a
    // console, a log or a results file's note alike.
    std::string line;
    for (const char c : failure.explanation + "\n") {
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        if (!line.empty() && line.find_first_not_of(" \t") != std::string::npos) text += "\n" + line;
        line.clear();
    }
    return text;
}

}  // namespace vokt
