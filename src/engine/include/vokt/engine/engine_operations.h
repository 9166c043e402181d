// The engine's four operations as calls that return their out value or raise
// an EngineError. The in strings live for the one call; the out string passes
// to the caller, who owns it.
#ifndef VOKT_ENGINE_ENGINE_OPERATIONS_H
#define VOKT_ENGINE_ENGINE_OPERATIONS_H

#include <string>

#include <vokt/bstr.h>
#include <vokt/speech_engine.h>

namespace vokt {

class EngineOperations {
public:
    // Borrows the engine; the caller keeps it alive.
    explicit EngineOperations(ISpeechEngine& engine) noexcept : engine_(engine) {}

    double recordAndAssess(double recordTime, const std::string& sentence);
    UniqueBstr recordAndRecog(double recordTime, const std::string& candidateSentenceList);
    double assess(const std::string& wavFilename, const std::string& sentence);
    UniqueBstr recog(const std::string& wavFilename, const std::string& candidateSentenceList);

private:
    // Clears the thread's error information, so that what a failure finds
    // there afterwards can only be the engine's answer to this call.
    static void forgetEarlierErrorInfo();
    void check(const char* operation, HRESULT hr);

    ISpeechEngine& engine_;
};

}  // namespace vokt

#endif
