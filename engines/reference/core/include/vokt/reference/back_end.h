// What the server asks of an acoustic back end: which candidate sentence a
// recording holds, and how well a recording reads a sentence, word by word.
// The server reads the files, records, checks that there is speech and turns
// errors into HRESULTs; a back end only listens. Everything of its model
// (its frames, its phones or letters, its searches) stays behind this.
#ifndef VOKT_REFERENCE_BACK_END_H
#define VOKT_REFERENCE_BACK_END_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <vokt/reference/audio.h>
#include <vokt/reference/candidate_sentences.h>

namespace vokt::reference {

// How a word was read, as its score tells it. A word is Good when it scores
// 50 or more. Below 50 it is Mispronounced, or Missing when the back end
// found no place for it in the audio at all, or found nothing said where it
// looked (a word of the text that was not read): a Missing word scores 0 and has
// no time (start == end == 0).
enum class WordKind { Good, Mispronounced, Missing };

inline constexpr double kGoodWordScore = 50.0;

struct WordScore {
    std::string word;  // as written in the sentence (its own spelling and case, punctuation stripped)
    double score = 0;  // 0 to 100
    double start = 0;  // seconds from the start of the audio
    double end = 0;    // seconds; start == end == 0 for a word never reached
    WordKind kind = WordKind::Good;
    std::string heard;  // of a mispronounced word: what was heard instead, where the back end can tell; else empty
};

struct SentenceScore {
    double score = 0;              // 0 to 100, what Assess returns
    std::vector<WordScore> words;  // one for each word of the sentence, in order
};

// One per engine object, made when the object is; its model is loaded at the
// first call that needs it, not before, so that a missing model is reported
// as that call's error. Calls come one at a time. Every failure is an
// OperationError of the kind that the server maps to an HRESULT: EmptySentence,
// UnknownWord (the word named), NoCandidates, ModelMissing (the path named),
// ModelUnusable, DecoderFailed.
class BackEnd {
public:
    virtual ~BackEnd() = default;

    // The model it runs, for the facts of a run ("PocketSphinx en-us at
    // /usr/share/..."); loads nothing.
    virtual std::string description() const = 0;
    // Loads the model now, as the first call that needs it would, and
    // throws what loading throws; for a caller that asks what the model is
    // before any call.
    virtual void load() = 0;

    // The checks of assess and recognise that need no audio, for the server
    // to make before it records: a sentence without words or with a word
    // that the back end cannot say; a list without a usable candidate.
    virtual void checkSentence(std::string_view sentence) = 0;
    virtual void checkCandidates(const std::vector<CandidateLine>& lines) = 0;

    // The index in `lines` of the candidate that the audio fits best. Lines
    // without words, or with a word that the back end cannot say, are no
    // candidates, and lines that read the same once case and punctuation
    // are gone are answered by the first. There is an answer whenever there
    // is a usable candidate, however short the audio.
    virtual std::size_t recognise(const Audio& audio, const std::vector<CandidateLine>& lines) = 0;

    // The score of the reading of `sentence`, with each of its words.
    virtual SentenceScore assess(const Audio& audio, std::string_view sentence) = 0;
};

// The kind that a word of `score` is, when the back end found it in the
// audio (else it is Missing).
inline WordKind kindOfScore(double score) { return score >= kGoodWordScore ? WordKind::Good : WordKind::Mispronounced; }

}  // namespace vokt::reference

#endif
