// Where the audio holds speech, decided from the audio itself, frame by
// frame at 100 frames a second (the rate of PocketSphinx's features, so
// that its back end lines the two up frame for frame).
//
// A frame is loud when its energy stands well above the recording's own
// floor (its quietest stretch), so a quiet recording and one in steady
// noise are judged alike. Whether the recording holds speech at all is told
// from these energies (speech_presence.h); a back end may narrow the loud
// frames down further with what its model hears.
#ifndef VOKT_REFERENCE_SPEECH_ACTIVITY_H
#define VOKT_REFERENCE_SPEECH_ACTIVITY_H

#include <vector>

#include <vokt/reference/audio.h>

namespace vokt::reference {

inline constexpr int kFrameRate = 100;

// Each frame's energy in decibels, frame f covering the samples from f/100 s
// on for a 25.6 ms window, like the decoder's features.
std::vector<double> frameEnergies(const Audio& audio);

// The loud frames: energy above the floor (a low percentile of all frames)
// by a margin, and above digital silence.
std::vector<bool> loudFrames(const std::vector<double>& energies);

// How far the recording's loud frames stand above its floor, in decibels:
// the level that nine in ten of its frames stay below, less the level that
// one in ten stays below. A clean reading spans 30 dB and more; speech in
// noise of about its own level spans only the 10 to 15 dB by which the
// speech stands above the noise. 0 for no frames.
double dynamicRange(const std::vector<double>& energies);

}  // namespace vokt::reference

#endif
