/*
 * Implements the three exported error-information functions over a thread-local slot and a
 * mutex-guarded error object. CreateErrorInfo makes an object to fill in, SetErrorInfo parks a
 * counted reference to one in the calling thread's slot, and GetErrorInfo moves that reference
 * out, leaving the slot empty. The slot needs no lock because it belongs to one thread, but an
 * object can be reached from several threads at once, so its fields are read and written under its
 * mutex.
 */
#include "error_objects.h"

#include <comrt/com.h>

#include <mutex>
#include <new>
#include <utility>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>
#include <vokt/implements.h>

namespace comrt {
namespace {

using vokt::ComPtr;
using vokt::UniqueBstr;

// Strings are kept as BSTRs. A field that was never set, or was set to null,
// reads back as an empty BSTR rather than a null one: callers then always get
// a string they can measure, convert or print.
class ErrorInfo final : public vokt::Implements<ErrorInfo, IErrorInfo, ICreateErrorInfo> {
public:
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
        if (!pGUID) return E_POINTER;
        std::lock_guard<std::mutex> lock(mutex_);
        *pGUID = guid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* out) override { return get(source_, out); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* out) override { return get(description_, out); }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* out) override { return get(helpFile_, out); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override {
        if (!pdwHelpContext) return E_POINTER;
        std::lock_guard<std::mutex> lock(mutex_);
        *pdwHelpContext = helpContext_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
        std::lock_guard<std::mutex> lock(mutex_);
        guid_ = rguid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR text) override { return set(source_, text); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR text) override { return set(description_, text); }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR text) override { return set(helpFile_, text); }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override {
        std::lock_guard<std::mutex> lock(mutex_);
        helpContext_ = dwHelpContext;
        return S_OK;
    }

private:
    // Only the last Release ends it.
    friend Implements;
    ~ErrorInfo() = default;

    // The copy is made under the lock, so a setter on another thread cannot replace the string
    // while it is being read. The caller owns the result and frees it.
    HRESULT get(const UniqueBstr& field, BSTR* out) const {
        if (!out) return E_POINTER;
        std::lock_guard<std::mutex> lock(mutex_);
        *out = SysAllocStringLen(field.get(), field.length());
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT set(UniqueBstr& field, const OLECHAR* text) {
        // Allocated before the lock is taken, so the mutex is not held for it and a failure leaves
        // the old value in place.
        UniqueBstr copy(SysAllocString(text));
        // SysAllocString returns null for null text as well as on exhaustion, so only a null
        // result for non-null text is an error. Null text goes on and clears the field.
        if (text && !copy.get()) return E_OUTOFMEMORY;
        std::lock_guard<std::mutex> lock(mutex_);
        field = std::move(copy);
        return S_OK;
    }

    mutable std::mutex mutex_;
    GUID guid_{};
    UniqueBstr source_;
    UniqueBstr description_;
    UniqueBstr helpFile_;
    DWORD helpContext_ = 0;
};

// Released when the thread leaves its last apartment, and at the latest when
// the thread ends.
thread_local ComPtr<IErrorInfo> tPending;

}  // namespace

// Acts on the calling thread's slot only; information pending on other threads stays.
void clearThreadErrorInfo() { tPending.reset(); }

}  // namespace comrt

using vokt::ComPtr;

HRESULT STDAPICALLTYPE SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0) return E_INVALIDARG;
    // The new reference is taken before the old one is dropped, so an object that is set again is
    // not destroyed in between.
    comrt::tPending = ComPtr<IErrorInfo>::retain(perrinfo);
    return S_OK;
}

HRESULT STDAPICALLTYPE GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_POINTER;
    *pperrinfo = nullptr;
    // Checked after the out pointer is nulled, so a refused call still leaves the caller with
    // null, and the slot keeps its object.
    if (dwReserved != 0) return E_INVALIDARG;
    // Moving empties the slot, so a second call gets S_FALSE until something is set again.
    ComPtr<IErrorInfo> taken = std::move(comrt::tPending);
    if (!taken) return S_FALSE;
    *pperrinfo = taken.detach();
    return S_OK;
}

HRESULT STDAPICALLTYPE CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_POINTER;
    *pperrinfo = new (std::nothrow) comrt::ErrorInfo;
    return *pperrinfo ? S_OK : E_OUTOFMEMORY;
}
