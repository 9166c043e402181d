// The last-error code is per thread, as on the platform, so that a failing
// conversion on one thread cannot be misreported by another.
#include <comrt/com.h>

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

COMRT_API DWORD STDAPICALLTYPE GetLastError(void) { return lastError; }

COMRT_API void STDAPICALLTYPE SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }
