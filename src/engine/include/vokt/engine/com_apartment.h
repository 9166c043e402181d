// The calling thread's membership of a single-threaded COM apartment.
#ifndef VOKT_ENGINE_COM_APARTMENT_H
#define VOKT_ENGINE_COM_APARTMENT_H

#include <vokt/platform.h>

namespace vokt {

class ComApartment {
public:
    ComApartment() noexcept;
    ~ComApartment() { leave(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    HRESULT status() const noexcept { return status_; }

    // Balances the initialisation, once. A failed CoInitialize is not
    // balanced: uninitialising a thread that never joined would tear down an
    // apartment that belongs to someone else.
    void leave() noexcept;

private:
    HRESULT status_;
    bool joined_;
};

}  // namespace vokt

#endif
