// The two functions the runtime looks up in an in-process server; the only
// symbols the library exports.
#include "class_factory.h"
#include "reference_clsid.h"
#include "server_lifetime.h"

#define VOKT_REFERENCE_EXPORT extern "C" __attribute__((visibility("default")))

VOKT_REFERENCE_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    using namespace vokt::reference;
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, kReferenceEngineClsid)) return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory* factory = createClassFactory();
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

VOKT_REFERENCE_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return vokt::reference::ServerLifetime::inUse() ? S_FALSE : S_OK;
}
