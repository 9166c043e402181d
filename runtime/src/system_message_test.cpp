/*
 * Checks FormatMessageA's system messages: their text for HRESULTs and Win32 codes, the flags that
 * leave it alone, the last error after a refused call and the exact buffer size needed. Lookups by
 * wording go through one helper with a roomy buffer. The failure and size tests call the function
 * directly, because they choose the buffer and its stated size themselves.
 */
#include <comrt/com.h>

#include <algorithm>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// A failed call records a test failure and yields an empty string, so the caller carries on to its
// own comparison.
std::string format(DWORD id, DWORD flags = kSystem) {
    char buffer[512];
    const DWORD length = FormatMessageA(flags, nullptr, id, 0, buffer, sizeof buffer, nullptr);
    EXPECT_NE(length, 0u) << std::hex << id << " failed with " << std::dec << GetLastError();
    return std::string(buffer, length);
}

// 0x80070002 is Win32 code 2 wrapped as an HRESULT (failure bit, facility 7, low word 2), so it
// must give the same text as ERROR_FILE_NOT_FOUND, which is 2 itself.
TEST(FormatMessageA, FindsHresultsAndTheirWin32Form) {
    const struct {
        DWORD id;
        const char* text;
    } cases[] = {
        {static_cast<DWORD>(E_FAIL), "Unspecified error\r\n"},
        {static_cast<DWORD>(E_UNEXPECTED), "Catastrophic failure\r\n"},
        {static_cast<DWORD>(REGDB_E_CLASSNOTREG), "Class not registered\r\n"},
        {static_cast<DWORD>(CO_E_NOTINITIALIZED), "CoInitialize has not been called.\r\n"},
        {0x80070002, "The system cannot find the file specified.\r\n"},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
        {ERROR_NO_UNICODE_TRANSLATION,
         "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
        {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        EXPECT_EQ(format(c.id), c.text);
    }
}

TEST(FormatMessageA, InsertsAndLineWidthFlagsChangeNothing) {
    const std::string plain = format(static_cast<DWORD>(E_INVALIDARG));
    EXPECT_EQ(format(static_cast<DWORD>(E_INVALIDARG), FORMAT_MESSAGE_FROM_SYSTEM), plain);
    EXPECT_EQ(format(static_cast<DWORD>(E_INVALIDARG), kSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK), plain);
}

TEST(FormatMessageA, FailuresLeaveTheirLastError) {
    char buffer[64];
    const struct {
        const char* what;
        DWORD flags;
        DWORD id;
        char* buffer;
        // Stated apart from the real buffer so that a row can claim 19 bytes, one short of 19
        // characters plus terminator, or 64 bytes behind a null pointer.
        DWORD size;
        DWORD error;
    } cases[] = {
        {"unknown HRESULT", kSystem, 0x80049999, buffer, sizeof buffer, ERROR_MR_MID_NOT_FOUND},
        {"unknown Win32 code", kSystem, 0xBEEF, buffer, sizeof buffer, ERROR_MR_MID_NOT_FOUND},
        {"success code that is no message", kSystem, 0x00040000, buffer, sizeof buffer, ERROR_MR_MID_NOT_FOUND},
        {"allocate buffer", kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, static_cast<DWORD>(E_FAIL), buffer, sizeof buffer,
         ERROR_INVALID_PARAMETER},
        {"from string", FORMAT_MESSAGE_FROM_STRING, static_cast<DWORD>(E_FAIL), buffer, sizeof buffer,
         ERROR_INVALID_PARAMETER},
        {"no source", FORMAT_MESSAGE_IGNORE_INSERTS, static_cast<DWORD>(E_FAIL), buffer, sizeof buffer,
         ERROR_INVALID_PARAMETER},
        {"null buffer with a size", kSystem, static_cast<DWORD>(E_FAIL), nullptr, 64, ERROR_INVALID_PARAMETER},
        {"no room for the terminator", kSystem, static_cast<DWORD>(E_FAIL), buffer, 19, ERROR_INSUFFICIENT_BUFFER},
        {"no room at all", kSystem, static_cast<DWORD>(E_FAIL), nullptr, 0, ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows share error codes, so without this reset a value left by the previous row could
        // satisfy the check.
        SetLastError(0);
        EXPECT_EQ(FormatMessageA(c.flags, nullptr, c.id, 0, c.buffer, c.size, nullptr), 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(FormatMessageA, ExactFitIncludesTheTerminator) {
    // "Unspecified error\r\n" is 19 characters.
    char buffer[21];
    // The first call is told of 20 bytes, so the 21st, buffer[20], is a guard that keeps its '#'
    // unless the call writes too far.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    ASSERT_EQ(FormatMessageA(kSystem, nullptr, static_cast<DWORD>(E_FAIL), 0, buffer, 20, nullptr), 19u);
    EXPECT_EQ(std::string(buffer), "Unspecified error\r\n");
    EXPECT_EQ(buffer[20], '#');

    // The buffer still starts with 'U' from the call above, so a NUL at the front can only come
    // from this failing call.
    ASSERT_EQ(FormatMessageA(kSystem, nullptr, static_cast<DWORD>(E_FAIL), 0, buffer, 19, nullptr), 0u);
    EXPECT_EQ(buffer[0], '\0');  // a caller that ignores the result reads an empty string
}

}  // namespace
