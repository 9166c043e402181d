// The contract of the speech evaluation engine: the interface as it crosses
// the component boundary, its identifier, and the programmatic identifier
// under which the engine is registered. The slot order is the contract:
// IDispatch's seven slots, then the four operations.
//
// Every operation returns an HRESULT. A failure may leave error information
// for the calling thread (then ISupportErrorInfo answers S_OK for
// kSpeechEngineIid); the caller owns the BSTR an operation stores in its out
// parameter, which starts as null.
#ifndef VOKT_SPEECH_ENGINE_H
#define VOKT_SPEECH_ENGINE_H

#include <vokt/platform.h>

namespace vokt {

inline constexpr char kEngineProgId[] = "VOKT_COM.VOKT";
inline constexpr OLECHAR kEngineProgIdW[] = OLESTR("VOKT_COM.VOKT");

// {F428A705-9597-4D82-91DD-549015CB13E4}
inline constexpr IID kSpeechEngineIid = {0xF428A705, 0x9597, 0x4D82, {0x91, 0xDD, 0x54, 0x90, 0x15, 0xCB, 0x13, 0xE4}};

}  // namespace vokt

struct ISpeechEngine : IDispatch {
    // Records for recordTime seconds and scores the pronunciation of sentence
    // from 0 to 100.
    virtual HRESULT STDMETHODCALLTYPE RecordAndAssess(double recordTime, BSTR sentence, double* score) = 0;
    // Records for recordTime seconds and answers which line of the candidate
    // list file was spoken.
    virtual HRESULT STDMETHODCALLTYPE RecordAndRecog(double recordTime, BSTR candidateSentenceList, BSTR* sentence) = 0;
    // The same two on a wave file.
    virtual HRESULT STDMETHODCALLTYPE Assess(BSTR wavFilename, BSTR sentence, double* score) = 0;
    virtual HRESULT STDMETHODCALLTYPE Recog(BSTR wavFilename, BSTR candidateSentenceList, BSTR* sentence) = 0;
};

#endif
