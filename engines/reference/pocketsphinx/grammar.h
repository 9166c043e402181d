// The decoder's grammars, as finite-state grammars of PocketSphinx: the
// candidate sentences, the forced alignment of a text phone by phone, and
// the silence that a scoring pass runs. Each takes the decoder's log base;
// the alignment's phones are dictionary words that `phoneWord` names.
#ifndef VOKT_REFERENCE_POCKETSPHINX_GRAMMAR_H
#define VOKT_REFERENCE_POCKETSPHINX_GRAMMAR_H

#include <pocketsphinx.h>
#include <sphinxbase/fsg_model.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vokt/reference/pocketsphinx/alignment.h>

namespace vokt::reference::pocketsphinx {

struct FsgDeleter {
    void operator()(fsg_model_t* fsg) const noexcept { fsg_model_free(fsg); }
};
using FsgModel = std::unique_ptr<fsg_model_t, FsgDeleter>;

// The word of silence between words, in every grammar.
inline constexpr char kSilenceWord[] = "<sil>";

// Any one of `sentences` (each a sequence of dictionary words), with
// optional silence between words: every path spells exactly one sentence.
FsgModel sentenceGrammar(const char* name, logmath_t* logmath, const std::vector<std::vector<std::string>>& sentences);

// The words' pronunciations (each word one or more), phone by phone, in
// order, with optional silence between words. `phoneWord(phone, last)`
// names the dictionary word that stands for a phone inside a word or at its
// end, so that the alignment tells where each word ends.
FsgModel alignmentGrammar(const char* name, logmath_t* logmath,
                          const std::vector<std::vector<Pronunciation>>& pronunciations,
                          const std::function<std::string(const std::string& phone, bool last)>& phoneWord);

// Silence from the first frame to the last: a search whose own work is next
// to nothing, for a pass that only scores the frames.
FsgModel silenceGrammar(const char* name, logmath_t* logmath);

}  // namespace vokt::reference::pocketsphinx

#endif
