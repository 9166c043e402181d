// A well-behaved in-process server. Everything it calls in the runtime is
// resolved from the loading process; it links no runtime of its own.
#include <atomic>
#include <new>

#include "com_ref.h"
#include "test_object.h"

namespace {

// The whole unload decision rests on this one number: DllCanUnloadNow answers S_OK only at zero,
// so each increment needs its matching decrement.
std::atomic<ULONG> serverLocks{0};

class TestObject final : public ITestObject {
public:
    TestObject() { ++serverLocks; }
    ~TestObject() { --serverLocks; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == comrt_testing::kTestObjectIid) {
            *ppv = static_cast<ITestObject*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied first because refs_ is gone once the object has deleted itself.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Echo(BSTR text, BSTR* echoed) override {
        if (!echoed) return E_POINTER;
        *echoed = SysAllocStringLen(text, SysStringLen(text));
        return *echoed ? S_OK : E_OUTOFMEMORY;
    }
    // Recording the error is best effort: if a step fails, the caller still gets E_FAIL, only
    // without the new description.
    HRESULT STDMETHODCALLTYPE Fail(BSTR description) override {
        comrt::ComRef<ICreateErrorInfo> created;
        if (SUCCEEDED(CreateErrorInfo(created.put()))) {
            OLECHAR source[] = OLESTR("comrt test server");
            created->SetSource(source);
            created->SetDescription(description);
            comrt::ComRef<IErrorInfo> info;
            if (SUCCEEDED(created->QueryInterface(IID_IErrorInfo, info.put_void()))) SetErrorInfo(0, info.get());
        }
        return E_FAIL;
    }
    // The object counts itself, so a caller holding one object and one factory reference, with
    // nothing else alive, reads 2.
    ULONG STDMETHODCALLTYPE ServerLocks() override { return serverLocks; }

private:
    std::atomic<ULONG> refs_{0};
};

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is static; its references only keep the server loaded.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++serverLocks; }
    // Returns the module's count, not the factory's own: dropping the last factory reference while
    // one object lives returns 1. Nothing is deleted at zero.
    ULONG STDMETHODCALLTYPE Release() override { return --serverLocks; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // A new object starts with refs_ at 0, and this local reference makes it 1. A successful
        // QueryInterface raises it to 2 and leaving the function brings it back to 1, the
        // caller's; if the interface is refused, the count falls to 0 and the object deletes
        // itself.
        auto object = comrt::ComRef<ITestObject>::retain(new (std::nothrow) TestObject());
        if (!object) return E_OUTOFMEMORY;
        return object->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            ++serverLocks;
        else
            --serverLocks;
        return S_OK;
    }
};

Factory factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid == comrt_testing::kNoFactoryClsid) return S_OK;
    if (rclsid != comrt_testing::kTestObjectClsid) return CLASS_E_CLASSNOTAVAILABLE;
    // A reference handed out here raises serverLocks, so the module counts as in use until the
    // caller releases the factory. A refused interface adds nothing.
    return factory.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return serverLocks == 0 ? S_OK : S_FALSE;
}
