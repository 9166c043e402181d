// Where the audio holds speech, decided from the audio itself, frame by
// frame at the decoder's rate of 100 frames a second.
//
// A frame is loud when its energy stands well above the recording's own
// floor (its quietest stretch), so a quiet recording and one in steady
// noise are judged alike; the scorer then takes as speech only the loud
// frames that the free phone loop does not call silence. Long audio is cut
// at pauses, where no word is split, into pieces that are decoded one by
// one.
#ifndef VOKT_REFERENCE_SPEECH_ACTIVITY_H
#define VOKT_REFERENCE_SPEECH_ACTIVITY_H

#include <cstddef>
#include <vector>

#include "audio.h"

namespace vokt::reference {

inline constexpr int kFrameRate = 100;

// Each frame's energy in decibels, frame f covering the samples from f/100 s
// on for a 25.6 ms window, like the decoder's features.
std::vector<double> frameEnergies(const Audio& audio);

// The loud frames: energy above the floor (a low percentile of all frames)
// by a margin, and above digital silence.
std::vector<bool> loudFrames(const std::vector<double>& energies);

// Frame indices where pieces of at most about `maxFrames` frames begin: the
// first is 0, every other is in the middle of the longest pause near the
// limit (or the quietest frame when there is no pause). One piece for audio
// up to `maxFrames`.
std::vector<int> pieceStarts(const std::vector<double>& energies, const std::vector<bool>& loud, int maxFrames);

}  // namespace vokt::reference

#endif
