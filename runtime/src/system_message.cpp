// System messages: the English texts that stand for the platform's message
// tables, looked up by HRESULT.
#include <comrt/com.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "last_error.h"

namespace {

struct Message {
    uint32_t id;
    std::string_view text;
};

// Sorted by id (checked below). Like the platform's, every text ends with a
// line break.
constexpr Message kMessages[] = {
    {0x00000000, "The operation completed successfully.\r\n"},
    {0x80004001, "Not implemented\r\n"},
    {0x80004002, "No such interface supported\r\n"},
    {0x80004003, "Invalid pointer\r\n"},
    {0x80004004, "Operation aborted\r\n"},
    {0x80004005, "Unspecified error\r\n"},
    {0x8000FFFF, "Catastrophic failure\r\n"},
    {0x80040110, "Class does not support aggregation (or class object is remote)\r\n"},
    {0x80040111, "ClassFactory cannot supply requested class\r\n"},
    {0x80040154, "Class not registered\r\n"},
    {0x800401F0, "CoInitialize has not been called.\r\n"},
    {0x800401F3, "Invalid class string\r\n"},
    {0x800401F8, "DLL for class not found\r\n"},
    {0x800401F9, "Error in the DLL\r\n"},
    {0x80070001, "Incorrect function.\r\n"},
    {0x80070002, "The system cannot find the file specified.\r\n"},
    {0x80070003, "The system cannot find the path specified.\r\n"},
    {0x80070005, "Access is denied.\r\n"},
    {0x80070006, "The handle is invalid.\r\n"},
    {0x80070008, "Not enough memory resources are available to process this command.\r\n"},
    {0x8007000D, "The data is invalid.\r\n"},
    {0x8007000E, "Not enough memory resources are available to complete this operation.\r\n"},
    {0x80070015, "The device is not ready.\r\n"},
    {0x80070020, "The process cannot access the file because it is being used by another process.\r\n"},
    {0x80070057, "The parameter is incorrect.\r\n"},
    {0x8007007A, "The data area passed to a system call is too small.\r\n"},
    {0x8007007E, "The specified module could not be found.\r\n"},
    {0x8007007F, "The specified procedure could not be found.\r\n"},
    {0x800700AA, "The requested resource is in use.\r\n"},
    {0x80070216, "Arithmetic result exceeded 32 bits.\r\n"},
    {0x800703EC, "Invalid flags.\r\n"},
    {0x80070459, "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
};

constexpr bool wellFormed(const Message* begin, const Message* end) {
    for (const Message* m = begin; m != end; ++m) {
        if (m + 1 != end && !(m->id < (m + 1)->id)) return false;
        if (m->text.size() < 2 || m->text.substr(m->text.size() - 2) != "\r\n") return false;
    }
    return true;
}
static_assert(wellFormed(std::begin(kMessages), std::end(kMessages)),
              "system messages must be sorted by id, unique, and end with CRLF");

// A plain Win32 code names the same message as its HRESULT.
uint32_t asHresult(DWORD id) { return id != 0 && id <= 0xFFFF ? (0x80070000u | id) : id; }

const Message* findMessage(DWORD id) {
    const uint32_t key = asHresult(id);
    const Message* it = std::lower_bound(std::begin(kMessages), std::end(kMessages), key,
                                         [](const Message& m, uint32_t k) { return m.id < k; });
    return it != std::end(kMessages) && it->id == key ? it : nullptr;
}

}  // namespace

// The language is not consulted: there is one table, in English. The texts
// have no inserts, so FORMAT_MESSAGE_IGNORE_INSERTS changes nothing, and
// they are short enough that the line-width bits change nothing either.
DWORD STDAPICALLTYPE FormatMessageA(DWORD dwFlags, const void*, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize,
                                    va_list*) {
    const DWORD supported = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & ~supported))
        return comrt::failWith(ERROR_INVALID_PARAMETER);
    if (!lpBuffer && nSize > 0) return comrt::failWith(ERROR_INVALID_PARAMETER);

    const Message* message = findMessage(dwMessageId);
    if (!message) return comrt::failWith(ERROR_MR_MID_NOT_FOUND);
    if (message->text.size() >= nSize) {
        // A caller that ignores the result still finds a terminated string.
        if (nSize > 0) lpBuffer[0] = '\0';
        return comrt::failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(lpBuffer, message->text.data(), message->text.size());
    lpBuffer[message->text.size()] = '\0';
    return static_cast<DWORD>(message->text.size());
}
