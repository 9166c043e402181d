/*
 * Keeps one last-error code per thread, ERROR_SUCCESS until first set.
 */
#include "last_error.h"

namespace {
thread_local DWORD tLastError = ERROR_SUCCESS;
}

DWORD STDAPICALLTYPE GetLastError(void) { return tLastError; }

void STDAPICALLTYPE SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }
