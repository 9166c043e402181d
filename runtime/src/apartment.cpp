#include "apartment.h"

#include <comrt/com.h>

#include "error_info.h"

namespace {
thread_local unsigned long t_initializations = 0;
}

namespace comrt {
bool in_apartment() { return t_initializations > 0; }
}  // namespace comrt

// The reserved argument is not looked at.
HRESULT STDAPICALLTYPE CoInitialize(void*) { return t_initializations++ == 0 ? S_OK : S_FALSE; }

void STDAPICALLTYPE CoUninitialize(void) {
    // An unbalanced call is a caller's bug; it must not make the next
    // CoInitialize look like a nested one.
    if (t_initializations == 0) return;
    if (--t_initializations == 0) comrt::clear_thread_error_info();
}
