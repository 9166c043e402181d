/*
 * Splits a clip's frames into equally long, overlapping windows and gives each frame to exactly
 * one of them. A first pass places the windows and their samples; a second sets the kept ranges,
 * since a seam depends on where the next window starts.
 */
#include "window_plan.h"

#include <algorithm>
#include <stdexcept>

namespace vokt::reference::wav2vec2 {

std::vector<WindowSpan> planWindows(long long samples, long long totalFrames, int hop, int field, int windowFrames,
                                    int overlapFrames) {
    if (windowFrames < 1 || overlapFrames < 0 || overlapFrames >= windowFrames || totalFrames < 1 || hop < 1) {
        throw std::invalid_argument("planWindows: needs windowFrames > overlapFrames >= 0 and a frame");
    }
    if (totalFrames <= windowFrames) return {WindowSpan{0, totalFrames, 0, totalFrames, 0, samples}};

    const long long total = totalFrames;
    const long long step = windowFrames - overlapFrames;
    // The fewest windows of windowFrames that overlap by overlapFrames, then
    // each as short as that count allows, so that none is wasted.
    const long long count = (total - overlapFrames + step - 1) / step;
    const long long length = (total + (count - 1) * overlapFrames + count - 1) / count;
    std::vector<WindowSpan> plan;
    for (long long k = 0; k < count; ++k) {
        WindowSpan span;
        // More frames than windowFrames means count is at least 2, so the divisor is not zero.
        span.firstFrame = k * (total - length) / (count - 1);
        span.frames = length;
        span.sampleBegin = span.firstFrame * hop;
        // The last window also takes the samples left over after the final frame.
        span.sampleEnd = k + 1 == count ? samples : (span.firstFrame + length - 1) * hop + field;
        plan.push_back(span);
    }
    for (std::size_t k = 0; k < plan.size(); ++k) {
        // Runs in ascending order, because each range begins where the previous one ended.
        plan[k].keepBegin = k == 0 ? 0 : plan[k - 1].keepEnd;
        plan[k].keepEnd =
            k + 1 == plan.size() ? total : (plan[k + 1].firstFrame + plan[k].firstFrame + plan[k].frames) / 2;
    }
    return plan;
}

}  // namespace vokt::reference::wav2vec2
