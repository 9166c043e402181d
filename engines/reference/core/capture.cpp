/*
 * Records 16 kHz mono 16-bit audio from an ALSA capture device into memory and reports failures as
 * OperationError. A recording checks its length, takes the process-wide message lock, opens and
 * configures the device, then reads chunks until it has the number of samples asked for. The error
 * kind separates a missing device from a busy one and from other failures, and the text adds what
 * ALSA said while the lock was held.
 */
#include <vokt/reference/capture.h>

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

#include <vokt/reference/operation_error.h>

namespace vokt::reference {
namespace {

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const noexcept { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

// alsa-lib prints its errors to stderr unless a handler takes them. The
// handler is process-wide, so recordings take turns, and ALSA's last message
// is kept for the description.
std::mutex alsaMutex;
// A new message replaces the one before it; record() clears and reads this under alsaMutex.
std::string lastAlsaMessage;

void keepAlsaMessage(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/, const char* format,
                     ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters and the terminating null.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    lastAlsaMessage = buffer;
}

// Lives as long as one recording. lock_ is taken before the constructor's body runs, so the old
// message is cleared and the handler set under the lock.
class AlsaMessages {
public:
    AlsaMessages() : lock_(alsaMutex) {
        lastAlsaMessage.clear();
        snd_lib_error_set_handler(keepAlsaMessage);
    }
    // A null handler brings back alsa-lib's own. This body runs before lock_ is destroyed, so the
    // next recording cannot set its handler first and then lose it here.
    ~AlsaMessages() { snd_lib_error_set_handler(nullptr); }
    AlsaMessages(const AlsaMessages&) = delete;
    AlsaMessages& operator=(const AlsaMessages&) = delete;

    // ALSA's words for `error`, with its last message when there was one.
    static std::string explain(int error) {
        std::string text = snd_strerror(error);
        if (!lastAlsaMessage.empty()) text += " (" + lastAlsaMessage + ")";
        return text;
    }

private:
    std::lock_guard<std::mutex> lock_;
};

constexpr snd_pcm_uframes_t kChunkFrames = 1600;  // 100 ms
// Half a second of buffering, which is 8000 frames at 16 kHz or five full chunks.
constexpr unsigned kLatencyMicroseconds = 500000;

}  // namespace

void checkRecordTime(double seconds) {
    // NaN fails both comparisons, so only the isfinite test catches it.
    if (!std::isfinite(seconds) || seconds <= 0.0 || seconds > kMaxRecordSeconds) {
        char value[64];
        std::snprintf(value, sizeof value, "%g", seconds);
        throw OperationError(ErrorKind::InvalidRecordTime, std::string("the recording time ") + value +
                                                               " s is not a number of seconds above 0 and at most 600; "
                                                               "give a recording time such as 5");
    }
}

ErrorKind openErrorKind(int alsaError) {
    // ALSA returns negated errno values: -ENOENT becomes ENOENT here.
    switch (-alsaError) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return ErrorKind::CaptureDeviceMissing;
        case EBUSY:
        case EAGAIN:
            return ErrorKind::CaptureDeviceBusy;
        default:
            return ErrorKind::CaptureFailed;
    }
}

Audio record(const std::string& device, double seconds) {
    // Comes before the lock, so a bad time fails at once even while another recording runs.
    checkRecordTime(seconds);
    // Declared before the PCM handle and so destroyed after it: the device is closed with the
    // handler still in place and the lock still held.
    AlsaMessages messages;

    snd_pcm_t* raw = nullptr;
    const int opened = snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_CAPTURE, 0);
    if (opened < 0) {
        const ErrorKind kind = openErrorKind(opened);
        const std::string name = quoted(device);
        const std::string reason = AlsaMessages::explain(opened);
        if (kind == ErrorKind::CaptureDeviceMissing)
            throw OperationError(kind, "there is no capture device " + name + ": " + reason +
                                           "; connect a microphone or set VOKT_REFERENCE_CAPTURE_DEVICE to an ALSA "
                                           "capture device (see arecord -L)");
        if (kind == ErrorKind::CaptureDeviceBusy)
            throw OperationError(kind, "the capture device " + name + " is busy: " + reason +
                                           "; close the program that is recording, then try again");
        throw OperationError(kind, "the capture device " + name + " cannot be opened: " + reason);
    }
    PcmHandle pcm(raw);
    // The 1 after the sample rate lets alsa-lib resample when the hardware runs at another rate.
    const int configured = snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                              kSampleRate, 1, kLatencyMicroseconds);
    if (configured < 0)
        throw OperationError(ErrorKind::CaptureFailed,
                             "the capture device " + quoted(device) +
                                 " cannot record 16 kHz mono 16-bit audio: " + AlsaMessages::explain(configured));

    Audio audio;
    // Rounds to the nearest sample: 0.123456 s gives 1975.296 and so 1975 samples. A time of 1e-6
    // s gives 0, the loop never runs and the recording is empty.
    const auto wanted = static_cast<std::size_t>(std::llround(seconds * kSampleRate));
    audio.samples.assign(wanted, 0);
    std::size_t got = 0;
    // Counts over the whole recording and is never reset, whereas emptyReads counts consecutive
    // empty reads only.
    int recoveries = 0;
    int emptyReads = 0;
    while (got < wanted) {
        // The last request shrinks to what is left, so a read cannot run past the end of the
        // samples.
        const snd_pcm_uframes_t ask = std::min<snd_pcm_uframes_t>(kChunkFrames, wanted - got);
        // A device that has run dry may hand the buffer back untouched, so
        // it starts as silence (the whole recording was zeroed above).
        const snd_pcm_sframes_t n = snd_pcm_readi(pcm.get(), audio.samples.data() + got, ask);
        if (n > 0) {
            // A read may return fewer frames than asked; with one channel, a frame is one sample.
            got += static_cast<std::size_t>(n);
            emptyReads = 0;
            continue;
        }
        if (n == 0) {
            if (++emptyReads > 1000)
                throw OperationError(ErrorKind::CaptureFailed,
                                     "the capture device " + quoted(device) + " stopped delivering audio");
            continue;
        }
        if (n == -EAGAIN) continue;
        // Overruns and interruptions: recover and go on; the samples lost
        // stay silence at the end.
        if (++recoveries > 100 || snd_pcm_recover(pcm.get(), static_cast<int>(n), 1) < 0)
            throw OperationError(ErrorKind::CaptureFailed, "recording from " + quoted(device) + " failed: " +
                                                               AlsaMessages::explain(static_cast<int>(n)));
    }
    return audio;
}

}  // namespace vokt::reference
