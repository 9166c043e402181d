#include "code_page.h"

#include <comrt/com.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <vokt/utf8.h>

#include "last_error.h"

namespace comrt {
namespace {

bool isUtf8(UINT code_page) {
    return code_page == CP_ACP || code_page == CP_OEMCP || code_page == CP_THREAD_ACP || code_page == CP_UTF8;
}

// Counts, and when out is set also stores, the units of the values: a first
// pass measures, a second one fills a buffer of that size.
template <class Unit>
struct Sink {
    Unit* out = nullptr;
    size_t units = 0;
    void put(Unit unit) {
        if (out) out[units] = unit;
        ++units;
    }
    void operator()(char32_t value) {
        if constexpr (sizeof(Unit) == 1)
            vokt::utf8::encode(value, [this](char c) { put(c); });
        else
            vokt::utf8::encodeUtf16(value, [this](char16_t u) { put(u); });
    }
};
using Utf16Sink = Sink<char16_t>;
using Utf8Sink = Sink<char>;

// The checks and the two passes (measure, then store) that both directions
// share. Counts are kept in size_t: text of INT_MAX units can need three
// times as many bytes, which an int result cannot report.
template <class Sink, class Unit, class Out, class Decode>
int convert(const Unit* input, size_t length, bool strict, Out* output, int capacity, Decode decode) {
    Sink measure;
    if (!decode(input, length, strict, [&](char32_t v) { measure(v); })) return failWith(ERROR_NO_UNICODE_TRANSLATION);
    const size_t needed = measure.units;
    if (needed > static_cast<size_t>(INT_MAX))
        return failWith(capacity == 0 ? ERROR_ARITHMETIC_OVERFLOW : ERROR_INSUFFICIENT_BUFFER);
    if (capacity == 0) return static_cast<int>(needed);
    if (needed > static_cast<size_t>(capacity)) return failWith(ERROR_INSUFFICIENT_BUFFER);

    Sink store;
    store.out = output;
    decode(input, length, strict, [&](char32_t v) { store(v); });
    return static_cast<int>(needed);
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) { return vokt::utf8::toUtf16(text); }

std::optional<std::string> utf16ToUtf8(std::u16string_view text) { return vokt::utf8::fromUtf16Strict(text); }

}  // namespace comrt

using comrt::failWith;

int STDAPICALLTYPE MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                       LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
        return failWith(ERROR_INVALID_PARAMETER);
    if (!comrt::isUtf8(CodePage)) return failWith(ERROR_INVALID_PARAMETER);
    if (dwFlags & ~DWORD{MB_ERR_INVALID_CHARS}) return failWith(ERROR_INVALID_FLAGS);

    // A length of -1 means up to and including the terminator.
    const size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    return comrt::convert<comrt::Utf16Sink>(lpMultiByteStr, length, (dwFlags & MB_ERR_INVALID_CHARS) != 0,
                                            lpWideCharStr, cchWideChar,
                                            [](const char* s, size_t n, bool strict, auto emit) {
                                                return vokt::utf8::decode({s, n}, strict, emit);
                                            });
}

int STDAPICALLTYPE WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                       LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                       LPBOOL lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))
        return failWith(ERROR_INVALID_PARAMETER);
    if (!comrt::isUtf8(CodePage)) return failWith(ERROR_INVALID_PARAMETER);
    // UTF-8 can encode everything but an unpaired surrogate, so it has no
    // default character to report on.
    if (lpDefaultChar || lpUsedDefaultChar) return failWith(ERROR_INVALID_PARAMETER);
    if (dwFlags & ~DWORD{WC_ERR_INVALID_CHARS}) return failWith(ERROR_INVALID_FLAGS);

    const size_t length =
        cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    return comrt::convert<comrt::Utf8Sink>(lpWideCharStr, length, (dwFlags & WC_ERR_INVALID_CHARS) != 0, lpMultiByteStr,
                                           cbMultiByte, [](const char16_t* s, size_t n, bool strict, auto emit) {
                                               return vokt::utf8::decodeUtf16({s, n}, strict, emit);
                                           });
}
