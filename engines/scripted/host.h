// The little the scripted engine needs from its platform.
#ifndef VOKT_SCRIPTED_HOST_H
#define VOKT_SCRIPTED_HOST_H

#include <optional>
#include <string>

namespace scripted {

// An environment variable as narrow text and as UTF-16 text.
std::optional<std::string> environment(const char* name);
std::optional<std::u16string> environmentText(const char* name);

// Appends bytes to the file named by the variable `pathVariable`, if set.
void appendToFileNamedBy(const char* pathVariable, const std::string& bytes);

// Whether the file named by the variable `pathVariable` exists; false when
// the variable is not set.
bool fileNamedByExists(const char* pathVariable);

}  // namespace scripted

#endif
