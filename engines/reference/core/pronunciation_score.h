// Goodness of pronunciation: how much worse the audio fits the sentence, as
// forced alignment lays it out, than it fits the best free sequence of
// phones. Per word, that log-likelihood ratio per frame is near zero for a
// word said as written and falls well below for a word said otherwise.
//
// The score is half word by word and half whole sentence: the mean of the
// words' scores (each word's ratio through a logistic, every word counting
// the same however short, so one wrong word out of five costs about a fifth
// of that half), and the mean ratio through a logistic of its own, which
// keeps a clear reading and another sentence far apart whatever the voice.
#ifndef VOKT_REFERENCE_PRONUNCIATION_SCORE_H
#define VOKT_REFERENCE_PRONUNCIATION_SCORE_H

#include <vector>

#include "decoder.h"

namespace vokt::reference {

struct Logistic {
    double midpoint;  // log-likelihood ratio (nats per frame) that maps to 50
    double spread;    // nats per frame from 50 to about 73
    double operator()(double ratio) const;  // 0 to 100
};

struct ScoreScale {
    Logistic word;
    Logistic sentence;
};

// Calibrated on the benchmark's tuning set of synthesised speech: the scale
// whose worst voice and speed keeps the right sentence's median score
// furthest above 70 and a wrong sentence's furthest below 30. Voices differ:
// how well the model fits a voice moves every word's ratio, so a scale tuned
// to one voice alone would not carry over.
inline constexpr ScoreScale kDefaultScale{{-3.8, 0.5}, {-4.0, 0.6}};

// The phone loop's acoustic score of each frame, each segment's score spread
// evenly over its frames; frames the loop left out score 0.
std::vector<double> frameScores(const std::vector<Segment>& loop, int frames);

// The log-likelihood ratio per frame of one aligned word.
double wordRatio(const Segment& word, const std::vector<double>& loopFrames);

// 0 to 100 from an alignment's word segments (silences are skipped) and the
// phone loop's frame scores. An alignment without words scores 0.
double pronunciationScore(const std::vector<Segment>& alignment, const std::vector<double>& loopFrames,
                          ScoreScale scale = kDefaultScale);

}  // namespace vokt::reference

#endif
