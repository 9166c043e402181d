// What the parent needs of its console: whether standard error is a
// terminal (for the progress line), whether standard output takes Unicode
// (for the words' bars), and a flag that Ctrl-C or a request to
// terminate sets, so the run can stop its workers and still write what it has.
#ifndef VOKT_EVAL_CONSOLE_SIGNALS_H
#define VOKT_EVAL_CONSOLE_SIGNALS_H

namespace vokt::eval {

bool standardErrorIsTerminal();

// Whether standard output may be drawn on in Unicode: not when NO_COLOR is
// set (to anything but nothing), nor where the terminal's character set is
// not UTF-8 (on POSIX, the locale that LC_ALL, LC_CTYPE or LANG names, the
// first one set; on Windows, the console's output code page).
bool standardOutputTakesUnicode();

// From now on an interrupt sets the flag instead of ending the program.
void catchInterrupts();
bool interruptRequested();

}  // namespace vokt::eval

#endif
