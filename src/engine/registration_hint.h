// What to do about an engine that the platform's class registration lacks.
#ifndef VOKT_ENGINE_REGISTRATION_HINT_H
#define VOKT_ENGINE_REGISTRATION_HINT_H

#include <string>

namespace vokt {

// One line saying how an engine is registered under progId on this platform,
// and where that is described.
std::string registrationHint(const std::string& progId);

}  // namespace vokt

#endif
