// An owned interface pointer: exactly one reference, given back when the
// holder lets go of it. Nothing in the runtime calls Release by hand.
#ifndef COMRT_COM_PTR_H
#define COMRT_COM_PTR_H

#include <comrt/com.h>

namespace comrt {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already owns.
    explicit ComPtr(T* adopted) noexcept : p_(adopted) {}
    // Takes a reference of its own on p.
    static ComPtr retain(T* p) noexcept {
        if (p) p->AddRef();
        return ComPtr(p);
    }

    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(other.detach()) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        reset(other.detach());
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // Hands the reference to the caller.
    T* detach() noexcept {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

    // The slot is cleared before the old reference goes, so that a Release
    // which re-enters the owner of this holder finds it already updated.
    void reset(T* adopted = nullptr) noexcept {
        T* old = p_;
        p_ = adopted;
        if (old) old->Release();
    }

    // For out parameters typed T**: drops the current reference first.
    T** put() noexcept {
        reset();
        return &p_;
    }

    // For out parameters typed void** (QueryInterface, DllGetClassObject,
    // CreateInstance). The callee writes into a real void*, which is stored
    // once the call's full expression ends, so no T* is ever written through a
    // void** lvalue.
    class VoidOut {
    public:
        explicit VoidOut(ComPtr& owner) noexcept : owner_(owner) {}
        VoidOut(const VoidOut&) = delete;
        VoidOut& operator=(const VoidOut&) = delete;
        ~VoidOut() { owner_.reset(static_cast<T*>(raw_)); }
        operator void**() noexcept { return &raw_; }

    private:
        ComPtr& owner_;
        void* raw_ = nullptr;
    };
    VoidOut put_void() noexcept {
        reset();
        return VoidOut(*this);
    }

private:
    T* p_ = nullptr;
};

}  // namespace comrt

#endif
