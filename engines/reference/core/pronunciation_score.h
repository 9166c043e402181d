// Goodness of pronunciation: how much worse the audio fits the sentence, as
// forced alignment lays it out, than it fits the best free sequence of
// phones. Per word, that log-likelihood ratio per frame is near zero for a
// word said as written and falls well below for a word said otherwise; a
// logistic turns it into 0 to 100, and the sentence's score is the mean of
// its words' scores. Every word counts the same, however short, so one wrong
// word out of five costs about a fifth of the score.
#ifndef VOKT_REFERENCE_PRONUNCIATION_SCORE_H
#define VOKT_REFERENCE_PRONUNCIATION_SCORE_H

#include <vector>

#include "decoder.h"

namespace vokt::reference {

struct ScoreScale {
    double midpoint;  // log-likelihood ratio (nats per frame) that scores 50
    double spread;    // nats per frame from 50 to about 73
};

// Calibrated on the benchmark's tuning set of synthesised speech: the scale
// whose worst voice and speed keeps the right sentence's median score
// furthest above 70 and a wrong sentence's furthest below 30. Voices differ:
// how well the model fits a voice moves every word's ratio, so a scale
// tuned to one voice alone would not carry over.
inline constexpr ScoreScale kDefaultScale{-3.8, 0.5};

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
