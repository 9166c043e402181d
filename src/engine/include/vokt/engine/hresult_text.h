// HRESULTs as text for the operator: the platform's message and the code.
#ifndef VOKT_ENGINE_HRESULT_TEXT_H
#define VOKT_ENGINE_HRESULT_TEXT_H

#include <string>

#include <vokt/platform.h>

namespace vokt {

// The platform's message text for an HRESULT, without its line end; empty
// when the platform has none.
std::string systemMessage(HRESULT hr);

// "0x8007000E": the HRESULT as eight upper-case hex digits.
std::string formatHresult(HRESULT hr);

}  // namespace vokt

#endif
