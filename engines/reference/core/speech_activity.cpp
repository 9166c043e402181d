#include <vokt/reference/speech_activity.h>

#include <algorithm>
#include <cmath>

namespace vokt::reference {
namespace {

constexpr int kHop = kSampleRate / kFrameRate;
constexpr int kWindow = 410;
// The floor is the level that this share of the frames stays below: the
// pauses of a reading, or the steady noise under it.
constexpr double kFloorShare = 0.1;
// The top of the range: the level of a reading's louder frames, above its
// brief peaks.
constexpr double kTopShare = 0.9;
// Speech stands this far above the floor; weaker frames are breath, noise
// or the tail of a word, which the phone loop must then also call speech.
constexpr double kSpeechMarginDb = 12.0;
// Below this a frame is silent whatever the floor (16-bit full scale is
// about 90 dB).
constexpr double kSilentDb = 20.0;

// The level that `share` of the frames stay below; `energies` not empty.
double levelBelow(std::vector<double> energies, double share) {
    const auto k = static_cast<std::ptrdiff_t>(share * static_cast<double>(energies.size() - 1));
    std::nth_element(energies.begin(), energies.begin() + k, energies.end());
    return energies[static_cast<std::size_t>(k)];
}

}  // namespace

std::vector<double> frameEnergies(const Audio& audio) {
    const auto samples = static_cast<long>(audio.samples.size());
    std::vector<double> energies;
    for (long start = 0; start < samples; start += kHop) {
        const long end = std::min(samples, start + kWindow);
        double sum = 0;
        for (long i = start; i < end; ++i)
            sum += static_cast<double>(audio.samples[static_cast<std::size_t>(i)]) *
                   audio.samples[static_cast<std::size_t>(i)];
        energies.push_back(10.0 * std::log10(sum / static_cast<double>(kWindow) + 1.0));
    }
    return energies;
}

std::vector<bool> loudFrames(const std::vector<double>& energies) {
    std::vector<bool> loud(energies.size(), false);
    if (energies.empty()) return loud;
    const double threshold = std::max(levelBelow(energies, kFloorShare) + kSpeechMarginDb, kSilentDb);
    for (std::size_t f = 0; f < energies.size(); ++f) loud[f] = energies[f] > threshold;
    return loud;
}

double dynamicRange(const std::vector<double>& energies) {
    if (energies.empty()) return 0.0;
    return levelBelow(energies, kTopShare) - levelBelow(energies, kFloorShare);
}

}  // namespace vokt::reference
