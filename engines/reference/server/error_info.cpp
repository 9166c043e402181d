/*
 * Chooses an HRESULT for each kind of engine error and publishes a description for the calling
 * thread through COM's error object. The guarded template calls hresultFor and fail in turn from
 * its handlers, and catches what fail itself may throw.
 */
#include "error_info.h"

#include <vokt/speech_engine.h>

#include "com_ref.h"
#include "utf.h"

namespace vokt::reference {

// ModelMissing becomes 0x80070003, the Win32 path-not-found code, while a model that is present
// but unusable gives the general E_FAIL.
HRESULT hresultFor(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::FileNotFound:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ErrorKind::AccessDenied:
        return E_ACCESSDENIED;
    case ErrorKind::NotAWave:
        return HRESULT_FROM_WIN32(kErrorBadFormat);
    case ErrorKind::EmptyAudio:
        return HRESULT_FROM_WIN32(kErrorInvalidData);
    case ErrorKind::AudioTooLong:
        return HRESULT_FROM_WIN32(kErrorFileTooLarge);
    case ErrorKind::NoCandidates:
    case ErrorKind::EmptySentence:
    case ErrorKind::UnknownWord:
    case ErrorKind::InvalidRecordTime:
        return E_INVALIDARG;
    case ErrorKind::CaptureDeviceMissing:
        return HRESULT_FROM_WIN32(kErrorDeviceNotConnected);
    case ErrorKind::CaptureDeviceBusy:
        return HRESULT_FROM_WIN32(kErrorBusy);
    case ErrorKind::CaptureFailed:
        return HRESULT_FROM_WIN32(kErrorReadFault);
    case ErrorKind::ModelMissing:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case ErrorKind::ModelUnusable:
    case ErrorKind::DecoderFailed:
        return E_FAIL;
    }
    return E_FAIL;
}

HRESULT fail(HRESULT hr, const std::string& description) {
    ComRef<ICreateErrorInfo> create;
    // The description is an extra: when no error object can be made, the caller still gets the
    // original hr.
    if (FAILED(CreateErrorInfo(create.put())) || !create) return hr;
    // Both texts are named, non-const strings because SetSource and SetDescription take pointers
    // to mutable characters.
    std::u16string source = utf8ToUtf16(vokt::kEngineProgId);
    std::u16string text = utf8ToUtf16(description);
    create->SetGUID(vokt::kSpeechEngineIid);
    create->SetSource(source.data());
    create->SetDescription(text.data());
    ComRef<IErrorInfo> info;
    // The thread's slot takes its own reference, so the object outlives both local references.
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.putVoid())) && info) SetErrorInfo(0, info.get());
    return hr;
}

}  // namespace vokt::reference
