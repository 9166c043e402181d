// The pronunciation score and the recognition of a CTC model, from its
// emissions alone: the scorer takes the matrix of each frame's label
// log-probabilities and the text, and nothing of the network.
//
// A word's evidence is how much likelier the audio is with the word free
// than with the word as written: the text is force-aligned to the audio,
// then the frames between each word's neighbours' letters are searched
// twice, once for the word's letters and once with a free slot in their
// place that takes the best label in every frame. A word said as written
// costs next to nothing against the free slot (a nat or two); a word said
// as another, or not said, costs tens of nats, as many as the letters that
// the audio does not hold. What the model heard in those frames is what was
// heard instead, and how alike it is to the word as written adds to the
// evidence: a learner's word said badly keeps some of its letters, a word
// said as another few. The sum goes through a logistic to the word's
// accuracy (0 to 100).
//
// The sentence's score is the mean word accuracy, times the share of the
// score kept on the evidence that the text was said at all (the share of
// its words that scored below half: another sentence, or half of the audio
// against the whole text, leaves many; one word said wrong leaves one),
// times completeness (the share of the letters that the model heard in the
// audio that fall within the text's words: a sentence read before or after
// the text, or words added, are heard outside them).
//
//     score = said × completeness × (sum of word accuracies) / (number of words)
#ifndef VOKT_REFERENCE_CTC_SCORE_H
#define VOKT_REFERENCE_CTC_SCORE_H

#include <cstddef>
#include <string>
#include <vector>

#include <vokt/reference/ctc/labels.h>
#include <vokt/reference/ctc/search.h>
#include <vokt/reference/emissions.h>

namespace vokt::reference::ctc {

// A spelled sentence: each word's labels.
using Spelling = std::vector<std::vector<int>>;

struct ScoreScale {
    double likenessWeight = 0;  // nats that a word heard exactly as written is worth
    double wordMidpoint = 0;    // evidence (nats) that maps to 50
    double wordSpread = 1;      // nats from 50 to about 73
    // The share of the score kept against the share of words below 50:
    // half of it kept at `saidMidpoint`, `saidSpread` the logistic's scale;
    // all of it with no word below 50.
    double saidMidpoint = 1;
    double saidSpread = 0;  // 0 keeps it all
};

// Calibrated on the tuning half of real learners' speech (children and
// adults whose first language is Mandarin), never on the check half. Each
// number is set by its name, so that no reordering of the fields can move
// one into another's place.
inline constexpr ScoreScale kDefaultScale = [] {
    ScoreScale scale{};
    // A learner's word said as written costs a nat or two against the free
    // slot in the median, down to about -19 for the worst tenth, and is
    // mostly heard as written; a word said as another costs about -43 in
    // the median, -22 or less for nine in ten, and is heard as little alike.
    // Likeness worth 15 nats, the midpoint at -12 and a spread of 3 tell
    // the two apart best on the tuning half.
    scale.likenessWeight = 15.0;
    scale.wordMidpoint = -12.0;
    scale.wordSpread = 3.0;
    // One word of a reading below half is one said wrong; a third of them
    // is a sentence not read (another one, or half of it): half the score
    // is kept at 30 % of the words below half, little from 50 %.
    scale.saidMidpoint = 0.3;
    scale.saidSpread = 0.1;
    return scale;
}();

struct WordResult {
    int firstFrame = -1;  // the alignment's span of the word's letters
    int lastFrame = -1;
    double ratio = 0;        // nats: the text against the word free, at most 0
    double likeness = 0;     // 0 to 1: how alike what was heard is to the word
    double accuracy = 0;     // 0 to 100
    std::string heard;       // what the model heard between the word's neighbours, in its letters
    bool unreached = false;  // the audio ended before the word: accuracy 0, no frames
};

struct Assessment {
    double frameSeconds = 0;  // the emissions' hop, for the words' frames
    std::vector<WordResult> words;
    double accuracy = 0;      // the mean word accuracy
    double said = 1;          // 0 to 1
    int heardLetters = 0;     // frames whose best label is a letter
    int unaccounted = 0;      // of those, frames outside every word
    double completeness = 1;  // 0 to 1
    double score = 0;         // 0 to 100
};

// Audio too short for the whole text is scored on the words whose letters
// fit in it, the rest unreached.
Assessment assess(const Emissions& emissions, const Labels& labels, const Spelling& text,
                  const ScoreScale& scale = kDefaultScale);

// The index of the candidate that the audio is likeliest to say, by each
// candidate's probability summed over all its alignments; candidates too long
// for the audio's frames come last, the one with the fewest letters first.
std::size_t recognise(const Emissions& emissions, const Labels& labels, const std::vector<Spelling>& candidates);

// The chain of units of a text: its words' letters, the word delimiter
// (skippable) between words and at both ends, the word at `freeWord` as a
// free slot, and with `freeEdges` a free slot at both ends that takes
// whatever audio lies outside the words.
std::vector<Unit> textUnits(const Spelling& text, const Labels& labels, int freeWord = -1, bool freeEdges = false);

}  // namespace vokt::reference::ctc

#endif
