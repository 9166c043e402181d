#include "class_factory.h"

#include <atomic>
#include <new>

#include <vokt/com_ptr.h>
#include <vokt/server.h>

#include "reference_engine.h"

namespace vokt::reference {
namespace {

class ClassFactory final : public IClassFactory {
public:
    ClassFactory() { ServerLifetime::objectCreated(); }
    ~ClassFactory() { ServerLifetime::objectDestroyed(); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IClassFactory)) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        const auto engine = ComPtr<IUnknown>::adopt(createReferenceEngine());
        if (!engine) return E_OUTOFMEMORY;
        return engine->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        ServerLifetime::lock(lock != FALSE);
        return S_OK;
    }

private:
    std::atomic<ULONG> references_{1};
};

}  // namespace

IClassFactory* createClassFactory() noexcept { return new (std::nothrow) ClassFactory(); }

}  // namespace vokt::reference
