// Holds one engine for as long as its user needs it: COM initialised on the
// calling thread, one instance of the class registered under a ProgID, and
// both undone in reverse order at close.
#ifndef VOKT_ENGINE_ENGINE_SCOPE_H
#define VOKT_ENGINE_ENGINE_SCOPE_H

#include <optional>
#include <string>

#include <vokt/com_ptr.h>
#include <vokt/speech_engine.h>

#include <vokt/engine/com_apartment.h>
#include <vokt/engine/engine_creation.h>

namespace vokt {

class EngineScope {
public:
    explicit EngineScope(const std::string& progId);
    ~EngineScope() { close(); }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

    // Borrowed by the engine's users; null when creation failed.
    ISpeechEngine* engine() const noexcept { return engine_.get(); }
    // Why there is no engine; set exactly when engine() is null.
    const std::optional<CreationFailure>& creationFailure() const noexcept { return failure_; }

    // Releases the engine, then uninitialises COM. Runs once, whichever path
    // leaves the run.
    void close() noexcept;

private:
    ComApartment apartment_;  // declared first: it outlives the engine
    ComPtr<ISpeechEngine> engine_;
    std::optional<CreationFailure> failure_;
};

}  // namespace vokt

#endif
