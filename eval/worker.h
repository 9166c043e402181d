// The worker's side of a run: the engine created once, then one engine call
// for each item the parent sends, until the parent closes the input.
#ifndef VOKT_EVAL_WORKER_H
#define VOKT_EVAL_WORKER_H

#include <stdexcept>
#include <string>
#include <vector>

#include <vokt/com_ptr.h>
#include <vokt/speech_engine.h>
#include <vokt/word_scores.h>

#include "protocol.h"
#include "worker_process.h"

namespace vokt::eval {

// Makes the one call an item asks for. Never raises: a failed call, or an
// input file that is not there, is a result that says so. With `words` (the
// engine's IWordScores), an Assess that succeeds has its words read too.
ResultFrame callEngine(ISpeechEngine& engine, const ItemFrame& item, IWordScores* words = nullptr);

// The most words one assessment may give: no sentence comes near it, and an
// engine that claims more is faulty.
inline constexpr long kMaxWords = 10000;
// The most bytes the words' texts (word and heard) of one assessment may
// take together, so that a faulty engine cannot swell a result past what a
// frame carries.
inline constexpr std::size_t kMaxWordBytes = 1u << 20;

// What is wrong with the words an engine gave, as a record keeps it in
// "words_error" (words counted from 1: "word 2's score 140 is outside 0 to
// 100").
class FaultyWords : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the words of the engine's last assessment and checks each thing the
// engine says; raises FaultyWords at the first fault: a count below 0 or
// above kMaxWords, a call that fails, a word that is null or no text, a
// score not finite or outside 0 to 100, a span not finite, negative or
// backwards, an unknown kind.
std::vector<WordRecord> readWordScores(IWordScores& scores);

// Whether the engine offers IWordScores; `scores` holds it when it does.
WordScoresOffer findWordScores(IUnknown& engine, ComPtr<IWordScores>& scores);

// Asks the engine to describe its model, if it offers IEngineDescription
// (which may load the model). A failure is an answer that says so.
ModelDescription describeModel(IUnknown& engine);

// The worker mode's whole life; returns its exit status.
int runWorker(WorkerChannel& channel, const std::string& progId);

// The worker mode from the program's arguments (the worker-mode argument,
// the ProgID, then whatever names the channel).
int runWorkerMode(const std::vector<std::string>& arguments);

}  // namespace vokt::eval

#endif
