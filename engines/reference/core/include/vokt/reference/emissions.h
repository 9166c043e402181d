// What an acoustic model makes of a recording: for each of its frames, the
// log-probability of each of its labels. The CTC scorer reads this and
// nothing of the network, so that any model that emits labels frame by
// frame can be scored the same way.
#ifndef VOKT_REFERENCE_EMISSIONS_H
#define VOKT_REFERENCE_EMISSIONS_H

#include <cstddef>
#include <vector>

namespace vokt::reference {

struct Emissions {
    int frames = 0;
    int labels = 0;
    double frameSeconds = 0;      // the hop between frames (0.02 for wav2vec2)
    std::vector<float> logProbs;  // frames × labels, row by row; each row's exponentials sum to 1

    const float* row(int frame) const {
        return logProbs.data() + static_cast<std::size_t>(frame) * static_cast<std::size_t>(labels);
    }
    float at(int frame, int label) const { return row(frame)[label]; }
};

}  // namespace vokt::reference

#endif
