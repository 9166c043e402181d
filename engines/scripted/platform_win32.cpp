#include <vector>

#include <vokt/platform.h>

#include "platform.h"

namespace scripted {
namespace {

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
    // Several worker processes of one run log to the same file at once. The C
    // run-time's append mode seeks to the end and then writes, so two writers
    // can land on the same offset and one record is lost; a handle opened for
    // appending only has every write go to the end of the file as one step.
    // Written as bytes, so the log's line ends stay LF.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE file =
        CreateFileW(path->c_str(), FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace scripted
