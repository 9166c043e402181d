#include "engine/engine_error.h"

#include <cstdio>
#include <utility>

#include "engine/com_ptr.h"
#include "engine/engine_string.h"
#include "engine/speech_engine.h"
#include "engine/unique_bstr.h"

namespace vokt {

EngineError::EngineError(std::string operation, HRESULT hr, std::string description)
    : std::runtime_error(operation + " failed with " + formatHresult(hr)),
      operation_(std::move(operation)),
      hr_(hr),
      description_(std::move(description)) {}

std::string takeErrorDescription() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    UniqueBstr description;
    if (FAILED(info->GetDescription(description.put()))) return {};
    return fromEngineString(description.get()).value_or(std::string());
}

void raiseEngineFailure(const char* operation, HRESULT hr, IUnknown& engine) {
    std::string description;
    ComPtr<ISupportErrorInfo> support;
    if (SUCCEEDED(engine.QueryInterface(IID_ISupportErrorInfo, support.putVoid())) && support &&
        support->InterfaceSupportsErrorInfo(kSpeechEngineIid) == S_OK) {
        description = takeErrorDescription();
    }
    throw EngineError(operation, hr, std::move(description));
}

void raiseFailure(const char* operation, HRESULT hr) { throw EngineError(operation, hr, std::string()); }

std::string systemMessage(HRESULT hr) {
    char buffer[1024];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(hr), 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string formatHresult(HRESULT hr) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
    return buffer;
}

}  // namespace vokt
