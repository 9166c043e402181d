#include "apartment.h"

#include <comrt/com.h>

#include "error_objects.h"

namespace {
thread_local unsigned long tInitializations = 0;
}

namespace comrt {
bool inApartment() { return tInitializations > 0; }
}  // namespace comrt

// The reserved argument is not looked at.
HRESULT STDAPICALLTYPE CoInitialize(void*) { return tInitializations++ == 0 ? S_OK : S_FALSE; }

void STDAPICALLTYPE CoUninitialize(void) {
    // An unbalanced call is a caller's bug; it must not make the next
    // CoInitialize look like a nested one.
    if (tInitializations == 0) return;
    if (--tInitializations == 0) comrt::clearThreadErrorInfo();
}
