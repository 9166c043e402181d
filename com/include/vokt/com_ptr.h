// An owning handle to exactly one reference on a COM interface, given back
// when the handle lets go of it. Outside an object's own implementation,
// nothing calls Release() by hand: a ComPtr does.
#ifndef VOKT_COM_PTR_H
#define VOKT_COM_PTR_H

#include <vokt/platform.h>

namespace vokt {

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;

    // Takes over a reference that the caller already owns.
    static ComPtr adopt(T* owned) noexcept {
        ComPtr result;
        result.p_ = owned;
        return result;
    }
    // Takes a reference of its own on p.
    static ComPtr retain(T* p) noexcept {
        if (p) p->AddRef();
        return adopt(p);
    }

    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(other.detach()) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) reset(other.detach());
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

    // Adopts `owned` and gives back the old reference. The slot is updated
    // before the old reference goes, so a Release that re-enters the owner of
    // this handle finds it already cleared.
    void reset(T* owned = nullptr) noexcept {
        T* old = p_;
        p_ = owned;
        if (old) old->Release();
    }

    // For out parameters typed T**: gives back the current reference first.
    T** put() noexcept {
        reset();
        return &p_;
    }

    // For out parameters typed void** (QueryInterface, CoCreateInstance,
    // DllGetClassObject, CreateInstance). The callee writes into a real
    // void*, which is stored when the call's full expression ends, so no T* is
    // ever written through a void** lvalue. Read the handle in the next
    // statement, not in the expression that filled it:
    //     hr = object->QueryInterface(iid, p.putVoid());
    //     if (SUCCEEDED(hr) && p) ...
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
    VoidOut putVoid() noexcept {
        reset();
        return VoidOut(*this);
    }

private:
    T* p_ = nullptr;
};

}  // namespace vokt

#endif
