// What can go wrong in the reference engine, as the operator needs to hear it.
// The core throws these; the server layer turns each kind into an HRESULT and
// the description into the caller's error information.
#ifndef VOKT_REFERENCE_OPERATION_ERROR_H
#define VOKT_REFERENCE_OPERATION_ERROR_H

#include <stdexcept>
#include <string>

namespace vokt::reference {

enum class ErrorKind {
    FileNotFound,          // a wave file or candidate list that is not there
    AccessDenied,          // there, but not readable by us (or a folder)
    NotAWave,              // readable, but not audio that we can decode
    EmptyAudio,            // audio without samples, or too short to decode
    AudioTooLong,          // more audio than one call will take
    NoCandidates,          // the candidate list holds no sentence to choose
    NotUtf8Text,           // a text file in an encoding other than UTF-8
    NoSpeech,              // audio in which nothing stands out as speech
    EmptySentence,         // the sentence to assess holds no word
    UnknownWord,           // a word without a pronunciation
    InvalidRecordTime,     // not finite, or outside (0, 600] seconds
    CaptureDeviceMissing,  // no such capture device
    CaptureDeviceBusy,     // the device is held by another program
    CaptureFailed,         // the device opened but recording failed
    ModelMissing,          // an acoustic model or dictionary file is not there
    ModelUnusable,         // the files are there but the decoder rejects them
    DecoderFailed,         // the decoder failed on input it should take
};

class OperationError : public std::runtime_error {
public:
    OperationError(ErrorKind kind, const std::string& description) : std::runtime_error(description), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

// A path or word inside a description, quoted so that blanks stay visible.
std::string quoted(const std::string& text);

}  // namespace vokt::reference

#endif
