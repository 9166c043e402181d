// How a long clip is cut into overlapping windows for the transformer, whose
// attention costs the square of its length, and stitched back into one
// sequence of frames. Frame-exact: a window starts on a frame's first sample,
// so its frame i is the clip's frame start + i, and each seam lies in the
// middle of an overlap, where both windows have half the overlap of context.
#ifndef VOKT_REFERENCE_WAV2VEC2_WINDOW_PLAN_H
#define VOKT_REFERENCE_WAV2VEC2_WINDOW_PLAN_H

#include <vector>

namespace vokt::reference::wav2vec2 {

struct WindowSpan {
    long long firstFrame = 0;  // the clip's frame that is the window's frame 0
    long long frames = 0;      // how many frames the window computes
    long long keepBegin = 0;   // the clip's frames [keepBegin, keepEnd) are taken from it
    long long keepEnd = 0;
    long long sampleBegin = 0;  // the clip's samples [sampleBegin, sampleEnd) that it is fed
    long long sampleEnd = 0;
};

// For a clip of `samples` samples that gives `totalFrames` frames, one frame
// every `hop` samples, each seeing `field` samples: windows of at most
// `windowFrames` frames, overlapping by at least `overlapFrames` - 1 (equal
// lengths, evenly spread, the last ending with the clip). A clip of at most
// `windowFrames` frames is one window fed every sample. The kept ranges
// cover [0, totalFrames) once, in order. Needs windowFrames > overlapFrames
// ≥ 0 and totalFrames ≥ 1.
std::vector<WindowSpan> planWindows(long long samples, long long totalFrames, int hop, int field, int windowFrames,
                                    int overlapFrames);

}  // namespace vokt::reference::wav2vec2

#endif
