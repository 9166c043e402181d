// Recognition and assessment over one acoustic model. The decoders are made
// at their first use and kept for the scorer's life; pronunciations are read
// from the dictionary as calls need them and kept too.
#ifndef VOKT_REFERENCE_SPEECH_SCORER_H
#define VOKT_REFERENCE_SPEECH_SCORER_H

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <vokt/reference/alignment_fit.h>
#include <vokt/reference/audio.h>
#include <vokt/reference/candidate_list.h>
#include <vokt/reference/decoder.h>
#include <vokt/reference/pronunciation_score.h>
#include <vokt/reference/settings.h>

namespace vokt::reference {

// The alignment of audio longer than this (in 10 ms frames) is pruned, so
// that its time and memory follow the audio's length rather than the
// length times the sentence's; should pruning lose the path, it is made
// again without.
inline constexpr int kPruneFromFrames = 30 * 100;
// Long audio of a text longer than this is aligned in windows of this many
// words, so that the cost follows the audio's length alone.
inline constexpr std::size_t kWindowWords = 60;

// The phone loop over longer audio runs in windows of about this many
// frames, so that its memory follows the window rather than the audio.
inline constexpr int kLoopWindowFrames = 30 * 100;

struct ScorerOptions {
    ScoreScale scale = kDefaultScale;
    int pruneFromFrames = kPruneFromFrames;
    std::size_t windowWords = kWindowWords;
    int loopWindowFrames = kLoopWindowFrames;
    DurationPrice durationPrice = kDurationPrice;
};

class SpeechScorer {
public:
    explicit SpeechScorer(Settings settings, ScorerOptions options = {});
    ~SpeechScorer();
    SpeechScorer(const SpeechScorer&) = delete;
    SpeechScorer& operator=(const SpeechScorer&) = delete;

    // The index in `lines` of the candidate that the audio fits best. Lines
    // without words, or with a word the dictionary lacks, are no candidates;
    // throws EngineError (NoCandidates, or UnknownWord when an unknown word
    // left no candidate) and the decoders' errors.
    std::size_t recognise(const Audio& audio, const std::vector<CandidateLine>& lines);

    // 0 to 100; throws EngineError (EmptySentence, UnknownWord) and the
    // decoders' errors.
    double assess(const Audio& audio, std::string_view sentence) { return analyse(audio, sentence).score; }
    // The score with its parts: each word's accuracy, the completeness.
    Assessment analyse(const Audio& audio, std::string_view sentence);

    // The checks of recognise and assess that need no audio, for a caller
    // to make before recording: a bad list or sentence fails at once.
    void checkCandidates(const std::vector<CandidateLine>& lines);
    void checkSentence(std::string_view sentence);

    const Settings& settings() const { return settings_; }

private:
    struct Option {
        std::size_t line;  // index into the lines
        std::vector<std::string> words;
    };
    std::vector<Option> usableOptions(const std::vector<CandidateLine>& lines);
    std::vector<std::string> knownWords(std::string_view sentence);
    // Of the sentence at `line` and the usable sentences one word apart from
    // it, the line of the one that fits best by forced alignment, short
    // phones priced (see alignment_fit.h); `line` unless another fits better
    // by the margin.
    std::size_t secondLook(const Audio& audio, const std::vector<Option>& usable, std::size_t line);

    Decoder& fastDecoder();
    Decoder& exhaustiveDecoder();
    // Teaches `decoder` the words it lacks; answers those without a usable
    // pronunciation.
    std::set<std::string> teach(Decoder& decoder, const std::set<std::string>& words);
    // The exhaustive decoder, taught `words`, which the fast decoder knows.
    Decoder& exhaustiveKnowing(const std::set<std::string>& words);
    // Each word's pronunciations, as taught.
    std::vector<std::vector<Pronunciation>> pronunciationsOf(const std::vector<std::string>& words) const;

    Settings settings_;
    ScorerOptions options_;
    std::unique_ptr<Decoder> fast_;
    std::unique_ptr<Decoder> exhaustive_;
    std::map<std::string, std::vector<Pronunciation>> pronunciations_;
    std::set<std::string> unknown_;
};

}  // namespace vokt::reference

#endif
