/*
 * Builds the finite-state grammars as graphs of numbered states, where each transition consumes
 * one dictionary word. Every builder counts its states first, because the model is created with
 * that number, then sets the start and final states, adds the word transitions and last the
 * silence loops. Word transitions carry log probability 0, so they cost nothing and only the
 * silence loops weigh on a path. The caller owns the returned model, and an exception on the way
 * frees it.
 */
#include "grammar.h"

#include <vokt/reference/operation_error.h>

namespace vokt::reference::pocketsphinx {
namespace {

// A pause between words is common but not free: the decoder's own default.
constexpr float kSilenceProbability = 0.005f;

FsgModel makeGrammar(const char* name, logmath_t* logmath, int states, const char* what) {
    FsgModel fsg(fsg_model_init(name, logmath, 1.0f, states));
    if (!fsg) throw OperationError(ErrorKind::DecoderFailed, std::string("cannot build the ") + what + " grammar");
    return fsg;
}

}  // namespace

FsgModel sentenceGrammar(const char* name, logmath_t* logmath, const std::vector<std::vector<std::string>>& sentences) {
    // An upper bound: a sentence of n words needs only n - 1 inner states. Sentences of 3 and 2
    // words reserve 7 states and use 5.
    int states = 2;
    for (const auto& sentence : sentences) states += static_cast<int>(sentence.size());
    FsgModel fsg = makeGrammar(name, logmath, states, "sentence");
    // One chain of states per sentence, from the start state to the final
    // state.
    fsg->start_state = 0;
    fsg->final_state = 1;
    int next = 2;
    for (const auto& sentence : sentences) {
        int from = 0;
        for (std::size_t i = 0; i < sentence.size(); ++i) {
            // The last word goes to the shared final state. An empty sentence adds no transition.
            const int to = i + 1 == sentence.size() ? 1 : next++;
            fsg_model_trans_add(fsg.get(), from, to, 0, fsg_model_word_add(fsg.get(), sentence[i].c_str()));
            from = to;
        }
    }
    // State -1 puts the silence loop on every state.
    fsg_model_add_silence(fsg.get(), kSilenceWord, -1, kSilenceProbability);
    return fsg;
}

FsgModel alignmentGrammar(const char* name, logmath_t* logmath,
                          const std::vector<std::vector<Pronunciation>>& pronunciations,
                          const std::function<std::string(const std::string& phone, bool last)>& phoneWord) {
    const std::size_t words = pronunciations.size();
    int states = static_cast<int>(words) + 1;
    for (const auto& word : pronunciations) {
        bool any = false;
        for (const Pronunciation& phones : word) {
            // An empty pronunciation would otherwise take one state off the count.
            if (phones.empty()) continue;
            states += static_cast<int>(phones.size()) - 1;
            any = true;
        }
        // Without phones, no transition would lead from this word's boundary to the next, and the
        // final state would be out of reach.
        if (!any) throw OperationError(ErrorKind::DecoderFailed, "a word without phones reached the aligner");
    }
    // States: one at every boundary between words (state k before word k,
    // the last one final), then the states inside each pronunciation.
    FsgModel fsg = makeGrammar(name, logmath, states, "alignment");
    auto boundary = [](std::size_t k) { return static_cast<int>(k); };
    int next = boundary(words) + 1;
    fsg->start_state = boundary(0);
    fsg->final_state = boundary(words);
    for (std::size_t k = 0; k < words; ++k) {
        for (const Pronunciation& phones : pronunciations[k]) {
            int from = boundary(k);
            for (std::size_t p = 0; p < phones.size(); ++p) {
                const bool last = p + 1 == phones.size();
                // Alternatives share only their boundaries. Words with pronunciations of 3 phones,
                // and of 1 or 2, give 3 + 2 + 0 + 1 = 6 states: 0 to 2 are boundaries, 3 to 5
                // inner.
                const int to = last ? boundary(k + 1) : next++;
                fsg_model_trans_add(fsg.get(), from, to, 0,
                                    fsg_model_word_add(fsg.get(), phoneWord(phones[p], last).c_str()));
                from = to;
            }
        }
    }
    // Loops sit on boundaries only, so no pause can split a word's phones.
    for (std::size_t k = 0; k <= words; ++k)
        fsg_model_add_silence(fsg.get(), kSilenceWord, boundary(k), kSilenceProbability);
    return fsg;
}

FsgModel silenceGrammar(const char* name, logmath_t* logmath) {
    FsgModel fsg = makeGrammar(name, logmath, 2, "scoring");
    fsg->start_state = 0;
    fsg->final_state = 1;
    // This step makes the final state reachable; the loops added next absorb further silence.
    fsg_model_trans_add(fsg.get(), 0, 1, 0, fsg_model_word_add(fsg.get(), kSilenceWord));
    fsg_model_add_silence(fsg.get(), kSilenceWord, -1, kSilenceProbability);
    return fsg;
}

}  // namespace vokt::reference::pocketsphinx
