#include <vokt/reference/speech_activity.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vokt::reference {
namespace {

// Tone bursts of `amplitude` over the given seconds, on a noise floor.
Audio bursts(double seconds, const std::vector<std::pair<double, double>>& loudSpans, double amplitude, double noise) {
    Audio audio;
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0.0, noise);
    const auto n = static_cast<std::size_t>(seconds * kSampleRate);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double value = noise > 0 ? gauss(random) : 0.0;
        for (const auto& [from, to] : loudSpans)
            if (t >= from && t < to) value += amplitude * std::sin(2 * M_PI * 220 * t);
        audio.samples.push_back(static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0)));
    }
    return audio;
}

int loudCount(const std::vector<bool>& loud, int from, int to) {
    int n = 0;
    for (int f = from; f < to; ++f) n += loud[static_cast<std::size_t>(f)] ? 1 : 0;
    return n;
}

// Quiet, loud and noisy recordings alike: the burst is loud, the rest not.
TEST(ReferenceSpeechActivity, LoudFramesStandAboveTheRecordingsOwnFloor) {
    struct Case {
        const char* what;
        double amplitude;
        double noise;
    };
    for (const Case& c : {Case{"clean", 8000, 0}, Case{"quiet", 250, 3}, Case{"15 dB above white noise", 6000, 700}}) {
        const auto loud = loudFrames(frameEnergies(bursts(3.0, {{1.0, 2.0}}, c.amplitude, c.noise)));
        ASSERT_EQ(loud.size(), 300u) << c.what;
        EXPECT_EQ(loudCount(loud, 0, 95), 0) << c.what;
        EXPECT_GE(loudCount(loud, 100, 198), 95) << c.what;
        EXPECT_EQ(loudCount(loud, 205, 300), 0) << c.what;
    }
    // Digital silence is never speech, nor is steady noise alone.
    EXPECT_EQ(loudCount(loudFrames(frameEnergies(bursts(1.0, {}, 0, 0))), 0, 100), 0);
    EXPECT_LE(loudCount(loudFrames(frameEnergies(bursts(2.0, {}, 0, 700))), 0, 200), 2);
}

// The range between the loud frames and the floor tells a clean recording
// from speech in noise, whatever its level.
TEST(ReferenceSpeechActivity, TheRangeOfACleanRecordingIsWideAndOfSpeechInNoiseNarrow) {
    struct Case {
        const char* what;
        double amplitude;
        double noise;
        double least;
        double most;
    };
    for (const Case& c : {Case{"clean", 8000, 0, 60, 100}, Case{"quiet", 250, 3, 30, 50},
                          Case{"15 dB above white noise", 6000, 700, 12, 19}, Case{"noise alone", 0, 700, 0, 2}}) {
        const double range = dynamicRange(frameEnergies(bursts(3.0, {{0.5, 2.0}}, c.amplitude, c.noise)));
        EXPECT_GE(range, c.least) << c.what;
        EXPECT_LE(range, c.most) << c.what;
    }
    EXPECT_EQ(dynamicRange({}), 0.0);
}

}  // namespace
}  // namespace vokt::reference
