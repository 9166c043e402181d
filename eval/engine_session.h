// The engine one worker keeps for its whole life: its thread in a COM
// apartment and one instance of the class registered under a ProgID.
#ifndef VOKT_EVAL_ENGINE_SESSION_H
#define VOKT_EVAL_ENGINE_SESSION_H

#include <optional>
#include <string>

#include "engine/apartment.h"
#include <vokt/com_ptr.h>
#include "engine/engine_creation.h"
#include <vokt/speech_engine.h>

namespace vokt::eval {

class EngineSession {
public:
    explicit EngineSession(const std::string& progId);
    ~EngineSession() { close(); }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // Null when creation failed.
    ISpeechEngine* engine() const noexcept { return engine_.get(); }
    // Why there is no engine, on one line: "the speech engine "X" is not
    // available: CLSIDFromProgID failed with 0x800401F3 (Invalid class string)".
    const std::string& failure() const noexcept { return failure_; }

    void close() noexcept;

private:
    ComApartment apartment_;  // declared first: it outlives the engine
    ComPtr<ISpeechEngine> engine_;
    std::string failure_;
};

// Text on one line, without the white space around it.
std::string oneLine(std::string text);

}  // namespace vokt::eval

#endif
