#include <vokt/reference/speech_presence.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <vokt/reference/operation_error.h>
#include <vokt/reference/speech_activity.h>

namespace vokt::reference {
namespace {

// The floor: the level that this share of the frames stays below.
constexpr double kFloorShare = 0.1;
// Speech stands at least this far above the floor in its louder frames;
// white or pink noise alone varies by 2 to 4 dB from frame to frame.
constexpr double kAboveFloorDb = 9.0;
// And above this level (in the frames' decibels, 16-bit full scale being
// about 90): -60 dBFS, 30 dB below the loudest frames of a reading made 30
// dB quieter than full level, and 30 dB above dither.
constexpr double kLeastSpeechDb = 30.0;
// Such frames count in runs of this many at least (60 ms, a short vowel),
// so that clicks and knocks do not; and they take 100 ms at least, less
// than any word.
constexpr int kLeastRun = 6;
constexpr int kLeastFrames = 10;

}  // namespace

bool holdsSpeech(const std::vector<double>& energies) {
    if (energies.empty()) return false;
    std::vector<double> sorted = energies;
    const auto k = static_cast<std::ptrdiff_t>(kFloorShare * static_cast<double>(sorted.size() - 1));
    std::nth_element(sorted.begin(), sorted.begin() + k, sorted.end());
    const double threshold = std::max(sorted[static_cast<std::size_t>(k)] + kAboveFloorDb, kLeastSpeechDb);
    int frames = 0;
    int run = 0;
    for (const double energy : energies) {
        if (energy > threshold) {
            ++run;
            if (run == kLeastRun) frames += kLeastRun;
            if (run > kLeastRun) ++frames;
            if (frames >= kLeastFrames) return true;
        } else {
            run = 0;
        }
    }
    return false;
}

std::string peakLevel(const Audio& audio) {
    int peak = 0;
    for (const std::int16_t sample : audio.samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
    // -32768 is full scale as much as 32767 is.
    peak = std::min(peak, 32767);
    if (peak == 0) return "0 (digital silence)";
    char text[80];
    std::snprintf(text, sizeof text, "%.1f dBFS (sample value %d of 32767)", 20.0 * std::log10(peak / 32767.0), peak);
    return text;
}

void requireSpeech(const Audio& audio, const std::string& source) {
    if (holdsSpeech(frameEnergies(audio))) return;
    throw OperationError(ErrorKind::NoSpeech, "no speech was found in " + source + ": its peak level is " +
                                                  peakLevel(audio) +
                                                  ", and no part of it stands out from its background as speech does; "
                                                  "check that the microphone is on and not muted, and record the "
                                                  "reading again");
}

}  // namespace vokt::reference
