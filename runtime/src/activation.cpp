// Activation: from a ProgID to a CLSID, and from a CLSID to an object made by
// the in-process server the registry names for it.
#include <comrt/com.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include <vokt/com_ptr.h>
#include <vokt/error_info.h>
#include <vokt/server.h>

#include "apartment.h"
#include "code_page.h"
#include "error_objects.h"
#include "library.h"
#include "registry.h"

namespace {

constexpr char16_t kErrorSource[] = u"comrt";

void reportServerError(const std::string& text) { vokt::setErrorInfo(comrt::utf8ToUtf16(text), kErrorSource); }

// A ProgID that is not even valid UTF-16 names nothing. One that no registry
// names leaves, as the thread's error information, which sources were read
// and what they held: a user who finds no engine needs to know where it was
// looked for, and the status alone cannot say.
HRESULT clsidFromProgId(LPCOLESTR text, CLSID* found) {
    const auto progId = comrt::utf16ToUtf8(text);
    if (!progId || progId->empty()) return CO_E_CLASSSTRING;
    const comrt::registry::SearchRoots roots = comrt::registry::rootsFromEnvironment();
    const auto clsid = comrt::registry::findClsid(*progId, roots);
    if (!clsid) {
        reportServerError(comrt::registry::describeMiss(*progId, roots));
        return CO_E_CLASSSTRING;
    }
    *found = *clsid;
    return S_OK;
}

HRESULT createInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object) {
    const auto path = comrt::registry::findServer(clsid);
    if (!path) return REGDB_E_CLASSNOTREG;

    std::string reason;
    void* server = comrt::loadServer(*path, &reason);
    if (!server) {
        reportServerError("Cannot load the in-process server \"" + *path + "\": " + reason);
        return CO_E_DLLNOTFOUND;
    }
    dlerror();
    void* entry = dlsym(server, "DllGetClassObject");
    if (!entry) {
        const char* error = dlerror();
        reportServerError("The in-process server \"" + *path +
                          "\" does not export DllGetClassObject: " + (error ? error : "no such symbol"));
        return CO_E_ERRORINDLL;
    }
    // POSIX guarantees that a function's address survives the trip through
    // the void* that dlsym returns.
    LPFNGETCLASSOBJECT getClassObject;
    static_assert(sizeof getClassObject == sizeof entry);
    std::memcpy(&getClassObject, &entry, sizeof entry);

    vokt::ComPtr<IClassFactory> factory;
    const HRESULT got = getClassObject(clsid, IID_IClassFactory, factory.putVoid());
    if (FAILED(got)) return got;
    if (!factory) {
        reportServerError("DllGetClassObject of \"" + *path + "\" succeeded without a class factory");
        return CO_E_ERRORINDLL;
    }
    return factory->CreateInstance(outer, iid, object);
}

}  // namespace

// Both look up the registry and build texts, which may run out of memory:
// that is answered as E_OUTOFMEMORY, as the platform does, never thrown into
// the caller.
HRESULT STDAPICALLTYPE CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    *lpclsid = GUID_NULL;
    return vokt::callAtBoundary([&] { return clsidFromProgId(lpszProgID, lpclsid); });
}

HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                        void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!comrt::inApartment()) return CO_E_NOTINITIALIZED;
    // Only in-process servers exist here; any other context finds no class.
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    return vokt::callAtBoundary([&] { return createInstance(rclsid, pUnkOuter, riid, ppv); });
}
