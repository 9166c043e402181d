// The scripted test engine: an in-process server of ISpeechEngine whose every
// outcome a test sets, and which logs every call exactly as it crossed.
#ifndef VOKT_SCRIPTED_SCRIPTED_ENGINE_H
#define VOKT_SCRIPTED_SCRIPTED_ENGINE_H

#include <vokt/speech_engine.h>

namespace scripted {

// {97D2B2EB-F2AA-42E5-83C3-3A72B924E26C}
inline constexpr CLSID kScriptedEngineClsid = {
    0x97D2B2EB, 0xF2AA, 0x42E5, {0x83, 0xC3, 0x3A, 0x72, 0xB9, 0x24, 0xE2, 0x6C}};

// Live objects and server locks, for DllCanUnloadNow.
long liveServerReferences();

}  // namespace scripted

#endif
