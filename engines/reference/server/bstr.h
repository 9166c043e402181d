// An owned BSTR: freed with SysFreeString unless handed out with release().
#ifndef VOKT_REFERENCE_BSTR_H
#define VOKT_REFERENCE_BSTR_H

#include <new>
#include <string>
#include <utility>

#include <vokt/platform.h>

namespace vokt::reference {

class Bstr {
public:
    Bstr() = default;
    // Throws std::bad_alloc when the runtime cannot allocate.
    explicit Bstr(const std::u16string& text)
        : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
        if (!value_) throw std::bad_alloc();
    }
    ~Bstr() { SysFreeString(value_); }
    Bstr(Bstr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept {
        if (this != &other) {
            SysFreeString(value_);
            value_ = std::exchange(other.value_, nullptr);
        }
        return *this;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const noexcept { return value_; }
    BSTR release() noexcept { return std::exchange(value_, nullptr); }

private:
    BSTR value_ = nullptr;
};

// The text of a caller's BSTR; a null BSTR is the empty text.
inline std::u16string bstrText(BSTR text) {
    if (!text) return {};
    return std::u16string(text, SysStringLen(text));
}

}  // namespace vokt::reference

#endif
