// An owning handle to one reference on a COM interface.
#ifndef VOKT_ENGINE_COM_PTR_H
#define VOKT_ENGINE_COM_PTR_H

#include <utility>

namespace vokt {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference that the caller already owns.
    explicit ComPtr(T* adopted) noexcept : p_(adopted) {}
    ~ComPtr() { reset(); }

    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // The handle is cleared before the interface is released, so nothing the
    // release triggers can reach the dying object through it.
    void reset() noexcept {
        if (T* held = std::exchange(p_, nullptr)) held->Release();
    }

    // For out parameters: drops what is held, then lends the slot.
    T** put() noexcept {
        reset();
        return &p_;
    }
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

private:
    T* p_ = nullptr;
};

}  // namespace vokt

#endif
