// An owned BSTR, freed with SysFreeString when the holder lets go of it.
#ifndef COMRT_BSTR_H
#define COMRT_BSTR_H

#include <comrt/com.h>

#include <string_view>

namespace comrt {

class UniqueBstr {
public:
    UniqueBstr() = default;
    explicit UniqueBstr(BSTR adopted) noexcept : s_(adopted) {}
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    UniqueBstr(UniqueBstr&& other) noexcept : s_(other.release()) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueBstr() { reset(); }

    BSTR get() const noexcept { return s_; }
    // A null BSTR is the empty string, as everywhere in automation.
    std::u16string_view view() const noexcept { return {s_ ? s_ : u"", SysStringLen(s_)}; }
    UINT length() const noexcept { return SysStringLen(s_); }

    BSTR release() noexcept {
        BSTR s = s_;
        s_ = nullptr;
        return s;
    }
    void reset(BSTR adopted = nullptr) noexcept {
        if (adopted == s_) return;
        BSTR old = s_;
        s_ = adopted;
        SysFreeString(old);
    }
    // For out parameters typed BSTR*: frees the current string first.
    BSTR* put() noexcept {
        reset();
        return &s_;
    }

private:
    BSTR s_ = nullptr;
};

}  // namespace comrt

#endif
