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
// How well the model fits the voice moves every ratio of a reading alike:
// a voice it fits badly reads every word a few nats per frame lower. So the
// ratios are first lifted by an allowance for the voice, taken from the
// reading's own median word: as far as that word lies below where a word
// of a voice the model fits well lies, up to a limit. A median word far
// below that, as only a word said as another lies, is no voice's: the
// sentence was not read, and the allowance shrinks to nothing. Nor is a
// poor fit the voice's in noise, which blurs right and wrong words alike:
// a recording whose range between its loud frames and its floor is small
// gets no allowance, one in between gets part of it. One word said wrong
// among others said right leaves the median where it was, so it still
// costs its share.
//
// Completeness is the share of the speech in the audio that the sentence's
// words account for. Speech that the alignment can only call silence
// (another sentence before or after, words added) and speech that it hangs
// on a phone held far longer than anyone says one, count against it;
// silence, however long, costs nothing.
//
// Whether the sentence was said at all is weighed apart from how well each
// word was said, on evidence that does not rise with a voice the model fits
// badly (see TextEvidence): another sentence, or half of the audio, keeps
// little of its score however well its words happen to fit.
//
//     score = said × completeness × (sum of word accuracies) / (number of words)
//
// so a word said wrong, or not said, in a sentence of n words costs about
// 100/n, and reading three sentences for one costs about two thirds.
#ifndef VOKT_REFERENCE_POCKETSPHINX_PRONUNCIATION_SCORE_H
#define VOKT_REFERENCE_POCKETSPHINX_PRONUNCIATION_SCORE_H

#include <cstddef>
#include <string>
#include <vector>

#include <vokt/reference/pocketsphinx/alignment.h>

