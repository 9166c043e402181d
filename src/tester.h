// One run of the tester, from the argument vector to the exit status: parse,
// run, report. Failures travel as data or as EngineError up to here, the one
// place that turns them into a message and a status.
#ifndef VOKT_TESTER_H
#define VOKT_TESTER_H

namespace vokt {

class Console;

int runTester(int argc, const char* const* argv, Console& console);

}  // namespace vokt

#endif
