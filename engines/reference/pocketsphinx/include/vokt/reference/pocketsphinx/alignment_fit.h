// How well each of two sentences one word apart fits a reading, for Recog's
// second look at them.
//
// The sentence search picks the sentence whose path fits the audio best. Of
// sentences one word apart it picks the longer word too often where a reader
// slurs a short one ("a", "of", "it"): the longer word's phones squeeze into
// the frames of the short word and of its neighbours, down to three frames a
// phone (the least that its three states take), and still fit a little
// better. Squeezed phones are the mark of a text that was not read: laid on
// learners' readings of their own text, a ninth of the phones hold three
// frames; with one word replaced, a fifth; on another sentence, a third. So
// the sentences one word apart from the one that the search picked are each
// laid on the audio by forced alignment, and a phone that holds fewer than
// five frames costs for each frame it lacks.
#ifndef VOKT_REFERENCE_POCKETSPHINX_ALIGNMENT_FIT_H
#define VOKT_REFERENCE_POCKETSPHINX_ALIGNMENT_FIT_H

#include <string>
#include <vector>

#include <vokt/reference/pocketsphinx/alignment.h>

namespace vokt::reference::pocketsphinx {

struct DurationPrice {
    int shortestPhone = 0;    // frames that a phone holds in speech at the least
    double natsPerFrame = 0;  // what each frame that a phone lacks of that costs
    double switchMargin = 0;  // nats by which another sentence must fit better to be answered
};

// Tuned on the tuning halves of the benchmarks' corpora (synthetic voices in
// clean speech and in noise, and learners' speech), never on the evaluation
// halves. Phones of five frames and more cost nothing; one of three, the
// least that its states take, costs 100 nats. A sentence that the search
// did not pick is answered only when it fits better by 60 nats: the search
// scores each senone from more Gaussians than the alignment does, and alone
// it chooses better (the alignment's fit without the price picks fewer of
// these sentences right than the search).
inline constexpr DurationPrice kDurationPrice = [] {
    DurationPrice price{};
    price.shortestPhone = 5;
    price.natsPerFrame = 50.0;
    price.switchMargin = 60.0;
    return price;
}();

// The alignment's acoustic score (nats), less the price of its phones that
// hold fewer frames than `price.shortestPhone`. Silences are not priced:
// a short pause is as good as a long one.
double alignmentFit(const std::vector<Segment>& alignment, const DurationPrice& price);

// Whether two sentences have as many words and differ in exactly one.
bool oneWordApart(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace vokt::reference::pocketsphinx

#endif
