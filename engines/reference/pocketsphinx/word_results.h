// The words of an assessment as the back end's callers see them: each word
// of the sentence as written, its accuracy, the seconds that its phones take
// in the alignment, and its kind (pocketsphinx_back_end.h gives the rule).
#ifndef VOKT_REFERENCE_POCKETSPHINX_WORD_RESULTS_H
#define VOKT_REFERENCE_POCKETSPHINX_WORD_RESULTS_H

#include <vector>

#include <vokt/reference/back_end.h>
#include <vokt/reference/pocketsphinx/pronunciation_score.h>
#include <vokt/reference/sentence_words.h>

namespace vokt::reference::pocketsphinx {

// One entry for each of `words`, whose accuracies and phones `assessment`
// holds in the same order; times no later than `audioSeconds`.
std::vector<WordScore> wordScores(const Assessment& assessment, const std::vector<SentenceWord>& words,
                                  double audioSeconds);

}  // namespace vokt::reference::pocketsphinx

#endif
