// The thread's last error, as the Win32-style functions of the runtime report
// their failures.
#ifndef COMRT_LAST_ERROR_H
#define COMRT_LAST_ERROR_H

#include <comrt/com.h>

namespace comrt {

// Sets the last error and returns 0, the failure value of every function
// that reports through it.
inline int failWith(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace comrt

#endif
