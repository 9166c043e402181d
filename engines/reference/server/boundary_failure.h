// Failures as the caller receives them: an HRESULT for programs, and error
// information whose description tells the operator what to do.
#ifndef VOKT_REFERENCE_BOUNDARY_FAILURE_H
#define VOKT_REFERENCE_BOUNDARY_FAILURE_H

#include <string>

#include <vokt/platform.h>
#include <vokt/server.h>
#include <vokt/speech_engine.h>

#include <vokt/reference/operation_error.h>

namespace vokt::reference {

// Win32 codes that the runtime's header leaves out.
inline constexpr DWORD kErrorBadFormat = 11;
inline constexpr DWORD kErrorInvalidData = 13;
inline constexpr DWORD kErrorReadFault = 30;
inline constexpr DWORD kErrorBusy = 170;
inline constexpr DWORD kErrorFileTooLarge = 223;
inline constexpr DWORD kErrorDeviceNotConnected = 1167;

HRESULT hresultFor(ErrorKind kind);

// Sets the thread's error information (source "VOKT_COM.VOKT", the
// interface `iid` that the failing call came through, `description` in
// UTF-8) and answers `hr`.
HRESULT fail(HRESULT hr, const std::string& description, REFIID iid = vokt::kSpeechEngineIid);

// The engine's own mapping of the exception being handled (call it only
// inside a catch block), each with its description: OperationError by its kind,
// std::bad_alloc as E_OUTOFMEMORY, anything else as E_UNEXPECTED.
HRESULT failWithCaughtException(REFIID iid = vokt::kSpeechEngineIid);

// Runs `operation` of interface `iid` at the boundary, answering S_OK, or
// the failure of whatever it throws by failWithCaughtException. Nothing
// escapes; should reporting fail too (no memory for the description), the
// boundary answers E_OUTOFMEMORY.
template <typename Operation>
HRESULT guarded(Operation&& operation, REFIID iid = vokt::kSpeechEngineIid) noexcept {
    return vokt::callAtBoundary(
        [&] {
            // A success leaves no stale error behind for the caller to find.
            SetErrorInfo(0, nullptr);
            operation();
        },
        [&] { return failWithCaughtException(iid); });
}

}  // namespace vokt::reference

#endif
