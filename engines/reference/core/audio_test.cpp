/*
 * Feeds loadWave with sines of known pitch and level, written through libsndfile, and measures
 * duration, pitch and peak of the result. Bad input goes through kindOf, which turns the thrown
 * OperationError into a kind and a text to compare. The files a test writes go into a
 * ScratchFolder of its own.
 */
#include <vokt/reference/audio.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <vokt/reference/operation_error.h>
#include <vokt/test/scratch_folder.h>

namespace vokt::reference {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes `frames` frames of `channels` channels to `path`; channel c holds a
// sine of `hertz` scaled by `gains[c]`.
std::string writeWave(const std::string& path, int format, int rate, int channels, double seconds, double hertz,
                      const std::vector<double>& gains) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    // Zero seconds give zero frames, which is how the test of empty audio gets a valid file
    // without samples.
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> data(frames * static_cast<std::size_t>(channels));
    // `gains` must hold an entry for every channel, as it is indexed unchecked. All channels carry
    // the same phase, so their average is a sine scaled by the mean gain.
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[f * channels + c] = static_cast<float>(gains[c] * std::sin(2 * kPi * hertz * f / rate));
    sf_writef_float(file, data.data(), static_cast<sf_count_t>(frames));
    // Closing completes the header and flushes the data, so it has to happen before loadWave opens
    // the path.
    sf_close(file);
    return path;
}

// Upward zero crossings per second: the frequency of a clean sine.
double frequency(const Audio& audio) {
    int crossings = 0;
    for (std::size_t i = 1; i < audio.samples.size(); ++i)
        if (audio.samples[i - 1] < 0 && audio.samples[i] >= 0) ++crossings;
    // A sine crosses upwards once per period: 440 Hz over 1.5 s gives about 660 crossings, and 660
    // / 1.5 is 440.
    return crossings / audio.seconds();
}

double peak(const Audio& audio) {
    int best = 0;
    for (const auto s : audio.samples) best = std::max(best, std::abs(static_cast<int>(s)));
    // Divides by the full scale that toRecognizerAudio multiplies by, so the result compares
    // directly with a gain.
    return best / 32767.0;
}

struct WaveCase {
    const char* name;
    int format;
    int rate;
    int channels;
    std::vector<double> gains;
    // The mean of the gains, limited to 1.0: 0.8 and 0.2 give 0.5, and a single 3.0 gives 1.0.
    double expectedPeak;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.name; }

class ReferenceLoadWaveTest : public testing::TestWithParam<WaveCase> {};

// Whatever the rate, channel count and sample format, the recogniser gets
// 16 kHz mono with the same pitch and duration.
TEST_P(ReferenceLoadWaveTest, ConvertsTo16kHzMono) {
    const WaveCase& c = GetParam();
    const test::ScratchFolder scratch;
    const std::string path = writeWave(scratch / "speech.wav", c.format, c.rate, c.channels, 1.5, 440, c.gains);
    const Audio audio = loadWave(path);
    // The tolerances leave room for resampling and coarse samples: one 8-bit step is about 0.008
    // of full scale, within the 0.02 allowed for the peak. Clipping flattens a sine's tops but
    // keeps its zero crossings, so the pitch check holds for that case too.
    EXPECT_NEAR(audio.seconds(), 1.5, 0.01);
    EXPECT_NEAR(frequency(audio), 440, 5);
    EXPECT_NEAR(peak(audio), c.expectedPeak, 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    ReferenceAudio, ReferenceLoadWaveTest,
    testing::Values(WaveCase{"Pcm16Mono22050", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, {0.5}, 0.5},
                    WaveCase{"Pcm16Mono16000", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, {0.5}, 0.5},
                    WaveCase{"Pcm24Stereo48000Averaged", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, {0.8, 0.2}, 0.5},
                    WaveCase{"FloatStereo44100Averaged", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, {0.6, 0.0}, 0.3},
                    WaveCase{"Pcm8Mono8000", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, {0.5}, 0.5},
                    WaveCase{"FloatPastFullScaleClips", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 1, {3.0}, 1.0},
                    WaveCase{"SixChannels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 6, {0.6, 0.6, 0.6, 0, 0, 0}, 0.3}),
    [](const testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.name); });

TEST(ReferenceAudio, NotANumberSamplesBecomeSilence) {
    // Passing kSampleRate bypasses the resampler, so the values reach the conversion as given.
    // Minus infinity becomes 0 and not -32767, because the test for finite values comes before the
    // clamp.
    const Audio audio = toRecognizerAudio({std::numeric_limits<float>::quiet_NaN(), 0.5f, -INFINITY}, kSampleRate);
    EXPECT_EQ(audio.samples, (std::vector<std::int16_t>{0, 16384, 0}));
}

// Adds a failure when the file loads, then returns a kind that no test here expects, so the
// caller's comparison fails as well. `what` is written only when an OperationError was caught.
ErrorKind kindOf(const std::string& path, std::string* what = nullptr) {
    try {
        loadWave(path);
    } catch (const OperationError& error) {
        if (what) *what = error.what();
        return error.kind();
    }
    ADD_FAILURE() << path << " loaded";
    return ErrorKind::DecoderFailed;
}

TEST(ReferenceAudioErrors, EachBadFileIsNamedWithItsKind) {
    std::string what;
    EXPECT_EQ(kindOf("/nonexistent/speech.wav", &what), ErrorKind::FileNotFound);
    EXPECT_NE(what.find("wave file \"/nonexistent/speech.wav\" does not exist"), std::string::npos) << what;
    EXPECT_EQ(kindOf("", &what), ErrorKind::FileNotFound);
    EXPECT_EQ(kindOf("/tmp", &what), ErrorKind::AccessDenied);

    const test::ScratchFolder scratch;
    const std::string text = scratch / "not_a_wave.wav";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // kindOf reads it.
    std::ofstream(text) << "this is a text file, not audio\n";
    EXPECT_EQ(kindOf(text, &what), ErrorKind::NotAWave);
    EXPECT_NE(what.find("is not a wave file"), std::string::npos) << what;

    const std::string empty =
        writeWave(scratch / "empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 0, 440, {0.5});
    EXPECT_EQ(kindOf(empty, &what), ErrorKind::EmptyAudio);
    EXPECT_NE(what.find("holds no audio"), std::string::npos) << what;

    // 0.05 s at 16000 Hz are 800 samples: not empty, so it is the minimum duration that refuses
    // them.
    const std::string tiny =
        writeWave(scratch / "tiny.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 0.05, 440, {0.5});
    EXPECT_EQ(kindOf(tiny, &what), ErrorKind::EmptyAudio);
    EXPECT_NE(what.find("too short"), std::string::npos) << what;
}

TEST(ReferenceAudioErrors, MoreThanTenMinutesIsRefusedBeforeDecoding) {
    // 8 kHz 8-bit keeps the file small: 601 s is 4.8 MB.
    const test::ScratchFolder scratch;
    // 601 s at 8000 Hz are 4,808,000 frames against 4,800,000 for ten minutes, so the header's
    // count is enough for loadWave to throw before its read loop.
    const std::string path =
        writeWave(scratch / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, 601, 440, {0.1});
    EXPECT_EQ(kindOf(path), ErrorKind::AudioTooLong);
}

}  // namespace
}  // namespace vokt::reference
