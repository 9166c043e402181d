/*
 * Checks the decision whether a recording holds speech, on synthetic tones and noise, and the
 * error raised when it does not. Generated samples go through frameEnergies to holdsSpeech, while
 * the error test hands hand-written samples to requireSpeech and reads the message.
 */
#include <vokt/reference/speech_presence.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <vokt/reference/operation_error.h>
#include <vokt/reference/speech_activity.h>

namespace vokt::reference {
namespace {

// Three seconds: a 220 Hz tone of `amplitude` over `spans` (in seconds), on
// white noise of `noise` (its standard deviation in sample values).
Audio recording(const std::vector<std::pair<double, double>>& spans, double amplitude, double noise) {
    Audio audio;
    // A fixed seed gives each case the same noise on every run, so a result near the threshold
    // cannot flip.
    std::mt19937 random(11);
    // The distribution needs a positive deviation; with zero noise the 1.0 only satisfies that and
    // nothing is drawn.
    std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
    for (int i = 0; i < 3 * kSampleRate; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double value = noise > 0 ? gauss(random) : 0.0;
        for (const auto& [from, to] : spans)
            if (t >= from && t < to) value += amplitude * std::sin(2 * M_PI * 220 * t);
        // Clamping comes first because noise of 8000 can pass the 16-bit range.
        audio.samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0))));
    }
    return audio;
}

struct PresenceCase {
    const char* name;
    std::vector<std::pair<double, double>> spans;
    double amplitude;
    double noise;
    bool speech;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const PresenceCase& c, std::ostream* os) { *os << c.name; }

class ReferenceSpeechPresence : public testing::TestWithParam<PresenceCase> {};

TEST_P(ReferenceSpeechPresence, TellsSpeechFromSilenceAndNoise) {
    const PresenceCase& c = GetParam();
    EXPECT_EQ(holdsSpeech(frameEnergies(recording(c.spans, c.amplitude, c.noise))), c.speech);
}

const std::vector<std::pair<double, double>> kWord = {{1.0, 1.4}};

// The speech level must exceed both the floor plus 9 dB and 30 dB. QuietWord has a mean square of
// 250 * 250 / 2, about 45 dB, over a floor near 10, so it passes; FaintToneOnSilence reaches only
// 23 dB. Windows overlap, so a 10 ms click touches about 3 frames and a 20 ms one about 4, short
// of the run of 6, while the 120 ms syllable fills more than the 10 needed.
INSTANTIATE_TEST_SUITE_P(
    Reference, ReferenceSpeechPresence,
    testing::Values(PresenceCase{"DigitalSilence", {}, 0, 0, false}, PresenceCase{"Dither", {}, 0, 1, false},
                    // The hiss of a muted input, -64 dBFS.
                    PresenceCase{"LowNoise", {}, 0, 20, false}, PresenceCase{"WhiteNoise", {}, 0, 700, false},
                    PresenceCase{"LoudWhiteNoise", {}, 0, 8000, false},
                    // A tone far above its floor but at -70 dBFS: no reading is that quiet.
                    PresenceCase{"FaintToneOnSilence", kWord, 20, 0, false},
                    // Clicks and knocks: loud, but too short for a vowel.
                    PresenceCase{"Clicks", {{0.5, 0.51}, {1.0, 1.01}, {1.5, 1.52}, {2.0, 2.02}}, 8000, 3, false},
                    PresenceCase{"Word", kWord, 8000, 0, true},
                    // 30 dB below that, on a little noise.
                    PresenceCase{"QuietWord", kWord, 250, 3, true},
                    PresenceCase{"WordInWhiteNoise", kWord, 4000, 700, true},
                    PresenceCase{"ShortSyllable", {{1.0, 1.12}}, 8000, 0, true}),
    [](const testing::TestParamInfo<PresenceCase>& info) { return std::string(info.param.name); });

// Without frames there is no floor to take, so the answer comes before any indexing.
TEST(ReferenceSpeechPresence, NoFramesHoldNoSpeech) { EXPECT_FALSE(holdsSpeech({})); }

TEST(ReferenceSpeechPresence, TheFailureNamesTheRecordingAndItsPeak) {
    struct Case {
        std::vector<std::int16_t> samples;
        const char* peak;
    };
    // 20 * log10(734 / 32767) is -33.0; the sample -32768 is reported as 32767, hence 0.0 dBFS.
    for (const Case& c : {Case{std::vector<std::int16_t>(16000, 0), "its peak level is 0 (digital silence),"},
                          Case{{0, 734, -100, 5}, "its peak level is -33.0 dBFS (sample value 734 of 32767),"},
                          Case{{0, -32768, 3}, "its peak level is 0.0 dBFS (sample value 32767 of 32767),"}}) {
        Audio audio;
        audio.samples = c.samples;
        // Padded with zeros, the few loud samples reach only the first frame, too short a run to
        // count as speech.
        audio.samples.resize(16000, 0);
        try {
            requireSpeech(audio, "the recording \"x.wav\"");
            ADD_FAILURE() << "no error for " << c.peak;
        } catch (const OperationError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::NoSpeech);
            const std::string what = error.what();
            // Searching backwards from position 0 matches only at the start of the message.
            EXPECT_EQ(what.rfind("no speech was found in the recording \"x.wav\": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.peak), std::string::npos) << what;
            EXPECT_NE(what.find("microphone"), std::string::npos) << what;
        }
    }
    EXPECT_NO_THROW(requireSpeech(recording(kWord, 8000, 0), "the recording"));
}

}  // namespace
}  // namespace vokt::reference
