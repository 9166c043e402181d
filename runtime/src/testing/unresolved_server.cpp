// A server that needs a function nobody provides, as a server built against a
// newer runtime would. Binding every symbol at load time makes it fail there.
#include <comrt/com.h>

extern "C" HRESULT comrt_function_this_runtime_lacks(void);

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID, void** ppv) {
    *ppv = nullptr;
    return comrt_function_this_runtime_lacks();
}
