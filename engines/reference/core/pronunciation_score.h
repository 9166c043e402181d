// The pronunciation score: how well each word of a sentence was said, and
// how much of what was said the sentence accounts for.
//
// Accuracy is goodness of pronunciation, phone by phone: how much worse the
// audio fits a phone of the sentence, as forced alignment lays it out, than
// it fits the best free sequence of phones over the same frames, as a
// log-likelihood ratio per frame. A phone said as written has a ratio near
// zero; one said as another phone falls well below. A word's accuracy
// (0 to 100) is its phones' mean ratio through a logistic scaled so that a
// word said as another word lands near 0.
//
// Completeness is the share of the speech in the audio that the sentence's
// words account for. Speech that the alignment can only call silence
// (another sentence before or after, words added) and speech that it hangs
// on a phone held far longer than anyone says one, count against it;
// silence, however long, costs nothing.
//
//     score = completeness × (sum of word accuracies) / (number of words)
//
// so a word said wrong, or not said, in a sentence of n words costs about
// 100/n, and reading three sentences for one costs about two thirds.
#ifndef VOKT_REFERENCE_PRONUNCIATION_SCORE_H
#define VOKT_REFERENCE_PRONUNCIATION_SCORE_H

#include <cstddef>
#include <string>
#include <vector>

#include "decoder.h"

namespace vokt::reference {

struct Logistic {
    double midpoint;  // log-likelihood ratio (nats per frame) that maps to 50
    double spread;    // nats per frame from 50 to about 73
    double operator()(double ratio) const;  // 0 to 100
};

struct ScoreScale {
    Logistic word;  // a word's mean phone ratio to its accuracy
    // A phone held longer than this many frames (10 ms each) accounts for
    // no more of the speech under it.
    int longestPhone;
    // Speech under silence counts once it lasts this many frames; shorter
    // runs are breath and the edges of words.
    int shortestSpeech;
};

// Calibrated on tuning speech of synthesised voices, never on the
// evaluation set. Voices differ: how well the model fits a voice moves every
// ratio (a word read right lies 1 to 4 nats per frame below the loop, a word
// read as another 5 to 15), so the midpoint sits where a correct word of a
// voice the model fits badly still scores well and a substituted word of a
// voice it fits well still scores low.
inline constexpr ScoreScale kDefaultScale{{-4.2, 0.5}, 45, 20};

struct PhoneResult {
    std::string phone;
    int word;  // index into the sentence's words
    int firstFrame;
    int lastFrame;
    double ratio;  // nats per frame, alignment minus phone loop
};

struct Assessment {
    std::vector<double> wordAccuracy;  // 0 to 100, one for each word of the sentence
    std::vector<PhoneResult> phones;   // the alignment's phones in time order
    std::vector<bool> speech;          // which frames are speech
    double accuracy = 0;               // the mean word accuracy
    int speechFrames = 0;              // frames of speech in the audio
    int unaccountedFrames = 0;         // of those, frames no word accounts for
    double completeness = 0;           // 0 to 1
    double score = 0;                  // 0 to 100
};

// The phone loop's acoustic score of each frame, each segment's score spread
// evenly over its frames; frames the loop left out score 0.
std::vector<double> frameScores(const std::vector<Segment>& loop, int frames);

// The log-likelihood ratio per frame of one aligned segment.
double wordRatio(const Segment& word, const std::vector<double>& loopFrames);

// The assessment of a sentence of `words` words from the alignment's
// segments (phones carrying their word index, and silences), the phone
// loop's frame scores and which frames are speech. Words without a phone in
// the alignment score 0.
Assessment assessAlignment(const std::vector<Segment>& alignment, std::size_t words,
                           const std::vector<double>& loopFrames, const std::vector<bool>& speech,
                           ScoreScale scale = kDefaultScale);

}  // namespace vokt::reference

#endif
