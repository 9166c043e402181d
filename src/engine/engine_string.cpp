/*
 * Converts text between the narrow code page and the engine's BSTRs. Both directions call the
 * platform twice, first for the size and then for the characters. Towards the engine a failure
 * raises an EngineError; from the engine it yields no value.
 */
#include <vokt/engine/engine_string.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include <vokt/engine/engine_error.h>

namespace vokt {
namespace {

// Packs a Win32 error code into the low 16 bits of an HRESULT: 87 (0x57) becomes 0x80070057.
HRESULT lastErrorAsHresult() { return static_cast<HRESULT>(0x80070000u | (GetLastError() & 0xFFFFu)); }

}  // namespace

// The text ends at its first zero byte, because strlen sets the length.
UniqueBstr toEngineString(const std::string& text, const char* operation) {
    const char* narrow = text.c_str();
    const std::size_t length = std::strlen(narrow) + 1;  // the terminator is converted too
    if (length > static_cast<std::size_t>(INT_MAX)) raiseFailure(operation, E_INVALIDARG);
    const int narrowLength = static_cast<int>(length);
    try {
        // With the terminator counted, even empty text has length 1, so a result of 0 can only
        // mean failure.
        const int wideLength = MultiByteToWideChar(CP_ACP, 0, narrow, narrowLength, nullptr, 0);
        if (wideLength <= 0) raiseFailure(operation, lastErrorAsHresult());
        std::vector<OLECHAR> wide(static_cast<std::size_t>(wideLength));
        if (MultiByteToWideChar(CP_ACP, 0, narrow, narrowLength, wide.data(), wideLength) <= 0)
            raiseFailure(operation, lastErrorAsHresult());
        UniqueBstr result(SysAllocString(wide.data()));
        if (!result) raiseFailure(operation, E_OUTOFMEMORY);
        return result;
    } catch (const std::bad_alloc&) {
        // A failed buffer allocation reaches callers as the same exception type as the other
        // failures.
        raiseFailure(operation, E_OUTOFMEMORY);
    }
}

std::optional<std::string> fromEngineString(BSTR s) {
    if (s == nullptr) return std::nullopt;
    const UINT prefixLength = SysStringLen(s);
    // Also keeps units within the range of int for the cast below.
    if (prefixLength >= 0x3FFFFFFFu) return std::nullopt;
    UINT units = 0;
    while (units < prefixLength && s[units] != 0) ++units;
    // WideCharToMultiByte treats a zero length as an error, so empty text is answered before it.
    if (units == 0) return std::string();

    // The narrow form is sized by the conversion itself: one UTF-16 unit can
    // take three bytes in UTF-8, so no fixed multiple of the length is safe.
    const int wideLength = static_cast<int>(units);
    const int narrowLength = WideCharToMultiByte(CP_THREAD_ACP, 0, s, wideLength, nullptr, 0, nullptr, nullptr);
    if (narrowLength <= 0) return std::nullopt;
    try {
        std::string narrow(static_cast<std::size_t>(narrowLength), '\0');
        if (WideCharToMultiByte(CP_THREAD_ACP, 0, s, wideLength, &narrow[0], narrowLength, nullptr, nullptr) !=
            narrowLength)
            return std::nullopt;
        return narrow;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace vokt
