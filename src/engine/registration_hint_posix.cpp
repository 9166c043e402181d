#include "registration_hint.h"

namespace vokt {

// The runtime's registry is plain text, so the hint can show the very line.
std::string registrationHint(const std::string& progId) {
    return "To register an engine, add the line \"" + progId +
           " {its CLSID} /path/to/engine.so\" to a source read above: a *.registry file in one of its folders, or "
           "the COMRT_REGISTRY file (see FILES in vokt-tester(1), or \"The class registry\" in runtime/README.md).";
}

}  // namespace vokt
