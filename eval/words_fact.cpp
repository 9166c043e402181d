/*
 * Turns the workers' answers and the records into one line about word scores. Answers are kept as
 * finished texts and records as three counters, so the two may come in either order before the
 * line is asked for.
 */
#include "words_fact.h"

#include <algorithm>

#include <vokt/eval/number_text.h>

namespace vokt::eval {

void WordsFact::add(const ItemRecord& record) {
    if (record.operation != Operation::Assess || record.status != Status::Ok) return;
    ++assessOk_;
    if (!record.words.empty()) ++withWords_;
    if (!record.wordsError.empty()) ++faulty_;
}

void WordsFact::setEngineWords(const WordScoresOffer& offer) {
    std::string text;
    switch (offer.answer) {
        case WordScoresAnswer::NotOffered:
            text = "no word scores (the engine does not offer them)";
            break;
        case WordScoresAnswer::Offered:
            text = "given by the engine";
            break;
        case WordScoresAnswer::Failed:
            text = "not known: " + offer.text;
            break;
    }
    // Must come before the insertion below: an empty list is what marks the first worker.
    if (answers_.empty()) offered_ = offer.answer == WordScoresAnswer::Offered;
    // Answers are compared by their text, so two failures with different reasons count as a
    // disagreement.
    if (std::find(answers_.begin(), answers_.end(), text) == answers_.end()) answers_.push_back(std::move(text));
}

std::string WordsFact::counts() const {
    // Avoids "0 of 0".
    if (assessOk_ == 0) return "no Assess item ended ok";
    std::string text = decimal(withWords_) + " of " + decimal(assessOk_) + " Assess items that ended ok carry words";
    if (faulty_ > 0)
        text += ", " + decimal(faulty_) + (faulty_ == 1 ? " has" : " have") + " none because the engine's were faulty";
    return text;
}

std::string WordsFact::text() const {
    if (answers_.empty()) return counts();
    std::string fact = answers_.front();
    // An engine that offers no word scores, or whose answer is not known, gets no count.
    if (offered_) fact += ": " + counts();
    if (answers_.size() == 1) return fact;
    // Workers started after the registration changed may have another engine.
    fact += " (the first worker's; the workers disagree, others said: ";
    for (std::size_t i = 1; i < answers_.size(); ++i) fact += (i > 1 ? "; " : "") + answers_[i];
    return fact + ")";
}

}  // namespace vokt::eval
