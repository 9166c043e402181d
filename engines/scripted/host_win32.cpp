#include <vector>

#include <vokt/platform.h>

#include "host.h"

namespace scripted {
namespace {

// The byte whose lock gives a writer of the log its turn: 2^63 - 2, past any
// end a log reaches and within the signed 64-bit offsets that Wine hands on to
// the host's own locks.
constexpr DWORD kTurnByteHigh = 0x7FFFFFFF;
constexpr DWORD kTurnByteLow = 0xFFFFFFFE;

std::wstring wide(const char* ascii) {
    std::wstring text;
    for (const char* p = ascii; *p != '\0'; ++p) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return text;
}

// Read from the process's own UTF-16 environment block. The C run-time's
// wide environment of a narrow program may be rebuilt from its narrow copy,
// which has been through the active code page, so text outside it would
// arrive as question marks.
std::optional<std::wstring> wideEnvironment(const char* name) {
    const std::wstring wideName = wide(name);
    std::vector<wchar_t> value(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (n < value.size()) return std::wstring(value.data(), n);
        value.resize(n);  // n counts the terminator when the buffer was too small
    }
}

}  // namespace

std::optional<std::string> environment(const char* name) {
    const std::optional<std::wstring> value = wideEnvironment(name);
    if (!value) return std::nullopt;
    if (value->empty()) return std::string();
    const int size = static_cast<int>(value->size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, value->data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, value->data(), size, &text[0], n, nullptr, nullptr);
    return text;
}

std::optional<std::u16string> environmentText(const char* name) {
    const std::optional<std::wstring> value = wideEnvironment(name);
    if (!value) return std::nullopt;
    std::u16string text;
    text.reserve(value->size());
    for (wchar_t unit : *value) text.push_back(static_cast<char16_t>(unit));
    return text;
}

void appendToFileNamedBy(const char* pathVariable, const std::string& bytes) {
    const std::optional<std::wstring> path = wideEnvironment(pathVariable);
    if (!path || path->empty()) return;
    // Several worker processes of one run log to the same file at once. A
    // handle opened for appending only (FILE_APPEND_DATA without
    // FILE_WRITE_DATA) writes at the end of the file, but finding the end and
    // writing there need not be one step: Wine looks up the file's size and
    // then writes at that offset, so two processes appending at the same
    // moment can both write at the same offset and one record is lost. The
    // writers therefore take turns: each holds an exclusive lock on one byte
    // far beyond any end the log reaches, which keeps the records themselves
    // free for anyone to read, and is let go with the handle should the
    // process end while holding it. Locking needs read or write access, so
    // the handle may read too. Written as bytes, so the log's line ends stay
    // LF.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE file = CreateFileW(path->c_str(), FILE_READ_DATA | FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    OVERLAPPED turn{};
    turn.Offset = kTurnByteLow;
    turn.OffsetHigh = kTurnByteHigh;
    // Without the lock (a file system that has none) the record is still written.
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != FALSE;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (locked) UnlockFileEx(file, 0, 1, 0, &turn);
    CloseHandle(file);
}

bool fileNamedByExists(const char* pathVariable) {
    const std::optional<std::wstring> path = wideEnvironment(pathVariable);
    return path && !path->empty() && GetFileAttributesW(path->c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace scripted
