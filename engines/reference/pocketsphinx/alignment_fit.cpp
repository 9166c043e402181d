/*
 * Scores an alignment by its acoustic sum less a price for squeezed phones, and tells whether two
 * sentences differ in exactly one place.
 */
#include <vokt/reference/pocketsphinx/alignment_fit.h>

#include <algorithm>

namespace vokt::reference::pocketsphinx {

double alignmentFit(const std::vector<Segment>& alignment, const DurationPrice& price) {
    double fit = 0;
    for (const Segment& segment : alignment) {
        fit += segment.acoustic;
        // With shortestPhone 6 and 20 nats a frame, 4 frames cost 40 and 8 cost nothing.
        if (segment.wordIndex >= 0) fit -= price.natsPerFrame * std::max(0, price.shortestPhone - segment.frames());
    }
    return fit;
}

bool oneWordApart(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i] ? 1 : 0;
    return differ == 1;
}

}  // namespace vokt::reference::pocketsphinx
