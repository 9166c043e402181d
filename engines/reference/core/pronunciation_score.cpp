/*
 * Turns acoustic scores into a score from 0 to 100. frameScores spreads the phone loop's segments
 * over a per-frame array, wordRatio compares an aligned word with that array over the same frames,
 * and pronunciationScore averages the results over the words. Both inputs must count frames from
 * the same start, since frame numbers index the array directly.
 */
#include "pronunciation_score.h"

#include <algorithm>
#include <cmath>

namespace vokt::reference {
namespace {

bool isSilence(const Segment& segment) { return segment.word == "<sil>" || segment.word.empty(); }

}  // namespace

double Logistic::operator()(double ratio) const { return 100.0 / (1.0 + std::exp(-(ratio - midpoint) / spread)); }

std::vector<double> frameScores(const std::vector<Segment>& loop, int frames) {
    std::vector<double> scores(static_cast<std::size_t>(std::max(frames, 0)), 0.0);
    for (const Segment& segment : loop) {
        const int first = std::max(segment.firstFrame, 0);
        const int last = std::min(segment.lastFrame, frames - 1);
        if (last < first) continue;
        // Divided by the whole segment's length even when clipped: -1.0 over frames 8 to 20 gives
        // frames 8 and 9 of a ten-frame array -1/13 each.
        const double each = segment.acoustic / segment.frames();
        for (int f = first; f <= last; ++f) scores[static_cast<std::size_t>(f)] = each;
    }
    return scores;
}

double wordRatio(const Segment& word, const std::vector<double>& loopFrames) {
    double loop = 0;
    int counted = 0;
    for (int f = std::max(word.firstFrame, 0); f <= word.lastFrame && f < static_cast<int>(loopFrames.size()); ++f) {
        loop += loopFrames[static_cast<std::size_t>(f)];
        ++counted;
    }
    if (counted == 0) return word.acoustic / word.frames();
    // The word's score is scaled to the frames the loop covers. A word of 30 frames at -345
    // against a loop of -10 a frame gives (-345 + 300) / 30 = -1.5.
    return (word.acoustic * counted / word.frames() - loop) / counted;
}

double pronunciationScore(const std::vector<Segment>& alignment, const std::vector<double>& loopFrames,
                          ScoreScale scale) {
    double wordScores = 0;
    double ratios = 0;
    int words = 0;
    for (const Segment& segment : alignment) {
        if (isSilence(segment) || segment.frames() <= 0) continue;
        const double ratio = wordRatio(segment, loopFrames);
        wordScores += scale.word(ratio);
        ratios += ratio;
        ++words;
    }
    if (words == 0) return 0.0;
    // Half is the mean of the word scores, half the score of the mean ratio; each word weighs the
    // same whatever its length.
    return std::clamp(0.5 * wordScores / words + 0.5 * scale.sentence(ratios / words), 0.0, 100.0);
}

}  // namespace vokt::reference
