// The platform's COM and automation declarations: Windows' own headers there,
// the comrt runtime's stand-ins everywhere else. This is the one place that
// chooses between them.
#ifndef VOKT_ENGINE_COM_H
#define VOKT_ENGINE_COM_H

#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#else
#include <comrt/com.h>
#endif

#endif
