// Error information: the objects that describe a failure beyond its HRESULT,
// and the one pending description each thread holds.
#ifndef COMRT_ERROR_INFO_H
#define COMRT_ERROR_INFO_H

#include <string_view>

namespace comrt {

// Drops the calling thread's pending error information.
void clear_thread_error_info();

// Makes a new description the calling thread's pending error information.
// Best effort: when memory runs out the failure keeps its HRESULT only.
void set_thread_error_info(std::u16string_view source, std::u16string_view description);

}  // namespace comrt

#endif
