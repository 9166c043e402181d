#include "word_results.h"

#include <algorithm>

#include <vokt/reference/pocketsphinx/alignment.h>
#include <vokt/reference/pocketsphinx/alignment_fit.h>

namespace vokt::reference::pocketsphinx {
namespace {

// Whether any frame from `first` to `last` is speech; true when the
// assessment does not say which frames are.
bool holdsSpeech(const std::vector<bool>& speech, int first, int last) {
    if (speech.empty()) return true;
    for (int f = std::max(first, 0); f <= last && static_cast<std::size_t>(f) < speech.size(); ++f)
        if (speech[static_cast<std::size_t>(f)]) return true;
    return false;
}

}  // namespace

std::vector<WordScore> wordScores(const Assessment& assessment, const std::vector<SentenceWord>& words,
                                  double audioSeconds) {
    std::vector<WordScore> scores(words.size());
    // Each word's first and last frame, from its phones (-1 for none), and
    // how many phones and frames of them it has.
    std::vector<int> first(words.size(), -1), last(words.size(), -1);
    std::vector<int> phones(words.size(), 0), phoneFrames(words.size(), 0);
    for (const PhoneResult& phone : assessment.phones) {
        if (phone.word < 0 || static_cast<std::size_t>(phone.word) >= words.size()) continue;
        const auto w = static_cast<std::size_t>(phone.word);
        first[w] = first[w] < 0 ? phone.firstFrame : std::min(first[w], phone.firstFrame);
        last[w] = std::max(last[w], phone.lastFrame);
        ++phones[w];
        phoneFrames[w] += phone.lastFrame - phone.firstFrame + 1;
    }
    // The features' last frame may reach past the audio's last sample.
    const auto seconds = [&](int frame) {
        return std::clamp(static_cast<double>(frame) / kFramesPerSecond, 0.0, std::max(audioSeconds, 0.0));
    };
    for (std::size_t w = 0; w < words.size(); ++w) {
        WordScore& score = scores[w];
        score.word = words[w].written;
        if (w < assessment.wordAccuracy.size()) score.score = assessment.wordAccuracy[w];
        if (first[w] < 0) {
            // Never reached: nothing of the audio is this word's.
            score.score = 0;
            score.kind = WordKind::Missing;
            continue;
        }
        // A word of the text that was not read still takes frames, for the
        // alignment must lay every word somewhere: over the silence after
        // the reading, or squeezed between its neighbours, its phones
        // holding fewer frames than a phone of speech holds at the least
        // (alignment_fit.h). Below 50 there, nothing of the audio is this
        // word's either.
        const bool squeezed = phoneFrames[w] < phones[w] * kDurationPrice.shortestPhone;
        if (score.score < kGoodWordScore && (squeezed || !holdsSpeech(assessment.speech, first[w], last[w]))) {
            score.score = 0;
            score.kind = WordKind::Missing;
            continue;
        }
        score.start = seconds(first[w]);
        score.end = seconds(last[w] + 1);
        score.kind = kindOfScore(score.score);
    }
    return scores;
}

}  // namespace vokt::reference::pocketsphinx
