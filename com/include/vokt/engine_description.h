// An engine's description of itself: an optional interface beside the
// contract, which a client finds by QueryInterface on the engine object. An
// engine that does not offer it (QueryInterface answers E_NOINTERFACE) is an
// ordinary engine: nothing else depends on it.
//
// Describe answers, as one line of text, the model that the engine listens
// with and the model's revision, as the engine itself knows them (a name, a
// commit, a version, the folder it was read from), so that a run's results
// can be traced to the model that made them. The engine may load its model
// to answer; Describe then fails as any operation does, with an HRESULT and
// error information for the calling thread (ISupportErrorInfo answers S_OK
// for kEngineDescriptionIid). The caller owns the BSTR stored in the out
// parameter, which starts as null; a null out parameter is E_POINTER.
#ifndef VOKT_ENGINE_DESCRIPTION_H
#define VOKT_ENGINE_DESCRIPTION_H

#include <vokt/platform.h>

namespace vokt {

// {84B9BC4B-C954-44CA-9503-AC63040D7B93}
inline constexpr IID kEngineDescriptionIid = {
    0x84B9BC4B, 0xC954, 0x44CA, {0x95, 0x03, 0xAC, 0x63, 0x04, 0x0D, 0x7B, 0x93}};

}  // namespace vokt

struct IEngineDescription : IUnknown {
    // The engine's model and its revision, e.g. "wav2vec2 CTC model
    // facebook/wav2vec2-base-960h at commit 22aad52... (<folder>), int8".
    virtual HRESULT STDMETHODCALLTYPE Describe(BSTR* description) = 0;
};

#endif
