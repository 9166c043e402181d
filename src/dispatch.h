// Hands the run to the dialogue that the function name selects, or answers an
// unknown name with the list of available functions.
#ifndef VOKT_DISPATCH_H
#define VOKT_DISPATCH_H

#include <string>

#include <vokt/speech_engine.h>

namespace vokt {

class Console;

enum class DispatchOutcome {
    Completed,  // a dialogue or the unknown-function reply ran to its end
    NoEngine,   // a dialogue was selected but there is no engine: nothing was written
};

// Names match byte for byte over their whole length: case counts, and no
// prefix or surrounding blank matches. An engine failure propagates as an
// EngineError from the failing call.
DispatchOutcome dispatchCommand(const std::string& functionName, ISpeechEngine* engine,
                                const std::string& firstArgument, const std::string& secondArgument, Console& console);

}  // namespace vokt

#endif
