// comrt: the POSIX stand-in for the COM and automation run time.
//
// This header is the binary contract between the runtime, the programs that
// use it and the in-process servers that it loads. The types have the sizes
// and layouts of their Windows namesakes, the interfaces are pure abstract
// classes without virtual destructors (so their vtables have COM's slot
// order), and every function is exported with C linkage under its platform
// name. A server needs no link step against the runtime: it resolves these
// functions from the process that loads it.
#ifndef COMRT_COM_H
#define COMRT_COM_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(COMRT_BUILDING)
#define COMRT_API extern "C" __attribute__((visibility("default")))
#else
#define COMRT_API extern "C"
#endif

// There is one calling convention on the POSIX targets we support.
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE

typedef int32_t HRESULT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint16_t WORD;
typedef int BOOL;
typedef DWORD LCID;
typedef LONG DISPID;
typedef char16_t OLECHAR;
typedef char16_t WCHAR;
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BOOL* LPBOOL;

#define OLESTR(text) u##text

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID CLSID;
typedef GUID IID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

// Status codes.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_CODE(hr) ((hr)&0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)
#define FACILITY_WIN32 7
#define HRESULT_FROM_WIN32(code) \
    ((HRESULT)(code) <= 0 ? ((HRESULT)(code)) : ((HRESULT)(((code)&0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000)))

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_FAIL ((HRESULT)0x80004005)
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_HANDLE ((HRESULT)0x80070006)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9)

// Win32 error codes that the runtime sets as the last error.
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_OUTOFMEMORY 14u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_MR_MID_NOT_FOUND 317u
#define ERROR_ARITHMETIC_OVERFLOW 534u
#define ERROR_INVALID_FLAGS 1004u
#define ERROR_NO_UNICODE_TRANSLATION 1113u

// Class contexts.
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Code pages. Narrow text is UTF-8 on POSIX, so the ANSI, OEM and thread code
// pages all mean UTF-8 here.
#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 0x8u
#define WC_ERR_INVALID_CHARS 0x80u

// FormatMessageA flags. Only the system-message form is provided; the others
// are named so that callers can be told, with ERROR_INVALID_PARAMETER, that
// they are not.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x200u
#define FORMAT_MESSAGE_FROM_STRING 0x400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x1000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x2000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0xFFu

// Interfaces.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

// The four IDispatch slots are declared so that derived interfaces have the
// right layout; nothing in this runtime calls them, so their rarely used
// argument types stay opaque.
struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;
struct IDispatch : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                    DISPID* rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                             DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                             UINT* puArgErr) = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};

struct IErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

// The standard interface identifiers, defined in the runtime.
COMRT_API const IID IID_IUnknown;           // {00000000-0000-0000-C000-000000000046}
COMRT_API const IID IID_IDispatch;          // {00020400-0000-0000-C000-000000000046}
COMRT_API const IID IID_IClassFactory;      // {00000001-0000-0000-C000-000000000046}
COMRT_API const IID IID_IErrorInfo;         // {1CF2B120-547D-101B-8E65-08002B2BD119}
COMRT_API const IID IID_ICreateErrorInfo;   // {22F03340-547D-101B-8E65-08002B2BD119}
COMRT_API const IID IID_ISupportErrorInfo;  // {DF0B3D60-548F-101B-8E65-08002B2BD119}
COMRT_API const GUID GUID_NULL;

// Apartments and activation. Classes are found in the registry file named by
// COMRT_REGISTRY alone, or else in ${XDG_CONFIG_HOME:-$HOME/.config}/comrt/registry
// (else /etc/comrt/registry) and then the *.registry drop-ins of the user's,
// the machine's and the runtime's own prefix's etc/comrt/registry.d folders,
// then of the packages' /usr/lib/comrt/registry.d and the own prefix's
// lib/comrt/registry.d, read afresh at every lookup; runtime/README.md
// describes the order and format. A ProgID that none names gets
// CO_E_CLASSSTRING, with the sources read as the thread's error information.
// When an in-process server cannot be loaded, or lacks DllGetClassObject,
// CoCreateInstance returns CO_E_DLLNOTFOUND or CO_E_ERRORINDLL and leaves the
// loader's reason as the thread's error information. A server once loaded
// stays loaded until the process ends, whatever its DllCanUnloadNow says.
COMRT_API HRESULT STDAPICALLTYPE CoInitialize(void* pvReserved);
COMRT_API void STDAPICALLTYPE CoUninitialize(void);
COMRT_API HRESULT STDAPICALLTYPE CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
COMRT_API HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                                  void** ppv);

// Automation strings: a 32-bit byte length, the UTF-16 units, a NUL unit.
COMRT_API BSTR STDAPICALLTYPE SysAllocString(const OLECHAR* psz);
COMRT_API BSTR STDAPICALLTYPE SysAllocStringLen(const OLECHAR* strIn, UINT ui);
COMRT_API UINT STDAPICALLTYPE SysStringLen(BSTR bstr);
COMRT_API UINT STDAPICALLTYPE SysStringByteLen(BSTR bstr);
COMRT_API void STDAPICALLTYPE SysFreeString(BSTR bstrString);

// Error information, one slot per thread; leaving the thread's last apartment
// empties it. The objects CreateErrorInfo makes return fresh BSTRs from their
// getters; a string never set, or set to null, reads back as an empty BSTR,
// never a null one.
COMRT_API HRESULT STDAPICALLTYPE SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
COMRT_API HRESULT STDAPICALLTYPE GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
COMRT_API HRESULT STDAPICALLTYPE CreateErrorInfo(ICreateErrorInfo** pperrinfo);

// Code-page conversion and the thread's last error.
COMRT_API int STDAPICALLTYPE MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                                 LPWSTR lpWideCharStr, int cchWideChar);
COMRT_API int STDAPICALLTYPE WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                                 LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                                 LPBOOL lpUsedDefaultChar);
COMRT_API DWORD STDAPICALLTYPE GetLastError(void);
COMRT_API void STDAPICALLTYPE SetLastError(DWORD dwErrCode);

// System messages: FORMAT_MESSAGE_FROM_SYSTEM (with IGNORE_INSERTS) into the
// caller's buffer; the runtime's message table stands for the platform's.
COMRT_API DWORD STDAPICALLTYPE FormatMessageA(DWORD dwFlags, const void* lpSource, DWORD dwMessageId,
                                              DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize, va_list* Arguments);

// What an in-process server exports.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, void** ppv);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)(void);

#endif
