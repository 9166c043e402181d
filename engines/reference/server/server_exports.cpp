// The two functions the runtime looks up in an in-process server; the only
// symbols the library exports.
#include <vokt/com_ptr.h>
#include <vokt/server.h>

#include <vokt/reference/clsid.h>

#include "class_factory.h"

VOKT_SERVER_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    using namespace vokt::reference;
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, kReferenceEngineClsid)) return CLASS_E_CLASSNOTAVAILABLE;
    const auto factory = vokt::ComPtr<IClassFactory>::adopt(createClassFactory());
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

VOKT_SERVER_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return vokt::ServerLifetime::canUnloadNow(); }
