// The runtime's own failures are described to callers the same way servers
// describe theirs: as the thread's error information.
#ifndef COMRT_ERROR_INFO_H
#define COMRT_ERROR_INFO_H

#include <string_view>

namespace comrt {

// Replaces the thread's error information with a description from the
// runtime (UTF-8). Failure to allocate it leaves the slot empty.
void set_runtime_error(std::string_view description);

// Empties the thread's error information, so that a later failure cannot be
// explained by an earlier one.
void clear_error_info();

}  // namespace comrt

#endif
