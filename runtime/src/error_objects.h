// Error information: the objects that describe a failure beyond its HRESULT,
// and the one pending description each thread holds. The runtime leaves its
// own with vokt::setErrorInfo, as servers do.
#ifndef COMRT_ERROR_OBJECTS_H
#define COMRT_ERROR_OBJECTS_H

namespace comrt {

// Drops the calling thread's pending error information.
void clearThreadErrorInfo();

}  // namespace comrt

#endif
