/*
 * Pairs a successful CoInitialize, S_FALSE included, with one CoUninitialize, however often leave
 * runs.
 */
#include <vokt/engine/com_apartment.h>

namespace vokt {

ComApartment::ComApartment() noexcept : status_(CoInitialize(nullptr)), joined_(SUCCEEDED(status_)) {}

void ComApartment::leave() noexcept {
    if (joined_) {
        joined_ = false;
        CoUninitialize();
    }
}

}  // namespace vokt
