/*
 * Turns a wave file into the 16-bit mono samples at kSampleRate that the recogniser takes, or
 * throws an OperationError whose kind and text say what is wrong with the file. loadWave checks
 * the header before it decodes, then reads float frames in blocks and passes them through downmix,
 * toRecognizerAudio and requireEnoughAudio in that order. The length limit is applied twice: to
 * the header's frame count, and again to the frames really read. Each large buffer is given up
 * once the next stage has its result, which keeps the peak memory of a long recording down.
 */
#include <vokt/reference/audio.h>

#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <utility>

#include <vokt/reference/input_file.h>
#include <vokt/reference/operation_error.h>
#include <vokt/wave/wave_length.h>

namespace vokt::reference {
namespace {

// unique_ptr skips its deleter for a null pointer, so a failed open never reaches sf_close.
struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

struct ResamplerDeleter {
    void operator()(SRC_STATE* state) const noexcept { src_delete(state); }
};
using Resampler = std::unique_ptr<SRC_STATE, ResamplerDeleter>;

// Two decimals, for error messages only; snprintf cuts a text that would not fit instead of
// running past the buffer.
std::string formatSeconds(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", seconds);
    return buffer;
}

// Hands over the whole signal at once and calls src_process until nothing more comes out. `rate`
// must be above 0, as it is the divisor of the ratio; loadWave has checked that by then.
std::vector<float> resample(const std::vector<float>& mono, int rate) {
    const double ratio = static_cast<double>(kSampleRate) / rate;
    int error = 0;
    Resampler state(src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error));
    if (!state)
        throw OperationError(ErrorKind::DecoderFailed,
                             std::string("cannot resample the audio: ") + src_strerror(error));
    // The expected length plus 64 frames of slack: one second at 8000 Hz, with a kSampleRate of
    // 16000, gets 16000 + 64. It is an estimate, and the loop grows the buffer when it falls
    // short.
    std::vector<float> out(static_cast<std::size_t>(std::ceil(mono.size() * ratio)) + 64);
    SRC_DATA data{};
    data.data_in = mono.data();
    data.input_frames = static_cast<long>(mono.size());
    data.src_ratio = ratio;
    // Says that no input follows, so the converter also gives out the tail that its filter holds
    // back; without this the end of the audio would be lost.
    data.end_of_input = 1;
    std::size_t produced = 0;
    for (;;) {
        // Computed afresh on each pass, because the resize below may move the buffer.
        data.data_out = out.data() + produced;
        data.output_frames = static_cast<long>(out.size() - produced);
        error = src_process(state.get(), &data);
        if (error)
            throw OperationError(ErrorKind::DecoderFailed,
                                 std::string("cannot resample the audio: ") + src_strerror(error));
        produced += static_cast<std::size_t>(data.output_frames_gen);
        data.data_in += data.input_frames_used;
        data.input_frames -= data.input_frames_used;
        // Used-up input alone does not end the loop, since the filter may still hold output; a
        // call must also have produced nothing.
        if (data.output_frames_gen == 0 && data.input_frames == 0) break;
        // With a full buffer the next call would have no room and produce nothing, which the test
        // above would take for the end of the audio.
        if (produced == out.size()) out.resize(out.size() * 2);
    }
    out.resize(produced);
    return out;
}

// libsndfile reads a WAV file whose header claims more samples than its
// bytes hold as far as the bytes go, so a file cut short in copying would be
// scored as if its first part were the whole recording.
void requireWholeWave(const std::string& path, int descriptor) {
    struct stat status {};
    // This check refuses a file only when it can show that samples are missing. A size that cannot
    // be read, a failed open or a length that readWaveLength cannot tell lets the file pass.
    if (::fstat(descriptor, &status) != 0) return;
    // A stream of its own, so that reading the header does not move the position of the descriptor
    // that libsndfile reads from.
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    const auto length = wave::readWaveLength(in, static_cast<std::uint64_t>(status.st_size));
    if (length && length->cutShort())
        throw OperationError(ErrorKind::NotAWave, "the wave file " + quoted(path) + " holds fewer samples than its " +
                                                      "header says (" + std::to_string(length->heldFrames) + " of " +
                                                      std::to_string(length->declaredFrames) +
                                                      "); it was cut short: copy or record it again");
}

}  // namespace

std::vector<float> downmix(const std::vector<float>& interleaved, int channels) {
    if (channels <= 1) return interleaved;
    // The integer division drops samples that do not fill a last frame. Each frame becomes the
    // average of its channels, so 0.6 beside a silent channel comes out as 0.3.
    std::vector<float> mono(interleaved.size() / static_cast<std::size_t>(channels));
    for (std::size_t frame = 0; frame < mono.size(); ++frame) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) sum += interleaved[frame * static_cast<std::size_t>(channels) + c];
        mono[frame] = static_cast<float>(sum / channels);
    }
    return mono;
}

