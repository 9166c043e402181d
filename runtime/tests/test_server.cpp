// A minimal in-process server: one class, IEcho, made by a class factory
// that refuses aggregation. It links against nothing; the IIDs and the BSTR
// functions it uses come from the runtime already in the process.
#include <atomic>
#include <new>

#include <vokt/server.h>

#include "test_server.h"

using comrt::test::kEchoClsid;
using comrt::test::kIidEcho;

namespace {

// Reference counting and QueryInterface for a single interface I.
template <class I>
class Object : public I {
public:
    explicit Object(const IID& iid) : iid_(iid) { vokt::ServerLifetime::objectCreated(); }
    virtual ~Object() { vokt::ServerLifetime::objectDestroyed(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid != IID_IUnknown && riid != iid_) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<I*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // Hands out the interface asked for and drops the creator's reference.
    HRESULT handOut(REFIID riid, void** ppv) {
        const HRESULT hr = QueryInterface(riid, ppv);
        Release();
        return hr;
    }

private:
    const IID& iid_;
    std::atomic<ULONG> refs_{1};
};

class EchoObject final : public Object<IEcho> {
public:
    EchoObject() : Object(kIidEcho) {}
    HRESULT STDMETHODCALLTYPE Echo(BSTR text, BSTR* copy) override {
        if (!copy) return E_POINTER;
        *copy = SysAllocStringLen(text, SysStringLen(text));
        return *copy ? S_OK : E_OUTOFMEMORY;
    }
};

class Factory final : public Object<IClassFactory> {
public:
    Factory() : Object(IID_IClassFactory) {}
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* echo = new (std::nothrow) EchoObject;
        if (!echo) return E_OUTOFMEMORY;
        return echo->handOut(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

VOKT_SERVER_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != kEchoClsid) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) Factory;
    if (!factory) return E_OUTOFMEMORY;
    return factory->handOut(riid, ppv);
}

// Truthful, so that a runtime which unloads whatever says yes would unload
// this server.
VOKT_SERVER_EXPORT HRESULT DllCanUnloadNow(void) { return vokt::ServerLifetime::canUnloadNow(); }

VOKT_SERVER_EXPORT LONG ComrtTestServerLiveObjects(void) {
    return static_cast<LONG>(vokt::ServerLifetime::references());
}
