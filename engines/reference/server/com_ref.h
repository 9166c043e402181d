// An owned interface pointer: Release()d when the holder ends.
#ifndef VOKT_REFERENCE_COM_REF_H
#define VOKT_REFERENCE_COM_REF_H

#include <utility>

namespace vokt::reference {

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (pointer_) pointer_->Release();
    }
    // Leaves the source null, so the one reference passes on without AddRef and is Released once,
    // by the last holder to have it.
    ComRef(ComRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        // Without this test a self-move would Release the object and then store the same pointer
        // again, to be Released a second time by the destructor.
        if (this != &other) {
            if (pointer_) pointer_->Release();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* get() const noexcept { return pointer_; }
    Interface* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }
    // For out parameters: releases what is held and lends the slot.
    Interface** put() noexcept {
        if (pointer_) pointer_->Release();
        // Nulled before lending, so a callee that writes nothing leaves an empty holder, not a
        // pointer already Released.
        pointer_ = nullptr;
        return &pointer_;
    }
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

private:
    Interface* pointer_ = nullptr;
};

}  // namespace vokt::reference

#endif
