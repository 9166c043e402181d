// Apartments: each thread that uses classes enters one with CoInitialize and
// leaves it with as many CoUninitialize calls.
#ifndef COMRT_APARTMENT_H
#define COMRT_APARTMENT_H

namespace comrt {

// Whether the calling thread is inside an apartment.
bool inApartment();

}  // namespace comrt

#endif
