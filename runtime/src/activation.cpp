// Apartments and object creation. There is one kind of apartment, entered per
// thread with CoInitialize, and one kind of server, in-process; nothing is
// marshalled, so an object is called directly from whichever thread holds it.
#include <comrt/com.h>

#include <mutex>
#include <string>

#include "com_ref.h"
#include "error_info.h"
#include "guid_text.h"
#include "registry.h"
#include "server_library.h"
#include "text_conversion.h"

namespace {

thread_local unsigned apartmentDepth = 0;

std::mutex apartmentsMutex;
unsigned openApartments = 0;

std::string not_registered(const comrt::Registry& registry, const std::string& what) {
    std::string text = what + " is not registered in " + registry.path();
    if (!registry.problem().empty()) text += " (" + registry.problem() + ")";
    return text;
}

}  // namespace

COMRT_API HRESULT STDAPICALLTYPE CoInitialize(void* pvReserved) {
    if (pvReserved) return E_INVALIDARG;
    if (apartmentDepth++ > 0) return S_FALSE;
    std::lock_guard<std::mutex> lock(apartmentsMutex);
    ++openApartments;
    return S_OK;
}

COMRT_API void STDAPICALLTYPE CoUninitialize(void) {
    if (apartmentDepth == 0 || --apartmentDepth > 0) return;
    std::lock_guard<std::mutex> lock(apartmentsMutex);
    // Servers go only with the last apartment: before that another thread
    // may be halfway through creating an object from one.
    if (--openApartments == 0) comrt::release_unused_servers();
}

COMRT_API HRESULT STDAPICALLTYPE CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    const auto progId = comrt::utf16_to_utf8(lpszProgID, comrt::IllFormed::Reject);
    if (!progId) {
        comrt::set_runtime_error("the ProgID is not valid UTF-16");
        return CO_E_CLASSSTRING;
    }
    const comrt::Registry registry = comrt::Registry::load();
    const comrt::ClassEntry* entry = registry.find_prog_id(*progId);
    if (!entry) {
        comrt::set_runtime_error(not_registered(registry, "ProgID \"" + *progId + "\""));
        return CO_E_CLASSSTRING;
    }
    *lpclsid = entry->clsid;
    return S_OK;
}

COMRT_API HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext,
                                                  REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Whatever the thread's error information says now is about some earlier
    // call; after a failure here it must describe this one.
    comrt::clear_error_info();
    if (apartmentDepth == 0) {
        comrt::set_runtime_error("CoInitialize has not been called on this thread");
        return CO_E_NOTINITIALIZED;
    }
    const std::string clsidText = comrt::format_guid(rclsid);
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) {
        comrt::set_runtime_error("class " + clsidText + " was requested without CLSCTX_INPROC_SERVER, "
                                 "and in-process servers are the only kind there is");
        return REGDB_E_CLASSNOTREG;
    }

    const comrt::Registry registry = comrt::Registry::load();
    const comrt::ClassEntry* entry = registry.find_clsid(rclsid);
    if (!entry) {
        comrt::set_runtime_error(not_registered(registry, "class " + clsidText));
        return REGDB_E_CLASSNOTREG;
    }

    std::string loadError;
    const comrt::ServerLibrary* server = comrt::acquire_server(entry->serverPath, loadError);
    if (!server) {
        comrt::set_runtime_error("cannot load the server for class " + clsidText + ": " + loadError);
        return CO_E_DLLNOTFOUND;
    }
    if (!server->get_class_object()) {
        comrt::set_runtime_error("the server for class " + clsidText + ", " + entry->serverPath +
                                 ", does not export DllGetClassObject");
        return CO_E_ERRORINDLL;
    }

    // From here on failures are the server's to report, in its own words.
    // A failing call owes us nothing, whatever it left in the out-parameter:
    // releasing that could free someone else's reference, so it is dropped.
    comrt::ComRef<IClassFactory> factory;
    HRESULT hr = server->get_class_object()(rclsid, IID_IClassFactory, factory.put_void());
    if (FAILED(hr)) {
        static_cast<void>(factory.detach());
        return hr;
    }
    if (!factory) {
        comrt::set_runtime_error("the server for class " + clsidText + " reported success but gave no class factory");
        return CO_E_ERRORINDLL;
    }
    comrt::ComRef<IUnknown> object;
    hr = factory->CreateInstance(pUnkOuter, riid, object.put_void());
    if (FAILED(hr)) {
        static_cast<void>(object.detach());
        return hr;
    }
    // Success without an object goes back as it came, as on the platform:
    // judging the server is the caller's business, not the runtime's.
    *ppv = object.detach();
    return hr;
}
