// Text across the engine boundary: the tester's narrow text (the active code
// page: UTF-8 on POSIX) to and from the engine's UTF-16 automation strings.
#ifndef VOKT_ENGINE_ENGINE_STRING_H
#define VOKT_ENGINE_ENGINE_STRING_H

#include <optional>
#include <string>

#include <vokt/bstr.h>
#include <vokt/platform.h>

namespace vokt {

// Converts up to the text's first NUL. Empty text gives an empty string, never
// a null one. Raises an EngineError for `operation` when memory runs out
// (E_OUTOFMEMORY) or the conversion fails (the platform's last error as an
// HRESULT).
UniqueBstr toEngineString(const std::string& text, const char* operation);

// Converts up to the string's first NUL unit, and never past the length in
// its prefix. A null string, one of 0x3FFFFFFF units or more, or a failed
// conversion gives no text.
std::optional<std::string> fromEngineString(BSTR s);

}  // namespace vokt

#endif
