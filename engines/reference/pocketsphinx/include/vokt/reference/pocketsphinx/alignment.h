// What a search lays on an utterance's frames: spans of frames, and the
// segments (words, phones, silences) that a decoding holds, with their
// acoustic scores. The score reads these and nothing of the decoder.
#ifndef VOKT_REFERENCE_POCKETSPHINX_ALIGNMENT_H
#define VOKT_REFERENCE_POCKETSPHINX_ALIGNMENT_H

#include <string>
#include <vector>

namespace vokt::reference::pocketsphinx {

// The model's phones of one pronunciation, in order ("R", "IY", "D").
using Pronunciation = std::vector<std::string>;

// The features' frames: frame f covers the audio from f / 100 s on.
inline constexpr int kFramesPerSecond = 100;

// A part of an utterance's frames (10 ms each).
struct FrameSpan {
    int first;
    int count;
};

struct Segment {
    std::string word;  // a dictionary word without its alternate marker, "<sil>", or a phone
    int firstFrame;
    int lastFrame;
    double acoustic;     // log-likelihood relative to the frames' best senones, in nats
    int wordIndex = -1;  // in a phone alignment, the sentence word that the phone belongs to
    int frames() const { return lastFrame - firstFrame + 1; }
};

}  // namespace vokt::reference::pocketsphinx

#endif