Audio toRecognizerAudio(const std::vector<float>& mono, int rate) {
    Audio audio;
    // Audio at the recogniser's rate is converted as it is, not copied
    // first: ten minutes of it are 38 MB.
    auto convert = [&audio](const std::vector<float>& samples) {
        audio.samples.resize(samples.size());
        std::transform(samples.begin(), samples.end(), audio.samples.begin(), [](float x) {
            // Float files may hold values past full scale, or even NaN.
            if (!std::isfinite(x)) return std::int16_t{0};
            // Clamping before scaling keeps the result within -32767 to 32767, so the cast cannot
            // overflow. 0.5 gives 16383.5, which lround takes to 16384.
            const float scaled = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
            return static_cast<std::int16_t>(std::lround(scaled));
        });
    };
    if (rate == kSampleRate)
        convert(mono);
    else
        convert(resample(mono, rate));
    // The temporary vector lives until convert returns, so the reference that convert takes stays
    // valid.
    return audio;
}

// `source` opens the message, so it is passed as a phrase such as "the wave file ...". Empty audio
// is tested first to get its own wording; both failures have the same kind.
void requireEnoughAudio(const Audio& audio, const std::string& source) {
    if (audio.samples.empty())
        throw OperationError(ErrorKind::EmptyAudio, source + " holds no audio; record the sentence again");
    if (audio.seconds() < kMinAudioSeconds)
        throw OperationError(ErrorKind::EmptyAudio, source + " holds only " + formatSeconds(audio.seconds()) +
                                                        " s of audio, too short for a word; record at least " +
                                                        formatSeconds(kMinAudioSeconds) + " s");
}

Audio loadWave(const std::string& path) {
    InputFile file(path, "wave file");
    SF_INFO info{};
    // SF_FALSE keeps sf_close from closing the descriptor, which stays with `file`. `sound` is
    // declared after `file` and is therefore destroyed before it.
    SndfileHandle sound(sf_open_fd(file.descriptor(), SFM_READ, &info, SF_FALSE));
    if (!sound)
        throw OperationError(ErrorKind::NotAWave, "the file " + quoted(path) + " is not a wave file (" +
                                                      sf_strerror(nullptr) + "); give a PCM or float WAV file");
    if (info.channels < 1 || info.samplerate <= 0)
        throw OperationError(ErrorKind::NotAWave,
                             "the wave file " + quoted(path) + " declares no channels or no sample rate");
    // libsamplerate converts within a ratio of 256 either way.
    if (info.samplerate < kSampleRate / 256 || info.samplerate > kSampleRate * 256)
        throw OperationError(ErrorKind::NotAWave, "the wave file " + quoted(path) + " has a sample rate of " +
                                                      std::to_string(info.samplerate) +
                                                      " Hz, which cannot be converted");
    // The mask leaves the container type without the sample encoding; files of another type skip
    // this check.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) requireWholeWave(path, file.descriptor());
    // Counted in frames at the file's own rate, so the number of channels does not matter: 600 s
    // at 8000 Hz are 4,800,000 frames.
    const double limitFrames = kMaxAudioSeconds * info.samplerate;
    if (static_cast<double>(info.frames) > limitFrames)
        throw OperationError(ErrorKind::AudioTooLong,
                             "the wave file " + quoted(path) + " holds " +
                                 formatSeconds(static_cast<double>(info.frames) / info.samplerate) +
                                 " s of audio; the engine takes at most " + formatSeconds(kMaxAudioSeconds) +
                                 " s per call");

    std::vector<float> interleaved;
    const std::size_t channels = static_cast<std::size_t>(info.channels);
    // The header's length, when it gives one, saves growing the buffer to
    // twice what the audio needs.
    if (info.frames > 0) interleaved.reserve(static_cast<std::size_t>(info.frames) * channels);
    // sf_readf_float counts in frames, not samples, so 4096 frames need room for 4096 samples of
    // every channel.
    std::vector<float> block(4096 * channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(sound.get(), block.data(), 4096);
        if (got <= 0) break;
        interleaved.insert(interleaved.end(), block.begin(), block.begin() + got * static_cast<sf_count_t>(channels));
        // Tested after each block, so a file that holds more than its header says is stopped at
        // most one block past the limit.
        if (static_cast<double>(interleaved.size() / channels) > limitFrames)
            throw OperationError(ErrorKind::AudioTooLong, "the wave file " + quoted(path) + " holds more than " +
                                                              formatSeconds(kMaxAudioSeconds) + " s of audio");
    }
    // Mono audio is taken as it was read, not copied.
    std::vector<float> mono = channels == 1 ? std::move(interleaved) : downmix(interleaved, info.channels);
    // Assigning an empty vector gives the memory back, which clear() would not; the multichannel
    // samples would otherwise stay allocated through the resampling.
    interleaved = std::vector<float>();
    Audio audio = toRecognizerAudio(mono, info.samplerate);
    mono = std::vector<float>();
    requireEnoughAudio(audio, "the wave file " + quoted(path));
    return audio;
}

}  // namespace vokt::reference
