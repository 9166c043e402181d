/*
 * Turns status codes into text: the system's message without its trailing line end, and
 * fixed-width hex.
 */
#include <vokt/engine/hresult_text.h>

#include <cstdio>

namespace vokt {

std::string systemMessage(HRESULT hr) {
    char buffer[1024];
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are
    // passed.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(hr), 0, buffer, sizeof buffer, nullptr);
    // n is 0 when the system has no message, which gives empty text.
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string formatHresult(HRESULT hr) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
    return buffer;
}

}  // namespace vokt
