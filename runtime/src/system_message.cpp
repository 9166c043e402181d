// The system message table. Its texts follow the platform's for the same
// codes, because the tester prints them and its expected output should not
// depend on the platform it was recorded on.
#include <comrt/com.h>

#include <cstring>
#include <string_view>

namespace {

struct Message {
    DWORD id;
    std::string_view text;
};

// Win32 error codes; an HRESULT in FACILITY_WIN32 reads the same entry.
constexpr Message kWin32Messages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {1, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {6, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page."},
};

constexpr Message kHresultMessages[] = {
    {static_cast<DWORD>(E_UNEXPECTED), "Catastrophic failure"},
    {static_cast<DWORD>(E_NOTIMPL), "Not implemented"},
    {static_cast<DWORD>(E_NOINTERFACE), "No such interface supported"},
    {static_cast<DWORD>(E_POINTER), "Invalid pointer"},
    {static_cast<DWORD>(E_ABORT), "Operation aborted"},
    {static_cast<DWORD>(E_FAIL), "Unspecified error"},
    {static_cast<DWORD>(CLASS_E_NOAGGREGATION), "Class does not support aggregation (or class object is remote)"},
    {static_cast<DWORD>(CLASS_E_CLASSNOTAVAILABLE), "ClassFactory cannot supply requested class"},
    {static_cast<DWORD>(REGDB_E_CLASSNOTREG), "Class not registered"},
    {static_cast<DWORD>(CO_E_NOTINITIALIZED), "CoInitialize has not been called."},
    {static_cast<DWORD>(CO_E_CLASSSTRING), "Invalid class string"},
    {static_cast<DWORD>(CO_E_DLLNOTFOUND), "DLL for class not found"},
    {static_cast<DWORD>(CO_E_ERRORINDLL), "Error in the DLL"},
};

template <std::size_t N>
const Message* find(const Message (&table)[N], DWORD id) {
    for (const Message& message : table)
        if (message.id == id) return &message;
    return nullptr;
}

const Message* lookup(DWORD id) {
    if (const Message* message = find(kHresultMessages, id)) return message;
    const auto hr = static_cast<HRESULT>(id);
    if (FAILED(hr) && HRESULT_FACILITY(hr) == FACILITY_WIN32) return find(kWin32Messages, HRESULT_CODE(hr));
    return find(kWin32Messages, id);
}

DWORD fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

COMRT_API DWORD STDAPICALLTYPE FormatMessageA(DWORD dwFlags, const void* lpSource, DWORD dwMessageId,
                                              DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize, va_list* Arguments) {
    static_cast<void>(lpSource);
    static_cast<void>(dwLanguageId);
    static_cast<void>(Arguments);
    constexpr DWORD kSupported = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (dwFlags & ~kSupported) != 0) return fail(ERROR_INVALID_PARAMETER);
    // Wrapping at a given width is not provided: only "as stored" and "on
    // one line" are.
    const DWORD width = dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    if (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) return fail(ERROR_INVALID_PARAMETER);
    if (!lpBuffer) return fail(ERROR_INVALID_PARAMETER);

    const Message* message = lookup(dwMessageId);
    if (!message) return fail(ERROR_MR_MID_NOT_FOUND);
    // Stored messages end in a line break. On one line, the platform turns
    // that break into a space rather than dropping it; callers that forget to
    // trim should find out here, not only on the platform.
    const std::string_view ending = width == FORMAT_MESSAGE_MAX_WIDTH_MASK ? " " : "\r\n";
    const std::size_t length = message->text.size() + ending.size();
    if (nSize < length + 1) return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpBuffer, message->text.data(), message->text.size());
    std::memcpy(lpBuffer + message->text.size(), ending.data(), ending.size());
    lpBuffer[length] = '\0';
    return static_cast<DWORD>(length);
}
