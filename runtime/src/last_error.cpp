#include "last_error.h"

namespace {
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

DWORD STDAPICALLTYPE GetLastError(void) { return t_last_error; }

void STDAPICALLTYPE SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }
