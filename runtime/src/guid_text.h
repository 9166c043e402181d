// GUIDs in their registry spelling, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#ifndef COMRT_GUID_TEXT_H
#define COMRT_GUID_TEXT_H

#include <comrt/com.h>

#include <optional>
#include <string>
#include <string_view>

namespace comrt {

// Exactly the braced form, hex digits in either case; nothing around it.
std::optional<GUID> parse_guid(std::string_view text);

// Upper-case braced form, for messages.
std::string format_guid(const GUID& guid);

}  // namespace comrt

#endif
