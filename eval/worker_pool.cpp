/*
 * Runs a source's items through a fixed number of worker slots. One controlling thread makes the
 * decisions, while a reader thread per worker turns bytes into events on a shared, locked queue.
 * Slots, items and callbacks are used by the controlling thread alone, so they need no lock. Each
 * turn hands items to idle workers, waits for one event or the nearest deadline, then settles
 * answers, ended workers and timeouts. A serial number ties each event to its worker, so leftovers
 * of a replaced one are dropped. A worker must be retired before it is destroyed, so that its
 * thread is joined.
 */
#include "worker_pool.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <vokt/eval/number_text.h>

#include "protocol.h"
#include "worker_process.h"

namespace vokt::eval {
namespace {

using Clock = std::chrono::steady_clock;

// What a worker's reader thread reports: a frame, or the end of the stream.
struct Event {
    std::uint64_t serial = 0;
    std::optional<Frame> frame;
    std::string trouble;  // at the end: bytes that were no frame, if so
};

// Many readers push and the pool's thread pops. There is no size limit, so a reader does not wait
// for the pool, and a worker's output is drained even while a callback runs.
class EventQueue {
public:
    void push(Event event) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(std::move(event));
        }
        ready_.notify_one();
    }
    // Waits until an event or the deadline.
    std::optional<Event> pop(Clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested before any waiting, so an event already queued is returned even
        // when the deadline has passed.
        ready_.wait_until(lock, deadline, [this] { return !events_.empty(); });
        if (events_.empty()) return std::nullopt;
        Event event = std::move(events_.front());
        events_.pop_front();
        return event;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Event> events_;
};

// A hello takes a worker from Starting to Idle, and each item takes it to Busy and back. Ended is
// final: the slot then gets a new Worker.
enum class WorkerState { Starting, Idle, Busy, Ended };

struct Worker {
    std::uint64_t serial = 0;
    // Null once retired, so a second retire does nothing.
    std::unique_ptr<WorkerProcess> process;
    std::thread reader;
    WorkerState state = WorkerState::Starting;
    std::optional<ManifestItem> item;  // while busy
    Clock::time_point since;           // when it started, or took its item

    // Ends the process (at once, or by closing its input), and says how it ended.
    std::string retire(bool killNow) {
        if (!process) return "ended";
        if (killNow)
            process->kill();
        else
            process->closeInput();
        // The reader sits in a blocking read until the worker's end of the pipe closes, so the
        // worker must be told to end before this join. The process object is destroyed only
        // afterwards, because the reader still uses it. Without the kill, the join lasts as long
        // as the worker takes to finish.
        if (reader.joinable()) reader.join();
        std::string how = process->wait();
        process.reset();
        state = WorkerState::Ended;
        return how;
    }
};

// Runs on the worker's own thread. The end event is pushed once, after any frames, whether the
// stream closed or its bytes made no sense.
void readFrames(WorkerProcess& process, std::uint64_t serial, EventQueue& queue) {
    FrameDecoder decoder;
    char buffer[65536];
    std::string trouble;
    try {
        for (;;) {
            const std::size_t n = process.read(buffer, sizeof buffer);
            if (n == 0) break;
            // One read may bring part of a frame or several, so the complete ones are all queued
            // before the next read.
            decoder.feed(buffer, n);
            while (std::optional<Frame> frame = decoder.next()) queue.push(Event{serial, std::move(frame), {}});
        }
    } catch (const ProtocolError& error) {
        // The parent ends the worker on seeing this.
        trouble = std::string("the worker sent bytes that are no frame: ") + error.what();
    }
    queue.push(Event{serial, std::nullopt, trouble});
}

// The record of an item, before its outcome is filled in.
ItemRecord recordOf(ManifestItem&& item) {
    // The texts and tags are moved out, so the item is spent afterwards; callers reset it.
    ItemRecord record;
    record.line = item.line;
    record.operation = item.operation;
    record.audio = std::move(item.audio);
    record.text = std::move(item.text);
    record.expected = std::move(item.expected);
    record.tags = std::move(item.tags);
    return record;
}

std::string secondsText(double seconds) { return general(seconds); }

class Pool {
public:
    Pool(const PoolSettings& settings, ItemSource& source, const PoolCallbacks& callbacks)
        : settings_(settings), source_(source), callbacks_(callbacks) {}

    ~Pool() {
        // Finds live workers when something was raised out of run, such as a failed start. Their
        // readers must be joined before queue_ goes.
        for (auto& worker : workers_) worker->retire(true);
    }

