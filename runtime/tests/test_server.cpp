// For the runtime's own tests: any class, not a speech engine, counting its live objects, as no engine module does.
// A minimal in-process server: one class, IEcho, made by a class factory
// that refuses aggregation. It links against nothing; the IIDs and the BSTR
// functions it uses come from the runtime already in the process.
#include <new>

#include <vokt/com_ptr.h>
#include <vokt/implements.h>
#include <vokt/server.h>

#include <comrt/test/test_server.h>

using comrt::test::kEchoClsid;
using comrt::test::kIidEcho;

template <>
struct vokt::InterfaceIds<IEcho> : vokt::IidsOf<kIidEcho> {};

namespace {

class EchoObject final : public vokt::Implements<EchoObject, IEcho> {
public:
    HRESULT STDMETHODCALLTYPE Echo(BSTR text, BSTR* copy) override {
        if (!copy) return E_POINTER;
        *copy = SysAllocStringLen(text, SysStringLen(text));
        return *copy ? S_OK : E_OUTOFMEMORY;
    }
};

class Factory final : public vokt::Implements<Factory, IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        const auto echo = vokt::ComPtr<IEcho>::adopt(new (std::nothrow) EchoObject);
        if (!echo) return E_OUTOFMEMORY;
        return echo->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

VOKT_SERVER_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != kEchoClsid) return CLASS_E_CLASSNOTAVAILABLE;
    const auto factory = vokt::ComPtr<IClassFactory>::adopt(new (std::nothrow) Factory);
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

// Truthful, so that a runtime which unloads whatever says yes would unload
// this server.
VOKT_SERVER_EXPORT HRESULT DllCanUnloadNow(void) { return vokt::ServerLifetime::canUnloadNow(); }

VOKT_SERVER_EXPORT LONG ComrtTestServerLiveObjects(void) {
    return static_cast<LONG>(vokt::ServerLifetime::references());
}
