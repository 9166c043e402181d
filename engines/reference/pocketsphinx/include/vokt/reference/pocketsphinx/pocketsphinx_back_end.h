// The PocketSphinx back end: recognition and assessment over one acoustic
// model and its pronunciation dictionary. The decoders are made at their
// first use and kept for the back end's life; pronunciations are read from
// the dictionary as calls need them and kept too.
//
// A word's score is its accuracy (pronunciation_score.h), its time that of
// its phones in the sentence's forced alignment (10 ms frames). Its kind:
// Missing when the alignment holds no phone of it (audio too short for the
// sentence, the alignment never reached it), or it scored below 50 on
// frames none of which is speech (a word of the text that was not read,
// laid over the silence after the reading): score 0, no time. Else
// Mispronounced below 50 and Good from 50. What was heard instead is not
// told: the phone loop hears phones, not words.
#ifndef VOKT_REFERENCE_POCKETSPHINX_POCKETSPHINX_BACK_END_H
#define VOKT_REFERENCE_POCKETSPHINX_POCKETSPHINX_BACK_END_H

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <vokt/reference/audio.h>
#include <vokt/reference/back_end.h>
#include <vokt/reference/candidate_sentences.h>
#include <vokt/reference/pocketsphinx/alignment_fit.h>
#include <vokt/reference/pocketsphinx/decoder.h>
#include <vokt/reference/pocketsphinx/pronunciation_score.h>
#include <vokt/reference/settings.h>

namespace vokt::reference::pocketsphinx {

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

struct PocketSphinxOptions {
    ScoreScale scale = kDefaultScale;
    int pruneFromFrames = kPruneFromFrames;
    std::size_t windowWords = kWindowWords;
    int loopWindowFrames = kLoopWindowFrames;
    DurationPrice durationPrice = kDurationPrice;
};

// The settings of Debian's PocketSphinx model and dictionary, which the
// default settings, naming the neural model, no longer are.
inline Settings debianModelSettings() {
    Settings settings;
    settings.model = kPocketSphinxModel;
    return settings;
}

class PocketSphinxBackEnd final : public BackEnd {
public:
    // Takes the model folder and the dictionary from `settings`; loads
    // nothing yet.
    explicit PocketSphinxBackEnd(Settings settings, PocketSphinxOptions options = {});
    ~PocketSphinxBackEnd() override;
    PocketSphinxBackEnd(const PocketSphinxBackEnd&) = delete;
    PocketSphinxBackEnd& operator=(const PocketSphinxBackEnd&) = delete;

    // "PocketSphinx en-us at <model folder>, dictionary <file>".
    std::string description() const override;
    // The decoder that Assess runs, made as its first call makes it.
    void load() override;

    // Lines without words, or with a word the dictionary lacks and spelling
    // rules cannot read, are no candidates; throws OperationError
    // (NoCandidates, or UnknownWord when an unknown word left no candidate)
    // and the decoders' errors.
    std::size_t recognise(const Audio& audio, const std::vector<CandidateLine>& lines) override;

    // Throws OperationError (EmptySentence, UnknownWord) and the decoders'
    // errors.
    SentenceScore assess(const Audio& audio, std::string_view sentence) override;
    // The score with its parts: each word's accuracy, its phones, the
    // completeness.
    Assessment analyse(const Audio& audio, std::string_view sentence);

    void checkCandidates(const std::vector<CandidateLine>& lines) override;
    void checkSentence(std::string_view sentence) override;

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
    PocketSphinxOptions options_;
    std::unique_ptr<Decoder> fast_;
    std::unique_ptr<Decoder> exhaustive_;
    std::map<std::string, std::vector<Pronunciation>> pronunciations_;
    std::set<std::string> unknown_;
};

}  // namespace vokt::reference::pocketsphinx

#endif
