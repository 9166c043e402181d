/*
 * Answers the same console questions through the Windows console API, with an atomic flag because
 * Windows runs the control handler on a thread of its own.
 */
#include "console_signals.h"

#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

namespace vokt::eval {
namespace {

std::atomic<bool> gInterrupted{false};

BOOL WINAPI onControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        gInterrupted.store(true);
        // TRUE ends the handling here, so the default handler, which would end the process, is not
        // reached.
        return TRUE;
    }
    return FALSE;
}

}  // namespace

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool standardOutputTakesUnicode() {
    const char* noColor = std::getenv("NO_COLOR");
    if (noColor != nullptr && *noColor != '\0') return false;
    return GetConsoleOutputCP() == CP_UTF8;
}

void catchInterrupts() { SetConsoleCtrlHandler(onControl, TRUE); }

bool interruptRequested() { return gInterrupted.load(); }

}  // namespace vokt::eval
