/*
 * Turns a failed operation into what a COM caller can read: an HRESULT, and error information left
 * on the thread. failWithCaughtException rethrows the exception in flight, sorts it by type and
 * passes a code and a text to fail; for an OperationError, hresultFor chooses the code from its
 * kind. The guarded template in the header reaches this code as its failure path.
 */
#include "boundary_failure.h"

#include <exception>
#include <new>

#include <vokt/error_info.h>
#include <vokt/speech_engine.h>
#include <vokt/utf8.h>

namespace vokt::reference {

// Several kinds share one code, so a caller may need the description to tell them apart: NotAWave
// and NotUtf8Text both become Win32 error 11, that is 0x8007000B.
HRESULT hresultFor(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::FileNotFound:
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case ErrorKind::AccessDenied:
            return E_ACCESSDENIED;
        case ErrorKind::NotAWave:
        case ErrorKind::NotUtf8Text:
            return HRESULT_FROM_WIN32(kErrorBadFormat);
        case ErrorKind::EmptyAudio:
        case ErrorKind::NoSpeech:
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
    // Reached only by a value that matches no case above.
    return E_FAIL;
}

HRESULT fail(HRESULT hr, const std::string& description, REFIID iid) {
    vokt::setErrorInfo(utf8::toUtf16(description), utf8::toUtf16(vokt::kEngineProgId), &iid);
    return hr;
}

HRESULT failWithCaughtException(REFIID iid) {
    // Handlers are tried from top to bottom, so std::bad_alloc has to stand before std::exception,
    // its base, or it would be reported as E_UNEXPECTED.
    try {
        // A bare throw with no exception being handled ends the process through std::terminate.
        throw;
    } catch (const OperationError& error) {
        return fail(hresultFor(error.kind()), error.what(), iid);
    } catch (const std::bad_alloc&) {
        return fail(E_OUTOFMEMORY, "the engine ran out of memory; close other programs or use shorter audio", iid);
    } catch (const std::exception& error) {
        return fail(E_UNEXPECTED, std::string("internal error in the reference engine: ") + error.what(), iid);
    } catch (...) {
        return fail(E_UNEXPECTED, "internal error in the reference engine", iid);
    }
}

}  // namespace vokt::reference
