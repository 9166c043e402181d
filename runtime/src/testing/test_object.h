// The class that the test server implements, as the tests and the server
// both see it. The identifiers have internal linkage on purpose: an inline
// variable would become a unique symbol, and the loader never unloads a
// module that defines one, which would defeat the unloading tests.
#ifndef COMRT_TESTING_TEST_OBJECT_H
#define COMRT_TESTING_TEST_OBJECT_H

#include <comrt/com.h>

namespace comrt_testing {

// {6B1D2C7E-3A45-4F10-9C2B-1E5D7A8F9B01}
static constexpr CLSID kTestObjectClsid = {0x6B1D2C7E, 0x3A45, 0x4F10, {0x9C, 0x2B, 0x1E, 0x5D, 0x7A, 0x8F, 0x9B, 0x01}};
// Registered against the test server, which refuses to supply it.
// {6B1D2C7E-3A45-4F10-9C2B-1E5D7A8F9B02}
static constexpr CLSID kRefusedClsid = {0x6B1D2C7E, 0x3A45, 0x4F10, {0x9C, 0x2B, 0x1E, 0x5D, 0x7A, 0x8F, 0x9B, 0x02}};
// The server claims to supply it but hands back no factory.
// {6B1D2C7E-3A45-4F10-9C2B-1E5D7A8F9B03}
static constexpr CLSID kNoFactoryClsid = {0x6B1D2C7E, 0x3A45, 0x4F10, {0x9C, 0x2B, 0x1E, 0x5D, 0x7A, 0x8F, 0x9B, 0x03}};
// {6B1D2C7E-3A45-4F10-9C2B-1E5D7A8F9B10}
static constexpr IID kTestObjectIid = {0x6B1D2C7E, 0x3A45, 0x4F10, {0x9C, 0x2B, 0x1E, 0x5D, 0x7A, 0x8F, 0x9B, 0x10}};

}  // namespace comrt_testing

struct ITestObject : IUnknown {
    // Copies `text` into a new BSTR allocated by the server.
    virtual HRESULT STDMETHODCALLTYPE Echo(BSTR text, BSTR* echoed) = 0;
    // Fails with E_FAIL after leaving `description` as the error information.
    virtual HRESULT STDMETHODCALLTYPE Fail(BSTR description) = 0;
    // Objects, factory references and locks that keep the server loaded.
    virtual ULONG STDMETHODCALLTYPE ServerLocks() = 0;
};

#endif
