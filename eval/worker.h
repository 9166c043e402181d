// The worker's side of a run: the engine created once, then one engine call
// for each item the parent sends, until the parent closes the input.
#ifndef VOKT_EVAL_WORKER_H
#define VOKT_EVAL_WORKER_H

#include <string>
#include <vector>

#include <vokt/speech_engine.h>

#include "protocol.h"
#include "worker_process.h"

namespace vokt::eval {

// Makes the one call an item asks for. Never raises: a failed call, or an
// input file that is not there, is a result that says so.
ResultFrame callEngine(ISpeechEngine& engine, const ItemFrame& item);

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
