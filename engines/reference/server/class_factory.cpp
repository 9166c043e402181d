/*
 * Makes one new engine per CreateInstance call and lets the engine's own QueryInterface decide
 * whether the requested interface is handed out.
 */
#include "class_factory.h"

#include <new>

#include <vokt/com_ptr.h>
#include <vokt/implements.h>
#include <vokt/server.h>

#include "reference_engine.h"

namespace vokt::reference {
namespace {

class ClassFactory final : public Implements<ClassFactory, IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        const auto engine = ComPtr<IUnknown>::adopt(createReferenceEngine());
        if (!engine) return E_OUTOFMEMORY;
        // The local holder gives up its reference on return, so the caller's reference is the one
        // that keeps the engine alive; a refused riid leaves none.
        return engine->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        ServerLifetime::lock(lock != FALSE);
        return S_OK;
    }
};

}  // namespace

IClassFactory* createClassFactory() noexcept { return new (std::nothrow) ClassFactory(); }

}  // namespace vokt::reference
