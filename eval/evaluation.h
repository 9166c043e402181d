// One invocation of vokt-eval from its arguments to its exit status: a run
// of a manifest, or a merge of results files. Output goes to the streams
// given, so tests can drive it.
#ifndef VOKT_EVAL_EVALUATION_H
#define VOKT_EVAL_EVALUATION_H

#include <ostream>
#include <string>
#include <vector>

namespace vokt::eval {

enum EvalExit : int {
    kExitDone = 0,        // everything ran (items that failed included) and every gate held
    kExitGateFailed = 1,  // a gate failed
    kExitCannotRun = 2,   // bad options, a malformed manifest, no engine, an unwritable results file
    kExitInternal = 3,    // vokt-eval itself could not go on
    // words alone: what it found instead of words to show.
    kExitNoSuchLine = 4,     // the results file holds no result for the manifest line
    kExitNotAssess = 5,      // the item is a Recog item
    kExitNoWords = 6,        // the item did not end ok, or the engine gave no words for it
    kExitInterrupted = 130,  // stopped by Ctrl-C or a request to terminate
};

struct EvalStreams {
    std::ostream& out;
    std::ostream& err;
    bool progress;  // whether err shows the progress line
    bool unicode;   // whether out may be drawn on in Unicode (words' bars)
};

// `executable` is the program to start workers from.
int runEvaluation(const std::vector<std::string>& arguments, const std::string& program, const std::string& executable,
                  EvalStreams streams);

}  // namespace vokt::eval

#endif
