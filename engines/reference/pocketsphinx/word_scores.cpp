#include "word_scores.h"

#include <algorithm>

#include <vokt/reference/pocketsphinx/alignment.h>

namespace vokt::reference::pocketsphinx {

std::vector<WordScore> wordScores(const Assessment& assessment, const std::vector<SentenceWord>& words,
                                  double audioSeconds) {
    std::vector<WordScore> scores(words.size());
    // Each word's first and last frame, from its phones; -1 for none.
    std::vector<int> first(words.size(), -1), last(words.size(), -1);
    for (const PhoneResult& phone : assessment.phones) {
        if (phone.word < 0 || static_cast<std::size_t>(phone.word) >= words.size()) continue;
        const auto w = static_cast<std::size_t>(phone.word);
        first[w] = first[w] < 0 ? phone.firstFrame : std::min(first[w], phone.firstFrame);
        last[w] = std::max(last[w], phone.lastFrame);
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
        score.start = seconds(first[w]);
        score.end = seconds(last[w] + 1);
        score.kind = kindOfScore(score.score);
    }
    return scores;
}

}  // namespace vokt::reference::pocketsphinx
