// What a server leaves beside a failing HRESULT: a new error object as the
// calling thread's error information.
#ifndef VOKT_ERROR_INFO_H
#define VOKT_ERROR_INFO_H

#include <string_view>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>
#include <vokt/platform.h>

namespace vokt {

// Sets the description, and the source and the failing interface when given.
// The texts are copied (so they need no terminator; each is cut at its first
// NUL, as the object's setters read C strings). Best effort: when memory runs
// out the failure keeps its HRESULT only. Returns whether the thread now holds
// the new object.
inline bool setErrorInfo(std::u16string_view description, std::u16string_view source = {},
                         const IID* iid = nullptr) noexcept {
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put())) || !create) return false;
    const UniqueBstr descriptionText = makeBstrNothrow(description);
    if (!descriptionText || FAILED(create->SetDescription(descriptionText.get()))) return false;
    if (!source.empty()) {
        const UniqueBstr sourceText = makeBstrNothrow(source);
        if (!sourceText || FAILED(create->SetSource(sourceText.get()))) return false;
    }
    if (iid != nullptr && FAILED(create->SetGUID(*iid))) return false;
    ComPtr<IErrorInfo> info;
    const HRESULT hr = create->QueryInterface(IID_IErrorInfo, info.putVoid());
    return SUCCEEDED(hr) && info && SetErrorInfo(0, info.get()) == S_OK;
}

}  // namespace vokt

#endif
