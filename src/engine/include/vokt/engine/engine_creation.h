// Creating the engine: the class identifier looked up from the engine's
// programmatic identifier, then one in-process, local or remote instance.
#ifndef VOKT_ENGINE_ENGINE_CREATION_H
#define VOKT_ENGINE_ENGINE_CREATION_H

#include <optional>
#include <string>

#include <vokt/com_ptr.h>
#include <vokt/speech_engine.h>

namespace vokt {

// Why there is no engine: the call that failed, its status and whatever
// reason the platform left beside it (the loader's, or the server's own).
struct CreationFailure {
    std::string call;
    HRESULT hr = S_OK;
    std::string reason;
    // Lines to show after the failure, when the class is not registered: the
    // registry sources that were read (where the platform says), and how to
    // register an engine.
    std::string explanation;
};

struct EngineCreation {
    ComPtr<ISpeechEngine> engine;
    std::optional<CreationFailure> failure;  // set exactly when engine is null
};

// Creates an instance of the class registered under `progId`. Never raises: a
// missing engine is reported as data, since a run that never calls the engine
// does not need one.
EngineCreation tryCreateEngine(const std::string& progId);

// "CoCreateInstance failed with 0x80040154 (Class not registered)", and the
// reason after a colon when there is one.
std::string describeCreationFailure(const CreationFailure& failure);

// The same on one line, whatever the reason's shape, after what is missing:
// "the speech engine "X" is not available: CLSIDFromProgID failed with
// 0x800401F3 (Invalid class string)"; then the explanation, if any, on lines
// of its own. No LF at the end.
std::string describeUnavailableEngine(const std::string& progId, const CreationFailure& failure);

}  // namespace vokt

#endif
