// Whether a recording holds speech at all, so that a muted microphone or a
// file of silence fails as such instead of being scored as a poor reading
// (or answered with whichever candidate fits silence best).
//
// Speech is there when enough frames stand well above the recording's own
// floor (its quietest tenth) and above a level that no reading falls below:
// steady noise of any level stands above nothing, and dither or the hiss of
// a muted input stays below that level. Speech read 30 dB below full level,
// or in noise 10 dB below it, passes both by a wide margin.
#ifndef VOKT_REFERENCE_SPEECH_PRESENCE_H
#define VOKT_REFERENCE_SPEECH_PRESENCE_H

#include <string>
#include <vector>

#include <vokt/reference/audio.h>

namespace vokt::reference {

// From the frames' energies in decibels (frameEnergies).
bool holdsSpeech(const std::vector<double>& energies);

// Throws OperationError (NoSpeech) unless `audio` holds speech; the
// description names `source` ("the recording", say) and its peak level.
void requireSpeech(const Audio& audio, const std::string& source);

// The loudest sample as the description gives it: "-33.1 dBFS (sample
// value 734 of 32767)", or "0 (digital silence)".
std::string peakLevel(const Audio& audio);

}  // namespace vokt::reference

#endif
