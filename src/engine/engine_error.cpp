/*
 * Builds, raises and words engine failures. A failing call reaches raiseEngineFailure, which asks
 * the engine whether it supports error information, collects the pending description if so, and
 * throws; describeFailure later turns the exception into one line.
 */
#include <vokt/engine/engine_error.h>

#include <utility>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>
#include <vokt/speech_engine.h>

#include <vokt/engine/engine_string.h>
#include <vokt/engine/hresult_text.h>

#include "one_line.h"

namespace vokt {

// The base is initialised first, so its message is built before operation is moved from. "Assess"
// with E_FAIL reads "Assess failed with 0x80004005".
EngineError::EngineError(std::string operation, HRESULT hr, std::string description)
    : std::runtime_error(operation + " failed with " + formatHresult(hr)),
      operation_(std::move(operation)),
      hr_(hr),
      description_(std::move(description)) {}

std::string describeFailure(const EngineError& error) {
    std::string text = oneLine(error.description());
    if (text.empty()) text = oneLine(systemMessage(error.hresult()));
    if (text.empty()) text = "unknown error";
    return text;
}

std::string takeErrorDescription() {
    ComPtr<IErrorInfo> info;
    // GetErrorInfo answers S_FALSE, a success code, when nothing is pending, hence the comparison
    // with S_OK. A successful call also clears the thread's slot.
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    UniqueBstr description;
    if (FAILED(info->GetDescription(description.put()))) return {};
    return fromEngineString(description.get()).value_or(std::string());
}

void raiseEngineFailure(const char* operation, HRESULT hr, IUnknown& engine) {
    std::string description;
    ComPtr<ISupportErrorInfo> support;
    const HRESULT found = engine.QueryInterface(IID_ISupportErrorInfo, support.putVoid());
    // S_FALSE here means no, and SUCCEEDED would accept it.
    if (SUCCEEDED(found) && support && support->InterfaceSupportsErrorInfo(kSpeechEngineIid) == S_OK)
        description = takeErrorDescription();
    throw EngineError(operation, hr, std::move(description));
}

void raiseFailure(const char* operation, HRESULT hr) { throw EngineError(operation, hr, std::string()); }

}  // namespace vokt
