/*
 * Answers the console questions with POSIX calls and keeps the interrupt flag. Once
 * catchInterrupts has run, SIGINT and SIGTERM set one atomic flag that interruptRequested polls;
 * the flag is not cleared here, so it stays set once raised.
 */
#include "console_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>

namespace vokt::eval {
namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Does nothing but a lock-free store, since a signal handler may only do what is
// async-signal-safe.
extern "C" void onInterrupt(int) { gInterrupted.store(true); }

}  // namespace

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool standardOutputTakesUnicode() {
    const char* noColor = std::getenv("NO_COLOR");
    if (noColor != nullptr && *noColor != '\0') return false;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        // "en_US.UTF-8", "C.utf8": the character set after the dot.
        std::string locale;
        for (const char* c = value; *c != '\0'; ++c)
            if (*c != '-') locale += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        const std::size_t dot = locale.find('.');
        // Four characters are compared, so "en_US.UTF-8@euro" passes too. LC_ALL=C has no dot and
        // answers false, even with LANG=en_US.UTF-8.
        return dot != std::string::npos && locale.compare(dot + 1, 4, "utf8") == 0;
    }
    return false;
}

void catchInterrupts() {
    struct sigaction action {};
    // The flags stay zero, so without SA_RESTART a blocking call may end with EINTR.
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interruptRequested() { return gInterrupted.load(); }

}  // namespace vokt::eval
