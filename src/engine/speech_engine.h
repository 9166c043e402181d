// The interface of the speech evaluation engine component, as it crosses the
// component boundary. The slot order is the component's contract: IDispatch's
// seven slots, then the four operations.
#ifndef VOKT_ENGINE_SPEECH_ENGINE_H
#define VOKT_ENGINE_SPEECH_ENGINE_H

#include "engine/com.h"

namespace vokt {

// The programmatic identifier under which the engine is registered.
inline constexpr char kEngineProgId[] = "VOKT_COM.VOKT";
inline constexpr OLECHAR kEngineProgIdW[] = OLESTR("VOKT_COM.VOKT");

// {F428A705-9597-4D82-91DD-549015CB13E4}
inline constexpr IID kSpeechEngineIid = {0xF428A705, 0x9597, 0x4D82, {0x91, 0xDD, 0x54, 0x90, 0x15, 0xCB, 0x13, 0xE4}};

}  // namespace vokt

struct ISpeechEngine : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE RecordAndAssess(double recordTime, BSTR sentence, double* score) = 0;
    virtual HRESULT STDMETHODCALLTYPE RecordAndRecog(double recordTime, BSTR candidateSentenceList,
                                                     BSTR* sentence) = 0;
    virtual HRESULT STDMETHODCALLTYPE Assess(BSTR wavFilename, BSTR sentence, double* score) = 0;
    virtual HRESULT STDMETHODCALLTYPE Recog(BSTR wavFilename, BSTR candidateSentenceList, BSTR* sentence) = 0;
};

#endif
