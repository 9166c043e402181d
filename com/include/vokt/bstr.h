// An owning handle to one automation string (BSTR), freed with SysFreeString
// when the handle lets go of it, and the makers that fill one from UTF-16
// text. Outside this class nothing calls SysFreeString by hand.
#ifndef VOKT_BSTR_H
#define VOKT_BSTR_H

#include <limits>
#include <new>
#include <string_view>

#include <vokt/platform.h>

namespace vokt {

// Windows' OLECHAR is wchar_t, the runtime's char16_t: both are UTF-16 units.
static_assert(sizeof(OLECHAR) == sizeof(char16_t), "automation strings are UTF-16");

class UniqueBstr {
public:
    UniqueBstr() noexcept = default;
    // Takes over a string that the caller owns (null is fine).
    explicit UniqueBstr(BSTR owned) noexcept : s_(owned) {}
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    UniqueBstr(UniqueBstr&& other) noexcept : s_(other.detach()) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept {
        if (this != &other) reset(other.detach());
        return *this;
    }
    ~UniqueBstr() { reset(); }

    BSTR get() const noexcept { return s_; }
    explicit operator bool() const noexcept { return s_ != nullptr; }

    // The units by the length prefix, embedded NULs included. A null BSTR is
    // the empty string, as everywhere in automation.
    std::u16string_view view() const noexcept {
        return s_ ? std::u16string_view(reinterpret_cast<const char16_t*>(s_), SysStringLen(s_))
                  : std::u16string_view();
    }
    UINT length() const noexcept { return SysStringLen(s_); }

    // Hands the string to the caller, who frees it (or passes it on as an
    // out value).
    BSTR detach() noexcept {
        BSTR s = s_;
        s_ = nullptr;
        return s;
    }
    void reset(BSTR owned = nullptr) noexcept {
        if (owned == s_) return;
        BSTR old = s_;
        s_ = owned;
        if (old) SysFreeString(old);
    }
    // For out parameters typed BSTR*: frees the current string first.
    BSTR* put() noexcept {
        reset();
        return &s_;
    }

private:
    BSTR s_ = nullptr;
};

// A new string holding exactly `text`; null when memory runs out or the text
// is too long for a BSTR's 32-bit byte length.
inline UniqueBstr makeBstrNothrow(std::u16string_view text) noexcept {
    if (text.size() > std::numeric_limits<UINT>::max() / 2) return UniqueBstr();
    return UniqueBstr(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size())));
}

// The same; raises std::bad_alloc where makeBstrNothrow gives null.
inline UniqueBstr makeBstr(std::u16string_view text) {
    UniqueBstr s = makeBstrNothrow(text);
    if (!s) throw std::bad_alloc();
    return s;
}

// The text of a string the caller lends; a null BSTR is the empty text.
inline std::u16string_view bstrView(BSTR s) noexcept {
    return s ? std::u16string_view(reinterpret_cast<const char16_t*>(s), SysStringLen(s)) : std::u16string_view();
}

}  // namespace vokt

#endif
