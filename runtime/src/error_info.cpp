// Error objects and the per-thread slot that carries one from the failing
// call back to its caller.
#include "error_info.h"

#include <comrt/com.h>

#include <atomic>
#include <new>
#include <optional>
#include <string>

#include "com_ref.h"
#include "text_conversion.h"

namespace {

// Writers fill this through ICreateErrorInfo and readers query it through IErrorInfo, over the
// same fields. Both bases derive from IUnknown, so the object has two IUnknown subobjects, and the
// one set of QueryInterface, AddRef and Release here overrides both.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        // IUnknown is answered through the IErrorInfo base whichever interface was asked, because
        // COM clients compare IUnknown pointers to tell whether two interfaces belong to one
        // object.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
            *ppvObject = static_cast<IErrorInfo*>(this);
        } else if (riid == IID_ICreateErrorInfo) {
            *ppvObject = static_cast<ICreateErrorInfo*>(this);
        } else {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        // fetch_sub returns the count before the subtraction, so a count of 1 gives left == 0.
        // acq_rel makes the writes of threads that released earlier visible to the one that
        // deletes. The result is kept in a local because refs_ is gone after the delete.
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
        if (!pGUID) return E_POINTER;
        *pGUID = guid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) override { return copy_out(source_, pBstrSource); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) override {
        return copy_out(description_, pBstrDescription);
    }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) override { return copy_out(helpFile_, pBstrHelpFile); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override {
        if (!pdwHelpContext) return E_POINTER;
        *pdwHelpContext = helpContext_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
        guid_ = rguid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) override { return copy_in(szSource, source_); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) override {
        return copy_in(szDescription, description_);
    }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) override { return copy_in(szHelpFile, helpFile_); }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override {
        helpContext_ = dwHelpContext;
        return S_OK;
    }

private:
    // A field never set, or set to null, reads back as a null BSTR; an empty
    // string reads back as an empty one.
    using Field = std::optional<std::u16string>;

    // The caller owns the new BSTR and frees it with SysFreeString.
    static HRESULT copy_out(const Field& field, BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!field) return S_OK;
        *out = SysAllocStringLen(field->data(), static_cast<UINT>(field->size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // The new string is built in full before it is moved into the field, so a failed allocation
    // leaves the former value in place. The catch keeps the exception from crossing the COM
    // boundary.
    static HRESULT copy_in(LPCOLESTR text, Field& field) try {
        if (text)
            field = std::u16string(text);
        else
            field.reset();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    // Starts at 1 for the creator: CreateErrorInfo hands that reference out without an AddRef.
    std::atomic<ULONG> refs_{1};
    GUID guid_ = GUID_NULL;
    Field source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// The slot owns its reference; a thread that ends with information nobody
// fetched releases it on the way out.
thread_local comrt::ComRef<IErrorInfo> threadErrorInfo;

}  // namespace

namespace comrt {

void set_runtime_error(std::string_view description) {
    // Cleared first, so that an early return below leaves no stale information from a former
    // failure.
    clear_error_info();
    ComRef<ICreateErrorInfo> created;
    if (FAILED(CreateErrorInfo(created.put()))) return;
    const auto text = utf8_to_utf16(description, IllFormed::Replace);
    if (!text) return;
    // The setters take non-const pointers, so they are given writable local strings, which they
    // copy.
    std::u16string source = u"comrt";
    std::u16string body = *text;
    created->SetSource(source.data());
    created->SetDescription(body.data());
    ComRef<IErrorInfo> info;
    // SetErrorInfo takes its own reference: the count is 1 from creation, 2 with info, 3 with the
    // slot, and 1 again once both locals are gone.
    if (SUCCEEDED(created->QueryInterface(IID_IErrorInfo, info.put_void()))) SetErrorInfo(0, info.get());
}

void clear_error_info() { threadErrorInfo.reset(); }

}  // namespace comrt

COMRT_API HRESULT STDAPICALLTYPE CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_POINTER;
    *pperrinfo = new (std::nothrow) ErrorObject();
    return *pperrinfo ? S_OK : E_OUTOFMEMORY;
}

COMRT_API HRESULT STDAPICALLTYPE SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0) return E_INVALIDARG;
    // retain adds the new reference before the assignment drops the old one, so setting the object
    // already held goes from 2 to 3 and back to 2 without reaching zero. Null empties the slot.
    threadErrorInfo = comrt::ComRef<IErrorInfo>::retain(perrinfo);
    return S_OK;
}

COMRT_API HRESULT STDAPICALLTYPE GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
    if (dwReserved != 0) return E_INVALIDARG;
    if (!pperrinfo) return E_POINTER;
    // Fetching hands over the slot's reference: the information is reported
    // once, to the first caller that asks.
    *pperrinfo = threadErrorInfo.detach();
    return *pperrinfo ? S_OK : S_FALSE;
}
