// The platform's COM and automation declarations: Windows' own headers there,
// the comrt runtime's ABI header everywhere else. This is the one place that
// chooses between them; nothing else in the tree includes either directly.
#ifndef VOKT_PLATFORM_H
#define VOKT_PLATFORM_H

#if defined(_WIN32)
// <windows.h> defines min and max as macros unless told not to, which breaks
// std::min, std::max and std::numeric_limits<T>::max() in every file that
// includes it after this one.
#ifndef NOMINMAX
#define NOMINMAX
#endif
// Leaves out what nothing here uses (sockets, RPC, the shell, cryptography,
// and OLE 2 as a whole, whose COM part objbase.h brings below): less to
// compile and fewer macros that collide with ordinary names.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
#else
#include <comrt/com.h>
#endif

#endif
