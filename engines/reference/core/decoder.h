// The PocketSphinx decoder as the scorer uses it: an acoustic model loaded
// once, words added per call, and two searches over features computed once
// per call: a grammar of whole sentences and a free loop of phones.
//
// PocketSphinx normalises each frame's acoustic scores by the best senone it
// happened to evaluate, so scores from two searches only compare when every
// senone is evaluated in every frame. An exhaustive decoder does that (and
// prunes nothing, so a wrong sentence still aligns); a fast decoder prunes
// and evaluates only what its search needs, and its scores compare only
// within one search.
#ifndef VOKT_REFERENCE_DECODER_H
#define VOKT_REFERENCE_DECODER_H

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio.h"

namespace vokt::reference {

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

struct Segment {
    std::string word;  // a dictionary word without its alternate marker, "<sil>", or a phone
    int firstFrame;
    int lastFrame;
    double acoustic;   // log-likelihood relative to the frames' best senones, in nats
    int wordIndex = -1;  // in a phone alignment, the sentence word that the phone belongs to
    int frames() const { return lastFrame - firstFrame + 1; }
};

// A part of an utterance's frames.
struct FrameSpan {
    int first;
    int count;
};

struct Decoding {
    std::vector<std::string> words;  // the hypothesis, silences left out
    std::vector<Segment> segments;
};

class Decoder {
public:
    // Loads the acoustic model from `modelDir`; throws EngineError
    // (ModelMissing naming the file, ModelUnusable).
    Decoder(const std::string& modelDir, SearchMode mode);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool hasWord(const std::string& word) const { return words_.count(word) != 0; }
    // Adds a word with its pronunciations; false when a phone is not in the
    // acoustic model, in which case the word stays unknown.
    bool addWord(const std::string& word, const std::vector<std::string>& pronunciations);

    Features features(const Audio& audio);

    // Best path through a grammar that accepts any one of `sentences` (each
    // a sequence of known words), with optional silence between words; none
    // when no sentence fits the audio (or, when fast, survived pruning).
    std::optional<Decoding> decodeSentences(const Features& features,
                                            const std::vector<std::vector<std::string>>& sentences);
    // Best path through a free loop of context-independent phones over
    // `span` (the whole utterance when none); frames count from the
    // utterance's start.
    std::optional<Decoding> decodePhones(const Features& features, std::optional<FrameSpan> span = std::nullopt);

    // Forced alignment, phone by phone, of the words `pronunciations` (each
    // word one or more pronunciations, phones separated by blanks, every
    // phone in the model) over `span`, with optional silence between words.
    // Each phone segment names its phone and the index of its word; frames count
    // from the utterance's start. None when no path fits the audio (or, when
    // `pruned`, none survived pruning). An exhaustive decoder prunes its
    // alignment on request only: time and memory then follow the audio's
    // length rather than its length times the sentence's; every senone is
    // still scored in every frame, so the scores compare with the loop's.
    std::optional<Decoding> alignPhones(const Features& features, FrameSpan span,
                                        const std::vector<std::vector<std::string>>& pronunciations,
                                        bool pruned = false);

private:
    struct Handles;
    std::optional<Decoding> run(const Features& features, FrameSpan span, const char* search);
    // The dictionary word that stands for one phone, inside a word or at
    // its end; made at first use.
    const std::string& phoneWord(const std::string& phone, bool last);

    std::unique_ptr<Handles> handles_;
    SearchMode mode_;
    std::set<std::string> words_;
    std::map<std::string, std::string> phoneWords_;
    double natsPerUnit_ = 0;
    bool phoneLoopReady_ = false;
};

}  // namespace vokt::reference

#endif
