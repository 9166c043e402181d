// Activation: from a ProgID to a CLSID, and from a CLSID to an object made by
// the in-process server the registry names for it.
#include <comrt/com.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include <vokt/com_ptr.h>
#include <vokt/error_info.h>

#include "apartment.h"
#include "code_page.h"
#include "error_info.h"
#include "library.h"
#include "registry.h"

namespace {

constexpr char16_t kErrorSource[] = u"comrt";

void report_server_error(const std::string& text) {
    vokt::setErrorInfo(comrt::utf8_to_utf16(text), kErrorSource);
}

}  // namespace

HRESULT STDAPICALLTYPE CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    *lpclsid = GUID_NULL;
    // A ProgID that is not even valid UTF-16 names nothing.
    const auto prog_id = comrt::utf16_to_utf8(lpszProgID);
    if (!prog_id || prog_id->empty()) return CO_E_CLASSSTRING;
    const auto clsid = comrt::registry::find_clsid(*prog_id);
    if (!clsid) return CO_E_CLASSSTRING;
    *lpclsid = *clsid;
    return S_OK;
}

HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                        void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!comrt::in_apartment()) return CO_E_NOTINITIALIZED;
    // Only in-process servers exist here; any other context finds no class.
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;

    const auto path = comrt::registry::find_server(rclsid);
    if (!path) return REGDB_E_CLASSNOTREG;

    std::string reason;
    void* server = comrt::load_server(*path, &reason);
    if (!server) {
        report_server_error("Cannot load the in-process server \"" + *path + "\": " + reason);
        return CO_E_DLLNOTFOUND;
    }
    dlerror();
    void* entry = dlsym(server, "DllGetClassObject");
    if (!entry) {
        const char* error = dlerror();
        report_server_error("The in-process server \"" + *path + "\" does not export DllGetClassObject: " +
                            (error ? error : "no such symbol"));
        return CO_E_ERRORINDLL;
    }
    // POSIX guarantees that a function's address survives the trip through
    // the void* that dlsym returns.
    LPFNGETCLASSOBJECT get_class_object;
    static_assert(sizeof get_class_object == sizeof entry);
    std::memcpy(&get_class_object, &entry, sizeof entry);

    vokt::ComPtr<IClassFactory> factory;
    const HRESULT found = get_class_object(rclsid, IID_IClassFactory, factory.putVoid());
    if (FAILED(found)) return found;
    if (!factory) {
        report_server_error("DllGetClassObject of \"" + *path + "\" succeeded without a class factory");
        return CO_E_ERRORINDLL;
    }
    return factory->CreateInstance(pUnkOuter, riid, ppv);
}
