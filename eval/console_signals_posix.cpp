/*
 * Turns SIGINT and SIGTERM into a flag that the run polls; the handler only stores to a lock-free
 * atomic.
 */
#include "console_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace vokt::eval {
namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onInterrupt(int) { gInterrupted.store(true); }

}  // namespace

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void catchInterrupts() {
    // The flags stay zero, without SA_RESTART, so a blocking call can return early with EINTR.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interruptRequested() { return gInterrupted.load(); }

}  // namespace vokt::eval
