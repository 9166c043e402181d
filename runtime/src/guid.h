// The text form of GUIDs, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#ifndef COMRT_GUID_H
#define COMRT_GUID_H

#include <comrt/com.h>

#include <optional>
#include <string_view>

namespace comrt {

// Braces required, hex digits in either case, nothing before or after.
std::optional<GUID> parseGuid(std::string_view text);

}  // namespace comrt

#endif
