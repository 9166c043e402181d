/*
 * Scores how well audio matches a text by comparing the text's alignment with a phone loop over
 * the same frames. assessAlignment takes a ratio for each aligned phone from wordRatio and
 * averages these by word. The word means feed voiceAllowance and textSaid, and Logistic turns each
 * mean plus the allowance into an accuracy. The final score is the mean accuracy, scaled down by
 * speech no word accounts for and by doubt that the text was said at all.
 */
#include <vokt/reference/pocketsphinx/pronunciation_score.h>

#include <algorithm>
#include <cmath>

namespace vokt::reference::pocketsphinx {

namespace {

// The middle one, or the mean of the middle two; `values` is not empty.
double medianOf(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    double median = *middle;
    // nth_element leaves nothing larger before the middle, so the maximum there is the lower of
    // the middle two: 4, 1, 3, 2 gives 3 and 2, hence 2.5.
    if (values.size() % 2 == 0) median = (median + *std::max_element(values.begin(), middle)) / 2;
    return median;
}

}  // namespace

// A ratio at the midpoint gives 50, and one spread above it about 73.
double Logistic::operator()(double ratio) const { return 100.0 / (1.0 + std::exp(-(ratio - midpoint) / spread)); }

std::vector<double> frameScores(const std::vector<Segment>& loop, int frames) {
    std::vector<double> scores(static_cast<std::size_t>(std::max(frames, 0)), 0.0);
    for (const Segment& segment : loop) {
        const int first = std::max(segment.firstFrame, 0);
        const int last = std::min(segment.lastFrame, frames - 1);
        if (last < first) continue;
        // Divided by the whole segment's frames, not the clipped range, so clipping leaves the
        // rate per frame unchanged. Frames that no segment covers keep 0.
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
    // The mean difference per frame, over the frames the loop covers. With 10 frames at -50 in
    // all, 8 of them counted and a loop sum of -32, it is (-40 + 32) / 8 = -1.
    return (word.acoustic * counted / word.frames() - loop) / counted;
}

double voiceAllowance(std::vector<double> wordRatios, double rangeDb, const VoiceAllowance& voice) {
    if (wordRatios.empty() || voice.largest <= 0) return 0.0;
    // A ramp from 0 at `none` to 1 at `full`; a range that is empty or reversed gives 0.
    auto between = [](double value, double none, double full) {
        return full > none ? std::clamp((value - none) / (full - none), 0.0, 1.0) : 0.0;
    };
    const double median = medianOf(std::move(wordRatios));
    // The allowance makes up what the median lacks to wellFitted, up to `largest`. Both ramps then
    // multiply it, so a very low median or a noisy recording can take it to nothing.
    const double shortfall = std::clamp(voice.wellFitted - median, 0.0, voice.largest);
    return shortfall * between(median, voice.noneBelow, voice.fullAbove) *
           between(rangeDb, voice.noisyRangeDb, voice.cleanRangeDb);
}

double textSaid(std::vector<double> wordRatios, double agreement, double rangeDb, const TextEvidence& said) {
    if (said.spread <= 0) return 1.0;
    if (wordRatios.empty()) return 0.0;
    // When the two bounds leave no range between them, the recording counts as clean and the
    // midpoint stays unshifted.
    const double clean =
        said.cleanRangeDb > said.noisyRangeDb
            ? std::clamp((rangeDb - said.noisyRangeDb) / (said.cleanRangeDb - said.noisyRangeDb), 0.0, 1.0)
            : 1.0;
    const double midpoint = said.midpoint - said.noiseAllowance * (1.0 - clean);
    const double evidence = medianOf(std::move(wordRatios)) + said.agreementWeight * agreement;
    return 1.0 / (1.0 + std::exp(-(evidence - midpoint) / said.spread));
}

Assessment assessAlignment(const std::vector<Segment>& alignment, std::size_t words,
                           const std::vector<double>& loopFrames, const std::vector<bool>& speech, ScoreScale scale,
                           double rangeDb, const std::vector<std::string>& loopPhones) {
    Assessment result;
    result.wordAccuracy.assign(words, 0.0);
    const int frames = static_cast<int>(speech.size());
    auto isSpeech = [&](int f) { return f >= 0 && f < frames && speech[static_cast<std::size_t>(f)]; };

    // Which frames a word accounts for: those of its phones, up to the
    // longest that a phone is held.
    std::vector<bool> accounted(speech.size(), false);
    std::vector<double> ratioSum(words, 0.0);
    std::vector<int> phoneCount(words, 0);
    // Each word's frames, and of those the frames where the loop took the
    // aligned phone.
    std::vector<int> wordFrames(words, 0), agreeing(words, 0);
    for (const Segment& segment : alignment) {
        // Skipped segments account for no frames, so speech beneath them can lower completeness.
        // The frame check also keeps the divisions in wordRatio from dividing by zero.
        if (segment.wordIndex < 0 || static_cast<std::size_t>(segment.wordIndex) >= words || segment.frames() <= 0)
            continue;
        const auto w = static_cast<std::size_t>(segment.wordIndex);
        for (int f = std::max(segment.firstFrame, 0); f <= segment.lastFrame && f < frames; ++f) {
            ++wordFrames[w];
            if (static_cast<std::size_t>(f) < loopPhones.size() &&
                loopPhones[static_cast<std::size_t>(f)] == segment.word)
                ++agreeing[w];
        }
        const double ratio = wordRatio(segment, loopFrames);
        result.phones.push_back({segment.word, segment.wordIndex, segment.firstFrame, segment.lastFrame, ratio});
        ratioSum[static_cast<std::size_t>(segment.wordIndex)] += ratio;
        ++phoneCount[static_cast<std::size_t>(segment.wordIndex)];
        // With longestPhone at 30, a phone aligned to frames 100-159 accounts for 100-129 only.
        // Speech in the rest counts as unaccounted, so stretching a phone cannot hide extra words.
        const int last = std::min(segment.lastFrame, segment.firstFrame + scale.longestPhone - 1);
        for (int f = std::max(segment.firstFrame, 0); f <= last && f < frames; ++f)
            accounted[static_cast<std::size_t>(f)] = true;
    }
    std::vector<double> wordRatios;
    // Words without phones are left out of the medians, yet they keep accuracy 0 and still count
    // in the mean below.
    for (std::size_t w = 0; w < words; ++w)
        if (phoneCount[w] > 0) wordRatios.push_back(ratioSum[w] / phoneCount[w]);
    result.voiceAllowance = voiceAllowance(wordRatios, rangeDb, scale.voice);
    // The mean over the words, each counting the same; a word without frames
    // agrees nowhere.
    double agreementSum = 0;
    for (std::size_t w = 0; w < words; ++w)
        if (wordFrames[w] > 0) agreementSum += static_cast<double>(agreeing[w]) / wordFrames[w];
    result.agreement = words > 0 ? agreementSum / static_cast<double>(words) : 0.0;
    // Without loop phones there is no agreement to judge by, so this factor leaves the score
    // alone.
    result.said = loopPhones.empty() ? 1.0 : textSaid(wordRatios, result.agreement, rangeDb, scale.said);
    double accuracySum = 0;
    for (std::size_t w = 0; w < words; ++w) {
        if (phoneCount[w] > 0) result.wordAccuracy[w] = scale.word(ratioSum[w] / phoneCount[w] + result.voiceAllowance);
        accuracySum += result.wordAccuracy[w];
    }
    result.accuracy = words > 0 ? accuracySum / static_cast<double>(words) : 0.0;

    // Speech that no word accounts for, in runs long enough to be words.
    int run = 0;
    // Goes one step past the last frame, so that a run reaching the end of the audio is closed and
    // counted too.
    for (int f = 0; f <= frames; ++f) {
        const bool unaccounted = f < frames && isSpeech(f) && !accounted[static_cast<std::size_t>(f)];
        if (f < frames && isSpeech(f)) ++result.speechFrames;
        if (unaccounted) {
            ++run;
        } else {
            // With shortestSpeech at 20, a run of 19 frames adds nothing and a run of 20 adds all
            // 20.
            if (run >= scale.shortestSpeech) result.unaccountedFrames += run;
            run = 0;
        }
    }
    // Audio without speech counts as complete, which also avoids dividing by zero. With 200 speech
    // frames and 50 unaccounted it is 0.75, so accuracy 80 and `said` at 1 give a score of 60.
    result.completeness =
        result.speechFrames > 0 ? 1.0 - static_cast<double>(result.unaccountedFrames) / result.speechFrames : 1.0;
    result.speech = speech;
    result.score = std::clamp(result.said * result.completeness * result.accuracy, 0.0, 100.0);
    return result;
}

}  // namespace vokt::reference::pocketsphinx
