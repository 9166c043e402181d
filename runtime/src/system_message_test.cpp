#include <comrt/com.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "testing/test_support.h"

namespace {

constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

struct MessageCase {
    const char* name;
    DWORD id;
    const char* text;
};

// Cases print as their names, which keeps test listings readable.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class SystemMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(SystemMessage, IsStoredWithALineBreakAndOnOneLineEndsInASpace) {
    const MessageCase& c = GetParam();
    char buffer[256];
    const DWORD stored = FormatMessageA(kSystem, nullptr, c.id, 0, buffer, sizeof buffer, nullptr);
    EXPECT_EQ(std::string(buffer, stored), std::string(c.text) + "\r\n");
    EXPECT_EQ(buffer[stored], '\0');

    const DWORD oneLine =
        FormatMessageA(kSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, c.id, 0, buffer, sizeof buffer, nullptr);
    EXPECT_EQ(std::string(buffer, oneLine), std::string(c.text) + " ");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SystemMessage,
    testing::Values(MessageCase{"success", 0, "The operation completed successfully."},
                    MessageCase{"file_not_found", ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
                    MessageCase{"class_not_registered", static_cast<DWORD>(REGDB_E_CLASSNOTREG),
                                "Class not registered"},
                    MessageCase{"unspecified", static_cast<DWORD>(E_FAIL), "Unspecified error"},
                    MessageCase{"dll_not_found", static_cast<DWORD>(CO_E_DLLNOTFOUND), "DLL for class not found"},
                    // A Win32 code wrapped in an HRESULT reads the Win32 entry.
                    MessageCase{"wrapped_access_denied", static_cast<DWORD>(E_ACCESSDENIED), "Access is denied."},
                    MessageCase{"wrapped_invalid_arg", static_cast<DWORD>(E_INVALIDARG), "The parameter is incorrect."},
                    MessageCase{"wrapped_by_macro", static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)),
                                "No mapping for the Unicode character exists in the target multi-byte code page."}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    DWORD flags;
    DWORD id;
    DWORD size;
    DWORD expectedError;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedMessage : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedMessage, StoresNothingAndSetsTheReason) {
    const RefusedCase& c = GetParam();
    char buffer[64] = "untouched";
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FormatMessageA(c.flags, nullptr, c.id, 0, buffer, c.size, nullptr), 0u);
    EXPECT_EQ(GetLastError(), c.expectedError);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedMessage,
    testing::Values(RefusedCase{"unknown_id", kSystem, 0x1234567, 64, ERROR_MR_MID_NOT_FOUND},
                    RefusedCase{"unknown_hresult", kSystem, 0x8004FFFF, 64, ERROR_MR_MID_NOT_FOUND},
                    // "Class not registered\r\n" is 22 characters and needs 23 with the NUL.
                    RefusedCase{"no_room_for_nul", kSystem, static_cast<DWORD>(REGDB_E_CLASSNOTREG), 22,
                                ERROR_INSUFFICIENT_BUFFER},
                    RefusedCase{"not_from_system", FORMAT_MESSAGE_IGNORE_INSERTS, 0, 64, ERROR_INVALID_PARAMETER},
                    RefusedCase{"allocate_buffer", kSystem | 0x100u, 0, 64, ERROR_INVALID_PARAMETER},
                    RefusedCase{"wrap_width", kSystem | 40u, 0, 64, ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemMessageBuffer, ExactlyLargeEnoughIsEnough) {
    char buffer[23];
    EXPECT_EQ(FormatMessageA(kSystem, nullptr, static_cast<DWORD>(REGDB_E_CLASSNOTREG), 0, buffer, 23, nullptr), 22u);
}

}  // namespace
