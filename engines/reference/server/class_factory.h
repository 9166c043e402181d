// The class factory that DllGetClassObject hands out for the engine's CLSID.
#ifndef VOKT_REFERENCE_CLASS_FACTORY_H
#define VOKT_REFERENCE_CLASS_FACTORY_H

#include <vokt/platform.h>

namespace vokt::reference {

// A new factory with one reference; null when memory ran out.
IClassFactory* createClassFactory() noexcept;

}  // namespace vokt::reference

#endif
