#include "registration_hint.h"

namespace vokt {

// An engine registers itself when regsvr32 calls its DllRegisterServer, as
// the scripted engine does; that needs the rights to write HKEY_CLASSES_ROOT.
std::string registrationHint(const std::string& progId) {
    return "No class is registered as \"" + progId +
           "\". To register an engine, run \"regsvr32 <the engine's DLL>\" from an elevated command prompt "
           "(the DLL must be 64-bit, like this program; see \"Registering an engine\" in docs/windows.md).";
}

}  // namespace vokt
