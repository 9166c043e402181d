// How a failing engine operation travels from the call to the one place that
// reports it: as an EngineError carrying the operation, the HRESULT and the
// engine's description of what went wrong.
#ifndef VOKT_ENGINE_ENGINE_ERROR_H
#define VOKT_ENGINE_ENGINE_ERROR_H

#include <stdexcept>
#include <string>

#include <vokt/platform.h>

namespace vokt {

class EngineError : public std::runtime_error {
public:
    EngineError(std::string operation, HRESULT hr, std::string description);

    const std::string& operation() const noexcept { return operation_; }
    HRESULT hresult() const noexcept { return hr_; }
    // The engine's own description; empty when it gave none.
    const std::string& description() const noexcept { return description_; }

private:
    std::string operation_;
    HRESULT hr_;
    std::string description_;
};

// Raises a failure of `operation`, with the error information the engine left
// for this thread, taken only when the engine says that ISpeechEngine supports
// error information (otherwise whatever is pending is not the engine's).
[[noreturn]] void raiseEngineFailure(const char* operation, HRESULT hr, IUnknown& engine);

// Raises a failure that carries no error information.
[[noreturn]] void raiseFailure(const char* operation, HRESULT hr);

// What went wrong, on one line: the engine's description, else the system's
// message for the status (a description of nothing but white space says
// nothing), else "unknown error".
std::string describeFailure(const EngineError& error);

// Takes the thread's pending error information, if any, and returns its
// description as narrow text (empty when there is none).
std::string takeErrorDescription();

}  // namespace vokt

#endif
