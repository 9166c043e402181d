// An owning handle to one automation string.
#ifndef VOKT_ENGINE_UNIQUE_BSTR_H
#define VOKT_ENGINE_UNIQUE_BSTR_H

#include <utility>

#include "engine/com.h"

namespace vokt {

class UniqueBstr {
public:
    UniqueBstr() = default;
    explicit UniqueBstr(BSTR adopted) noexcept : s_(adopted) {}
    ~UniqueBstr() { reset(); }

    UniqueBstr(UniqueBstr&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept {
        if (this != &other) {
            reset();
            s_ = std::exchange(other.s_, nullptr);
        }
        return *this;
    }
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;

    BSTR get() const noexcept { return s_; }
    explicit operator bool() const noexcept { return s_ != nullptr; }

    void reset() noexcept {
        if (BSTR held = std::exchange(s_, nullptr)) SysFreeString(held);
    }

    // For out parameters: drops what is held, then lends the slot, null.
    BSTR* put() noexcept {
        reset();
        return &s_;
    }

private:
    BSTR s_ = nullptr;
};

}  // namespace vokt

#endif
