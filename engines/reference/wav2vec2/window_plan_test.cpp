// The windows of a long clip: frame-exact, covering every frame once, each
// seam in the middle of an overlap of at least the overlap asked for.
#include "window_plan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using vokt::reference::wav2vec2::planWindows;
using vokt::reference::wav2vec2::WindowSpan;

// wav2vec2's frames: one every 320 samples, each seeing 400.
constexpr int kHop = 320;
constexpr int kField = 400;

long long framesFor(long long samples) { return samples < kField ? 0 : (samples - kField) / kHop + 1; }

TEST(WindowPlan, AClipOfOneWindowIsFedWhole) {
    const auto plan = planWindows(80000, framesFor(80000), kHop, kField, 1250, 200);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].firstFrame, 0);
    EXPECT_EQ(plan[0].frames, 249);
    EXPECT_EQ(plan[0].keepBegin, 0);
    EXPECT_EQ(plan[0].keepEnd, 249);
    EXPECT_EQ(plan[0].sampleBegin, 0);
    EXPECT_EQ(plan[0].sampleEnd, 80000);
}

TEST(WindowPlan, SeventySecondsAreFourWindows) {
    const long long samples = 70 * 16000;
    const auto plan = planWindows(samples, framesFor(samples), kHop, kField, 1250, 200);
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[0].frames, 1025);  // ceil((3499 + 3 * 200) / 4)
    EXPECT_EQ(plan.back().keepEnd, 3499);
    EXPECT_EQ(plan.back().sampleEnd, samples);
}

// Every clip length from one frame to a few windows, with several windows
// and overlaps.
TEST(WindowPlan, CoversEveryFrameOnceAndFrameExact) {
    for (const auto& [window, overlap] :
         std::vector<std::pair<int, int>>{{1250, 200}, {10, 0}, {10, 9}, {7, 3}, {2, 1}}) {
        for (long long samples = kField; samples < kField + kHop * (5LL * window + 3); samples += 97) {
            const long long frames = framesFor(samples);
            const auto plan = planWindows(samples, frames, kHop, kField, window, overlap);
            ASSERT_FALSE(plan.empty());
            long long next = 0;
            for (std::size_t k = 0; k < plan.size(); ++k) {
                const WindowSpan& s = plan[k];
                SCOPED_TRACE("samples " + std::to_string(samples) + ", window " + std::to_string(window) + "/" +
                             std::to_string(overlap) + ", span " + std::to_string(k));
                EXPECT_LE(s.frames, window);
                EXPECT_GE(s.frames, 1);
                // Frame-exact: the window's samples give exactly its frames,
                // starting at its first frame's first sample.
                EXPECT_EQ(s.sampleBegin, s.firstFrame * kHop);
                EXPECT_LE(s.sampleEnd, samples);
                EXPECT_EQ(framesFor(s.sampleEnd - s.sampleBegin), s.frames);
                // The kept frames follow on, inside the window.
                EXPECT_EQ(s.keepBegin, next);
                EXPECT_GT(s.keepEnd, s.keepBegin);
                EXPECT_GE(s.keepBegin, s.firstFrame);
                EXPECT_LE(s.keepEnd, s.firstFrame + s.frames);
                next = s.keepEnd;
                if (k + 1 < plan.size()) {
                    const WindowSpan& t = plan[k + 1];
                    const long long shared = s.firstFrame + s.frames - t.firstFrame;
                    EXPECT_GE(shared, overlap);
                    EXPECT_EQ(t.frames, s.frames);  // equally long
                    // The seam is in the middle of the overlap.
                    EXPECT_LE(std::llabs((s.keepEnd - t.firstFrame) - (s.firstFrame + s.frames - s.keepEnd)), 1);
                }
            }
            EXPECT_EQ(next, frames);
            EXPECT_EQ(plan.back().sampleEnd, samples);
            EXPECT_EQ(plan.back().firstFrame + plan.back().frames, frames);
            if (frames <= window) {
                EXPECT_EQ(plan.size(), 1u);
            }
        }
    }
}

TEST(WindowPlan, RefusesWhatCannotBePlanned) {
    EXPECT_THROW(planWindows(1000, 2, kHop, kField, 10, 10), std::invalid_argument);
    EXPECT_THROW(planWindows(1000, 2, kHop, kField, 0, 0), std::invalid_argument);
    EXPECT_THROW(planWindows(1000, 2, kHop, kField, 10, -1), std::invalid_argument);
    EXPECT_THROW(planWindows(100, 0, kHop, kField, 10, 2), std::invalid_argument);
}

}  // namespace