    PoolResult run() {
        // Zero jobs counts as one: without a worker no item would go out and the loop below would
        // not end.
        const unsigned jobs = settings_.jobs == 0 ? 1 : settings_.jobs;
        for (unsigned i = 0; i < jobs; ++i) workers_.push_back(startWorker());
        // Every first worker has its engine before the first item goes out.
        while (anyStarting()) {
            if (std::optional<PoolResult> end = step()) return *end;
        }
        if (callbacks_.ready) callbacks_.ready();
        for (;;) {
            dispatch();
            // Tested after dispatch, which is where the end of the source is noticed. A
            // replacement that is still starting does not hold the run open, as no item is left
            // for it.
            if (!anyBusy() && sourceDone_) break;
            if (std::optional<PoolResult> end = step()) return *end;
        }
        finish();
        return PoolResult{};
    }

private:
    std::unique_ptr<Worker> startWorker() {
        auto worker = std::make_unique<Worker>();
        // Serials are not reused: with two jobs the first workers are 1 and 2, and the first
        // replacement is 3.
        worker->serial = ++serials_;
        worker->process = std::make_unique<WorkerProcess>(settings_.executable, settings_.progId);
        worker->since = Clock::now();
        WorkerProcess& process = *worker->process;
        const std::uint64_t serial = worker->serial;
        // The thread refers to the heap-held process, which stays put when the Worker's pointer
        // moves into workers_, and to this Pool's queue.
        worker->reader = std::thread([&process, serial, this] { readFrames(process, serial, queue_); });
        return worker;
    }

    bool anyStarting() const {
        for (const auto& worker : workers_)
            if (worker->state == WorkerState::Starting) return true;
        return false;
    }
    bool anyBusy() const {
        for (const auto& worker : workers_)
            if (worker->state == WorkerState::Busy) return true;
        return false;
    }

    void dispatch() {
        for (auto& worker : workers_) {
            if (worker->state != WorkerState::Idle || sourceDone_) continue;
            ManifestItem item;
            ItemFrame frame;
            if (!source_.next(item, frame.audio, frame.text)) {
                sourceDone_ = true;
                return;
            }
            // The ordinal travels as the frame's id and must come back in the result, where handle
            // compares the two.
            frame.id = item.ordinal;
            frame.operation = item.operation;
            worker->item = std::move(item);
            worker->state = WorkerState::Busy;
            worker->since = Clock::now();
            // A worker gone before it read the item shows as ended: the item
            // is recorded as crashed then.
            worker->process->write(encodeFrame(frame));
        }
    }

    // Waits for one event or the next deadline and deals with it; a value
    // when the run must stop.
    std::optional<PoolResult> step() {
        if (callbacks_.interrupted && callbacks_.interrupted()) return stopAll(PoolEnd::Interrupted, {});
        // The wait is one tick, or less if a starting or busy worker reaches its limit sooner:
        // with a 50 ms tick and a worker 20 ms from its limit, 20 ms. Idle workers have no limit.
        Clock::time_point deadline = Clock::now() + settings_.tick;
        for (const auto& worker : workers_) {
            if (worker->state != WorkerState::Busy && worker->state != WorkerState::Starting) continue;
            const auto limit = worker->since + std::chrono::duration_cast<Clock::duration>(
                                                   worker->state == WorkerState::Starting ? settings_.startupTimeout()
                                                                                          : settings_.timeout);
            if (limit < deadline) deadline = limit;
        }
        std::optional<PoolResult> end;
        // The event is dealt with before the timeouts, so an answer taken just past its limit
        // still counts as an answer.
        if (std::optional<Event> event = queue_.pop(deadline)) end = handle(*event);
        if (!end) end = checkTimeouts();
        if (callbacks_.tick) callbacks_.tick();
        return end;
    }

    Worker* bySerial(std::uint64_t serial) {
        // A worker killed for a timeout still leaves an end event behind. Its slot by then holds
        // another serial, so the event finds no worker and cannot end the replacement.
        for (auto& worker : workers_)
            if (worker->serial == serial && worker->state != WorkerState::Ended) return worker.get();
        return nullptr;
    }

    std::optional<PoolResult> handle(Event& event) {
        Worker* worker = bySerial(event.serial);
        if (worker == nullptr) return std::nullopt;  // from a worker already ended
        if (!event.frame) return ended(*worker, event.trouble);
        if (const auto* hello = std::get_if<HelloFrame>(&*event.frame)) {
            if (worker->state != WorkerState::Starting) return misbehaved(*worker, "a second hello");
            // This stops the whole run even when the hello comes from a replacement started
            // midway.
            if (!hello->ready) return stopAll(PoolEnd::EngineUnavailable, hello->reason);
            worker->state = WorkerState::Idle;
            if (callbacks_.engineReady) callbacks_.engineReady(hello->module, hello->model, hello->words);
            return std::nullopt;
        }
        const auto* result = std::get_if<ResultFrame>(&*event.frame);
        // The state is tested before the id because only a busy worker has an item to compare
        // with.
        if (result == nullptr || worker->state != WorkerState::Busy || result->id != worker->item->ordinal)
            return misbehaved(*worker, "an answer to no item it was given");
        ItemRecord outcome = recordOf(std::move(*worker->item));
        if (result->ok) {
            outcome.status = Status::Ok;
            if (outcome.operation == Operation::Assess) {
                outcome.score = result->score;
                outcome.words = result->words;
                outcome.wordsError = result->wordsError;
            } else {
                outcome.sentence = result->sentence;
                judgeRecognition(outcome);
            }
        } else {
            outcome.status = Status::Failed;
            outcome.hresult = result->hresult;
            outcome.description = result->description;
        }
        outcome.seconds = result->seconds;
        worker->item.reset();
        worker->state = WorkerState::Idle;
        // Called without a test, unlike the other callbacks, so it must be set.
        callbacks_.finished(outcome);
        return std::nullopt;
    }

