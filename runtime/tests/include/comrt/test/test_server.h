// What the activation tests and their in-process server agree on.
#ifndef COMRT_TESTS_TEST_SERVER_H
#define COMRT_TESTS_TEST_SERVER_H

#include <comrt/com.h>

namespace comrt::test {

// The one class the server implements.
// {6A0C2E51-3B7D-4F19-9E2A-5C8D1F4B7A01}
constexpr CLSID kEchoClsid = {0x6A0C2E51, 0x3B7D, 0x4F19, {0x9E, 0x2A, 0x5C, 0x8D, 0x1F, 0x4B, 0x7A, 0x01}};
// {6A0C2E51-3B7D-4F19-9E2A-5C8D1F4B7A02}
constexpr IID kIidEcho = {0x6A0C2E51, 0x3B7D, 0x4F19, {0x9E, 0x2A, 0x5C, 0x8D, 0x1F, 0x4B, 0x7A, 0x02}};

// Exported by the server: how many of its objects (class factories
// included) are alive.
constexpr char kLiveObjectsSymbol[] = "ComrtTestServerLiveObjects";
typedef LONG (*LiveObjectsFunction)(void);

}  // namespace comrt::test

struct IEcho : IUnknown {
    // A copy of text, made with the process's SysAllocStringLen.
    virtual HRESULT STDMETHODCALLTYPE Echo(BSTR text, BSTR* copy) = 0;
};

#endif
