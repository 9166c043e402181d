// One counted reference to a COM interface, released when the holder goes.
// Interfaces cross the module boundary as raw pointers, so this is where the
// raw pointer is turned into something that cannot be leaked or released
// twice.
#ifndef COMRT_COM_REF_H
#define COMRT_COM_REF_H

#include <comrt/com.h>

#include <utility>

namespace comrt {

template <class T>
class ComRef {
public:
    ComRef() noexcept = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    ~ComRef() { reset(); }

    // Takes over a reference the caller already owns (an out-parameter's).
    static ComRef adopt(T* ptr) noexcept {
        ComRef ref;
        ref.ptr_ = ptr;
        return ref;
    }
    // Adds a reference of its own to a pointer the caller only borrows.
    static ComRef retain(T* ptr) noexcept {
        if (ptr) ptr->AddRef();
        return adopt(ptr);
    }

    T* get() const noexcept { return ptr_; }
    T* operator->() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

    // Hands the reference to the caller, typically into an out-parameter.
    T* detach() noexcept { return std::exchange(ptr_, nullptr); }

    void reset() noexcept {
        if (T* old = std::exchange(ptr_, nullptr)) old->Release();
    }

    // For out-parameters: drops what is held and lends the slot.
    T** put() noexcept {
        reset();
        return &ptr_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

private:
    T* ptr_ = nullptr;
};

}  // namespace comrt

#endif
