// The parent's side of a run: a pool of worker processes, each fed one item
// at a time. A worker that ends in the middle of an item, or takes longer
// than the timeout over one, is ended and replaced, and the item is given
// the status that says so; the run goes on with the rest.
#ifndef VOKT_EVAL_WORKER_POOL_H
#define VOKT_EVAL_WORKER_POOL_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <vokt/eval/item_record.h>

#include "manifest.h"
#include "protocol.h"

namespace vokt::eval {

// The items to run, in order, each with the paths its engine call is given.
class ItemSource {
public:
    virtual ~ItemSource() = default;
    // False when there are no more.
    virtual bool next(ManifestItem& item, std::string& audioPath, std::string& text) = 0;
};

struct PoolSettings {
    std::string executable;  // the program to start as a worker
    std::string progId;
    unsigned jobs = 1;
    std::chrono::duration<double> timeout{120.0};
    // How long a worker may take to create the engine: never less than a
    // minute, since a model may take long to load on a busy machine even
    // when every item is quick.
    std::chrono::duration<double> startupTimeout() const {
        return timeout < std::chrono::duration<double>(60.0) ? std::chrono::duration<double>(60.0) : timeout;
    }
    // How often the pool looks at the interruption flag and calls tick.
    std::chrono::milliseconds tick{50};
};

enum class PoolEnd { Finished, Interrupted, EngineUnavailable };

struct PoolResult {
    PoolEnd end = PoolEnd::Finished;
    std::string reason;  // EngineUnavailable: why
};

struct PoolCallbacks {
    std::function<void()> ready;                      // once every first worker has its engine, before any item
    std::function<void(const ItemRecord&)> finished;  // each item as it finishes
    std::function<void()> tick;                       // now and then, for progress
    std::function<bool()> interrupted;                // true: stop the workers and return
    // Each worker that has its engine, with the path of the engine's module
    // (empty if the worker could not tell), what the engine said of its
    // model and whether it gives word scores.
    std::function<void(const std::string& module, const ModelDescription& model, const WordScoresOffer& words)>
        engineReady;
};

// Runs every item of `source`. No item is handed out before every worker
// first started has its engine, so an engine that cannot be created stops
// the run before any item. Raises a std::runtime_error when no worker can
// be started at all.
PoolResult runPool(const PoolSettings& settings, ItemSource& source, const PoolCallbacks& callbacks);

}  // namespace vokt::eval

#endif
