// What a run or a merge says of word scores: whether the engine gives them,
// as its workers found out, and how many Assess items carry words, as the
// records show. The summary prints it after the model, and the report
// shows it as the fact "Words".
#ifndef VOKT_EVAL_WORDS_FACT_H
#define VOKT_EVAL_WORDS_FACT_H

#include <cstdint>
#include <string>
#include <vector>

#include <vokt/eval/item_record.h>

#include "protocol.h"

namespace vokt::eval {

class WordsFact {
public:
    // Each record of the run or the merge.
    void add(const ItemRecord& record);
    // Each worker's answer, as it has its engine.
    void setEngineWords(const WordScoresOffer& offer);

    // "given by the engine: 3 of 4 Assess items that ended ok carry words",
    // "no word scores (the engine does not offer them)", or why it is not
    // known; with no worker's answer (a merge, or a run that made no engine
    // call), the count alone.
    std::string text() const;

private:
    std::string counts() const;

    std::vector<std::string> answers_;  // each once, in the order first given
    bool offered_ = false;              // the first worker's engine gives them
    std::uint64_t assessOk_ = 0;
    std::uint64_t withWords_ = 0;
    std::uint64_t faulty_ = 0;
};

}  // namespace vokt::eval

#endif
