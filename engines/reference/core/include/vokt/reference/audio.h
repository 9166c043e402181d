// Audio as the recogniser takes it: 16 kHz, mono, 16-bit. Wave files of any
// rate and channel count are brought to that form here, once per call.
#ifndef VOKT_REFERENCE_AUDIO_H
#define VOKT_REFERENCE_AUDIO_H

#include <cstdint>
#include <string>
#include <vector>

namespace vokt::reference {

inline constexpr int kSampleRate = 16000;
// The longest audio one call takes, the same as the longest recording.
inline constexpr double kMaxAudioSeconds = 600.0;
// Below this there are too few frames for any word to be decoded.
inline constexpr double kMinAudioSeconds = 0.1;

struct Audio {
    std::vector<std::int16_t> samples;  // kSampleRate, mono
    double seconds() const { return static_cast<double>(samples.size()) / kSampleRate; }
};

// Reads any file libsndfile decodes (PCM or float WAV, also AIFF, FLAC...),
// downmixes and resamples it. Throws OperationError: FileNotFound, AccessDenied,
// NotAWave, EmptyAudio, AudioTooLong.
Audio loadWave(const std::string& path);

// The steps of loadWave, for audio already in memory: `interleaved` holds
// frames of `channels` samples at `rate` Hz, nominally within [-1, 1].
std::vector<float> downmix(const std::vector<float>& interleaved, int channels);
Audio toRecognizerAudio(const std::vector<float>& mono, int rate);

// Throws EmptyAudio when `audio` is too short to decode; `source` names it.
void requireEnoughAudio(const Audio& audio, const std::string& source);

}  // namespace vokt::reference

#endif
