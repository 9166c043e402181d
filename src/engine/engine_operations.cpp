/*
 * Wraps the engine's COM calls: the narrow arguments become BSTRs, the thread's error information
 * is cleared, the call is made, and check turns a failed status into an EngineError. The order
 * matters, because raiseEngineFailure reads whatever is pending as the answer to this call.
 */
#include <vokt/engine/engine_operations.h>

#include <vokt/engine/engine_error.h>
#include <vokt/engine/engine_string.h>

namespace vokt {

void EngineOperations::forgetEarlierErrorInfo() { SetErrorInfo(0, nullptr); }

// FAILED tests the sign, so S_FALSE (1) passes as success and E_FAIL (0x80004005) raises.
void EngineOperations::check(const char* operation, HRESULT hr) {
    if (FAILED(hr)) raiseEngineFailure(operation, hr, engine_);
}

double EngineOperations::recordAndAssess(double recordTime, const std::string& sentence) {
    const char* operation = "RecordAndAssess";
    UniqueBstr sentenceArg = toEngineString(sentence, operation);
    // Returned as 0.0 if the engine succeeds without writing a score.
    double score = 0.0;
    forgetEarlierErrorInfo();
    check(operation, engine_.RecordAndAssess(recordTime, sentenceArg.get(), &score));
    return score;
}

UniqueBstr EngineOperations::recordAndRecog(double recordTime, const std::string& candidateSentenceList) {
    const char* operation = "RecordAndRecog";
    UniqueBstr listArg = toEngineString(candidateSentenceList, operation);
    UniqueBstr sentence;
    forgetEarlierErrorInfo();
    // If check raises, sentence frees what the engine may have stored; on success a null string
    // stays a null UniqueBstr.
    check(operation, engine_.RecordAndRecog(recordTime, listArg.get(), sentence.put()));
    return sentence;
}

double EngineOperations::assess(const std::string& wavFilename, const std::string& sentence) {
    const char* operation = "Assess";
    // Conversion failures are raised under the operation's name too, before the engine is called.
    UniqueBstr wavArg = toEngineString(wavFilename, operation);
    UniqueBstr sentenceArg = toEngineString(sentence, operation);
    double score = 0.0;
    forgetEarlierErrorInfo();
    check(operation, engine_.Assess(wavArg.get(), sentenceArg.get(), &score));
    return score;
}

UniqueBstr EngineOperations::recog(const std::string& wavFilename, const std::string& candidateSentenceList) {
    const char* operation = "Recog";
    UniqueBstr wavArg = toEngineString(wavFilename, operation);
    UniqueBstr listArg = toEngineString(candidateSentenceList, operation);
    UniqueBstr sentence;
    forgetEarlierErrorInfo();
    check(operation, engine_.Recog(wavArg.get(), listArg.get(), sentence.put()));
    return sentence;
}

}  // namespace vokt