    std::optional<PoolResult> misbehaved(Worker& worker, const std::string& what) {
        return ended(worker, "the worker sent " + what);
    }

    // The worker has gone, or must go: record its item, if any, and start
    // another in its place.
    std::optional<PoolResult> ended(Worker& worker, const std::string& trouble) {
        // State and time are taken before retire, which changes the state and waits for the
        // process.
        const WorkerState state = worker.state;
        const double seconds = std::chrono::duration<double>(Clock::now() - worker.since).count();
        const std::string how = worker.retire(true);
        const std::string why = trouble.empty() ? std::string() : trouble + "; ";
        if (state == WorkerState::Starting)
            return stopAll(PoolEnd::EngineUnavailable, "the speech engine \"" + settings_.progId +
                                                           "\" is not available: " + why +
                                                           "the worker ended while creating it: " + how);
        // An idle worker matches neither case: it has no item to record and is simply replaced.
        if (state == WorkerState::Busy) {
            ItemRecord outcome = recordOf(std::move(*worker.item));
            outcome.status = Status::Crashed;
            outcome.description = why + "the worker ended during the call: " + how;
            outcome.seconds = seconds;
            worker.item.reset();
            callbacks_.finished(outcome);
        }
        return replace(worker);
    }

    std::optional<PoolResult> replace(Worker& worker) {
        for (auto& slot : workers_) {
            if (slot.get() == &worker) {
                // The assignment destroys the old Worker, so the caller's reference is dead on
                // return. The vector keeps its size, so a loop over the slots can go on.
                slot = startWorker();
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<PoolResult> checkTimeouts() {
        const auto now = Clock::now();
        for (auto& slot : workers_) {
            Worker& worker = *slot;
            if (worker.state != WorkerState::Busy && worker.state != WorkerState::Starting) continue;
            const double seconds = std::chrono::duration<double>(now - worker.since).count();
            const double limit =
                worker.state == WorkerState::Starting ? settings_.startupTimeout().count() : settings_.timeout.count();
            if (seconds < limit) continue;
            if (worker.state == WorkerState::Starting) {
                worker.retire(true);
                return stopAll(PoolEnd::EngineUnavailable, "the speech engine \"" + settings_.progId +
                                                               "\" is not available: it was not created within " +
                                                               secondsText(limit) + " s");
            }
            ItemRecord outcome = recordOf(std::move(*worker.item));
            outcome.status = Status::Timeout;
            outcome.description =
                "no answer within " + secondsText(settings_.timeout.count()) + " s; the worker was ended";
            outcome.seconds = seconds;
            worker.item.reset();
            worker.retire(true);
            // The outcome is reported before the replacement is started, so it is not lost if that
            // start raises.
            callbacks_.finished(outcome);
            if (std::optional<PoolResult> end = replace(worker)) return end;
        }
        return std::nullopt;
    }

    PoolResult stopAll(PoolEnd end, std::string reason) {
        // An item still with a worker here gets no finished call.
        for (auto& worker : workers_) worker->retire(true);
        return PoolResult{end, std::move(reason)};
    }

    // The work is done: each worker finishes at the end of its input; one
    // that does not in a while is ended.
    void finish() {
        // All inputs are closed first, so the workers wind down side by side within one shared ten
        // seconds.
        for (auto& worker : workers_)
            if (worker->process) worker->process->closeInput();
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            bool left = false;
            for (auto& worker : workers_) left = left || worker->state != WorkerState::Ended;
            if (!left || Clock::now() >= deadline) break;
            if (std::optional<Event> event = queue_.pop(deadline)) {
                // Late frames, such as a replacement's hello, are ignored. Once the end event is
                // here the reader has finished reading, so its join is short.
                if (Worker* worker = bySerial(event->serial); worker != nullptr && !event->frame) worker->retire(false);
            }
        }
        // Kills those still left at the deadline; for the others it does nothing.
        for (auto& worker : workers_) worker->retire(true);
    }

    const PoolSettings& settings_;
    ItemSource& source_;
    const PoolCallbacks& callbacks_;
    EventQueue queue_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::uint64_t serials_ = 0;
    bool sourceDone_ = false;
};

}  // namespace

PoolResult runPool(const PoolSettings& settings, ItemSource& source, const PoolCallbacks& callbacks) {
    // The pool lives for this one call on the caller's thread, which is also where the source and
    // the callbacks are called.
    Pool pool(settings, source, callbacks);
    return pool.run();
}

}  // namespace vokt::eval
