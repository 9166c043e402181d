// What the parent needs of its console: whether standard error is a
// terminal (for the progress line), and a flag that Ctrl-C or a request to
// terminate sets, so the run can stop its workers and still write what it has.
#ifndef VOKT_EVAL_CONSOLE_SIGNALS_H
#define VOKT_EVAL_CONSOLE_SIGNALS_H

namespace vokt::eval {

bool standardErrorIsTerminal();

// From now on an interrupt sets the flag instead of ending the program.
void catchInterrupts();
bool interruptRequested();

}  // namespace vokt::eval

#endif