namespace vokt::reference::pocketsphinx {

struct Logistic {
    double midpoint = 0;                    // log-likelihood ratio (nats per frame) that maps to 50
    double spread = 1;                      // nats per frame from 50 to about 73
    double operator()(double ratio) const;  // 0 to 100
};

// The allowance for how well the model fits the voice, in nats per frame;
// all zero allows nothing.
struct VoiceAllowance {
    double wellFitted = 0;    // the median word's ratio in a voice the model fits well
    double largest = 0;       // the most that any reading is lifted
    double fullAbove = 0;     // median word ratio down to which the whole allowance holds
    double noneBelow = 0;     // median word ratio at and below which none does: another sentence
    double noisyRangeDb = 0;  // recording range (dB) at and below which nothing is allowed
    double cleanRangeDb = 0;  // recording range (dB) from which the whole allowance holds
};

// Whether the sentence was said at all, from evidence that a voice the model
// fits badly does not blur: how far the reading's median word lies below the
// phone loop, and how often the loop, free to take any phone, took the very
// phone that the alignment lays on a frame. Right readings, even of voices
// the model fits badly, keep their median word above about -4.5 nats per
// frame and share a third of their frames with the loop; another sentence
// lies lower and shares a tenth. The two are summed, the agreement weighted
// (a share of 1 counts `agreementWeight` nats), and taken through a
// logistic: the share of the score that the reading keeps. A spread of 0
// keeps it all. Noise blurs the evidence of a right reading as it blurs
// every ratio, so in a recording of small range (see dynamicRange()) the
// midpoint lies lower, by up to `noiseAllowance`.
struct TextEvidence {
    double agreementWeight = 0;  // nats per frame that agreement on every frame is worth
    double midpoint = 0;         // evidence (nats per frame) at which half the score is kept
    double spread = 0;           // nats per frame from a half to about three quarters
    double noiseAllowance = 0;   // nats per frame that the midpoint lies lower in noise
    double noisyRangeDb = 0;     // recording range (dB) at and below which all of that holds
    double cleanRangeDb = 0;     // recording range (dB) from which none does
};

struct ScoreScale {
    Logistic word;  // a word's mean phone ratio to its accuracy
    // A phone held longer than this many frames (10 ms each) accounts for
    // no more of the speech under it.
    int longestPhone = 0;
    // Speech under silence counts once it lasts this many frames; shorter
    // runs are breath and the edges of words.
    int shortestSpeech = 0;
    VoiceAllowance voice{};
    TextEvidence said{};
};

// Calibrated on tuning speech of synthesised voices, never on the
// evaluation set. Voices differ: how well the model fits a voice moves every
// ratio (a word read right lies 1 to 4 nats per frame below the loop, a word
// read as another 5 to 15), so the midpoint sits where a correct word of a
// voice the model fits badly still scores well and a substituted word of a
// voice it fits well still scores low. The median word of a reading lies
// near -1 in voices the model fits well and down to -4 in those it fits
// badly, that of another sentence at -6 and below; clean readings span 30 dB
// and more, readings in noise at 10 dB below the speech 12 to 16 dB.
//
// On real learners' speech (children and adults whose first language is
// Mandarin) a right word lies at -2 nats per frame in the median and down to
// -5, a wrong one at -7 and up to -4, for children and adults alike: how
// well the model fits the voice moves ratios far less than how the reader
// says the words. So the allowance is small (half a nat), and the midpoint
// lower than where a wrong word of a voice fitted well lies; what keeps
// another sentence low is the evidence that it was not said.
//
// Each number is set by its name, so that no reordering of the fields can
// move one into another's place.
inline constexpr ScoreScale kDefaultScale = [] {
    ScoreScale scale{};
    // A right word of a learner lies at -2 to -5 nats per frame, a wrong one
    // at -7 to -4: -5 is where a word is as likely either, and 0.4 takes a
    // right word at -3 to 99 and a wrong one at -7 below 1.
    scale.word.midpoint = -5.0;
    scale.word.spread = 0.4;
    // No phone is held for longer than 0.45 s in reading; one that the
    // alignment stretches further hangs on speech it does not account for.
    scale.longestPhone = 45;
    // 0.2 s: shorter runs of speech under silence are breath and the edges
    // of words.
    scale.shortestSpeech = 20;
    // A voice fitted well puts its median word at -1; the allowance lifts a
    // reading by as much as its median lies below that, up to half a nat,
    // all of it down to a median of -4.5, none from -6, where only another
    // sentence lies; and it fades out between a range of 25 dB (clean) and
    // 15 dB (speech in noise at 10 dB).
    scale.voice.wellFitted = -1.0;
    scale.voice.largest = 0.5;
    scale.voice.fullAbove = -4.5;
    scale.voice.noneBelow = -6.0;
    scale.voice.noisyRangeDb = 15.0;
    scale.voice.cleanRangeDb = 25.0;
    // A reading of the text has its median word near -2 and a third of its
    // frames agreeing with the loop (evidence near -0.2 with the agreement
    // worth 6 nats), another sentence -5.5 and a tenth (near -5): half the
    // score is kept at -3, and 0.4 keeps 88 % at -2.2 and 0.3 % at -5.3. In
    // noise the midpoint lies up to a nat lower, over the range at which
    // the voice's allowance fades.
    scale.said.agreementWeight = 6.0;
    scale.said.midpoint = -3.0;
    scale.said.spread = 0.4;
    scale.said.noiseAllowance = 1.0;
    scale.said.noisyRangeDb = 15.0;
    scale.said.cleanRangeDb = 25.0;
    return scale;
}();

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
    double voiceAllowance = 0;         // nats per frame that every word's ratio was lifted by
    double agreement = 0;              // share of the words' frames where the phone loop took the aligned phone
    double said = 1;                   // 0 to 1: the share of the score kept on the evidence that the text was said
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

// The allowance for the voice (nats per frame) of a reading whose words'
// ratios are `wordRatios`, in a recording of range `rangeDb` (see
// dynamicRange()).
double voiceAllowance(std::vector<double> wordRatios, double rangeDb, const VoiceAllowance& voice);

// The assessment of a sentence of `words` words from the alignment's
// segments (phones carrying their word index, and silences), the phone
// loop's frame scores, which frames are speech and the recording's range
// (dB; 0, unknown, allows nothing for the voice), and the phone that the
// loop took at each frame (none: the text's evidence is not weighed, and
// the whole score is kept). Words without a phone in the alignment score 0.
Assessment assessAlignment(const std::vector<Segment>& alignment, std::size_t words,
                           const std::vector<double>& loopFrames, const std::vector<bool>& speech,
                           ScoreScale scale = kDefaultScale, double rangeDb = 0,
                           const std::vector<std::string>& loopPhones = {});

// The share of the score kept (0 to 1) for a reading whose words' ratios are
// `wordRatios` and whose words' frames agree with the phone loop's phones in
// the share `agreement`, in a recording of range `rangeDb` (0, unknown,
// counts as noise).
double textSaid(std::vector<double> wordRatios, double agreement, double rangeDb, const TextEvidence& said);

}  // namespace vokt::reference::pocketsphinx

#endif
