// Recording from an ALSA capture device: 16 kHz, mono, 16-bit, for a given
// number of seconds, with overruns recovered.
#ifndef VOKT_REFERENCE_CAPTURE_H
#define VOKT_REFERENCE_CAPTURE_H

#include <string>

#include <vokt/reference/audio.h>
#include <vokt/reference/operation_error.h>

namespace vokt::reference {

inline constexpr double kMaxRecordSeconds = 600.0;

// Throws OperationError (InvalidRecordTime) unless 0 < seconds <= 600.
void checkRecordTime(double seconds);

// The error kind for a failed snd_pcm_open: missing, busy, or otherwise.
ErrorKind openErrorKind(int alsaError);

// Records round(seconds * 16000) samples from `device`. Throws OperationError
// (InvalidRecordTime, CaptureDeviceMissing, CaptureDeviceBusy,
// CaptureFailed). ALSA's own messages are kept off stderr and end up in the
// description.
Audio record(const std::string& device, double seconds);

}  // namespace vokt::reference

#endif
