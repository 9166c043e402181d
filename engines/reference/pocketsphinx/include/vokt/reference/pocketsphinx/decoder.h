// The PocketSphinx decoder as the back end uses it: an acoustic model loaded
// once, words added per call, and searches over features computed once per
// call: a grammar of whole sentences, a free loop of phones, and a forced
// alignment phone by phone.
//
// PocketSphinx normalises each frame's acoustic scores by the best senone it
// happened to evaluate, so scores from two searches only compare when every
// senone is evaluated in every frame. An exhaustive decoder does that (and
// prunes nothing, so a wrong sentence still aligns); a fast decoder prunes
// and evaluates only what its search needs, and its scores compare only
// within one search.
#ifndef VOKT_REFERENCE_POCKETSPHINX_DECODER_H
#define VOKT_REFERENCE_POCKETSPHINX_DECODER_H

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <vokt/reference/audio.h>
#include <vokt/reference/pocketsphinx/alignment.h>
#include <vokt/reference/pocketsphinx/senone_scores.h>

namespace vokt::reference::pocketsphinx {

enum class SearchMode { Fast, Exhaustive };

// Cepstra of one utterance, one row per 10 ms frame.
class Features {
public:
    int frames() const { return frames_; }

private:
    friend class Decoder;
    std::vector<float> values_;
    std::vector<float*> rows_;
    int frames_ = 0;
};

struct Decoding {
    std::vector<std::string> words;  // the hypothesis, silences left out
    std::vector<Segment> segments;
};

class Decoder {
public:
    // Loads the acoustic model from `modelDir`; throws OperationError
    // (ModelMissing naming the file, ModelUnusable).
    Decoder(const std::string& modelDir, SearchMode mode);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool hasWord(const std::string& word) const { return words_.count(word) != 0; }
    // Adds a word with its pronunciations; false when a phone is not in the
    // acoustic model, in which case the word stays unknown.
    bool addWord(const std::string& word, const std::vector<Pronunciation>& pronunciations);

    Features features(const Audio& audio);

    // Best path through a grammar that accepts any one of `sentences` (each
    // a sequence of known words), with optional silence between words; none
    // when no sentence fits the audio (or, when fast, survived pruning).
    std::optional<Decoding> decodeSentences(const Features& features,
                                            const std::vector<std::vector<std::string>>& sentences);
    // Best path through a free loop of context-independent phones over the
    // whole utterance.
    std::optional<Decoding> decodePhones(const Features& features);
    // The same loop over `span` of kept scores, read rather than scored:
    // over their whole span, the loop over the features. Frames count from
    // the utterance's start.
    std::optional<Decoding> decodePhones(const SenoneScores& scores, FrameSpan span);

    // Scores every senone in every frame of `span` and keeps the scores for
    // the searches that follow, searching next to nothing meanwhile. An
    // exhaustive decoder only (a fast one scores too few senones); else, or
    // should there be no room for them, the scores are not kept.
    SenoneScores scoreFrames(const Features& features, FrameSpan span);

    // Forced alignment, phone by phone, of the words `pronunciations` (each
    // word one or more pronunciations, every phone in the model) over
    // `span`, with optional silence between words. Each phone segment names
    // its phone and the index of its word; frames count from the
    // utterance's start. None when no path fits the audio (or, when
    // `pruned`, none survived pruning). An exhaustive decoder prunes its
    // alignment on request only: time and memory then follow the audio's
    // length rather than its length times the sentence's; every senone is
    // still scored in every frame, so the scores compare with the loop's.
    std::optional<Decoding> alignPhones(const Features& features, FrameSpan span,
                                        const std::vector<std::vector<Pronunciation>>& pronunciations,
                                        bool pruned = false);
    // The same alignment over the span of kept scores (which must be kept),
    // read rather than scored: the segments and scores of the alignment
    // over the features. Over `span`, a part of the kept scores' span, it
    // reads those frames only; frames count from the utterance's start.
    std::optional<Decoding> alignPhones(const SenoneScores& scores,
                                        const std::vector<std::vector<Pronunciation>>& pronunciations,
                                        bool pruned = false);
    std::optional<Decoding> alignPhones(const SenoneScores& scores, FrameSpan span,
                                        const std::vector<std::vector<Pronunciation>>& pronunciations,
                                        bool pruned = false);

private:
    // One PocketSphinx decoder: the one that scores its own frames, the one
    // that keeps senone scores, or the one that reads them.
    struct Search;
    struct Searches;
    // Runs `name`, set up on `search`, over `span` of the features; with
    // `keep`, `search` is the keeper and keeps the frames' scores there.
    std::optional<Decoding> run(Search& search, const Features& features, FrameSpan span, const char* name,
                                SenoneScores* keep = nullptr);
    std::optional<Decoding> segments(Search& search, int firstFrame);
    // Runs `name`, set up on the reader, over `span` of `scores`.
    std::optional<Decoding> replay(const SenoneScores& scores, FrameSpan span, const char* name);
    void setAlignment(Search& search, const std::vector<std::vector<Pronunciation>>& pronunciations, bool pruned);
    static std::optional<Decoding> phonesOfAlignment(std::optional<Decoding> decoding);
    // The decoder that reads kept scores, made at first use.
    Search& reader();
    // The decoder that keeps scores, made at first use; none when there is
    // no folder for them.
    Search* keeper();

    std::unique_ptr<Searches> searches_;
    SearchMode mode_;
    std::set<std::string> words_;
    double natsPerUnit_ = 0;
    // The bytes of one frame of kept scores: once the keeper is made, the
    // model's; until then those of a model with 10,000 senones, more than
    // most have.
    long frameBytes_ = 2 * (10000 + 1);
};

}  // namespace vokt::reference::pocketsphinx

#endif
