// The engine object behind "VOKT_COM.VOKT": ISpeechEngine over a back end
// (back_end_choice.h), with error information for every failure, and
// IEngineDescription, which names the back end's model.
#ifndef VOKT_REFERENCE_REFERENCE_ENGINE_H
#define VOKT_REFERENCE_REFERENCE_ENGINE_H

#include <vokt/speech_engine.h>

namespace vokt::reference {

// A new engine with one reference, as IUnknown; null when memory ran out.
// Its settings come from the environment now; its model loads at first use.
IUnknown* createReferenceEngine() noexcept;

}  // namespace vokt::reference

#endif
