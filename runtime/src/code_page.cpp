#include "code_page.h"

#include <comrt/com.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "last_error.h"

namespace comrt {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isUtf8(UINT code_page) {
    return code_page == CP_ACP || code_page == CP_OEMCP || code_page == CP_THREAD_ACP || code_page == CP_UTF8;
}

// Decodes UTF-8, handing each scalar value to emit. An ill-formed sequence
// is replaced by one U+FFFD per maximal subpart (the longest prefix of a
// well-formed sequence, or a single byte that cannot start one), as the
// Unicode Standard recommends, so that one bad byte never swallows the good
// text after it. Returns false at the first ill-formed sequence when strict.
template <class Emit>
bool decodeUtf8(const unsigned char* s, size_t n, bool strict, Emit emit) {
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            emit(lead);
            ++i;
            continue;
        }
        // The continuation bytes and, for the first of them, the narrower
        // range that excludes overlong forms, surrogates and values above
        // U+10FFFF.
        size_t trail;
        unsigned char low = 0x80, high = 0xBF;
        char32_t value;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            value = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            value = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            if (strict) return false;
            emit(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        for (size_t k = 0; k < trail; ++k, ++j) {
            if (j >= n || s[j] < low || s[j] > high) {
                complete = false;
                break;
            }
            value = (value << 6) | (s[j] & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (!complete) {
            if (strict) return false;
            emit(kReplacement);
        } else {
            emit(value);
        }
        i = j;
    }
    return true;
}

// Decodes UTF-16 likewise; an unpaired surrogate is one U+FFFD.
template <class Emit>
bool decodeUtf16(const char16_t* s, size_t n, bool strict, Emit emit) {
    for (size_t i = 0; i < n; ++i) {
        const char16_t unit = s[i];
        if (unit < 0xD800 || unit > 0xDFFF) {
            emit(unit);
        } else if (unit <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            emit(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{s[i + 1]} - 0xDC00));
            ++i;
        } else {
            if (strict) return false;
            emit(kReplacement);
        }
    }
    return true;
}

// Counts, and when out is set also stores, the UTF-16 units of the values.
struct Utf16Sink {
    char16_t* out = nullptr;
    size_t units = 0;
    void operator()(char32_t value) {
        if (value >= 0x10000) {
            if (out) {
                out[units] = static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
                out[units + 1] = static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
            }
            units += 2;
        } else {
            if (out) out[units] = static_cast<char16_t>(value);
            units += 1;
        }
    }
};

struct Utf8Sink {
    char* out = nullptr;
    size_t bytes = 0;
    void put(unsigned value) {
        if (out) out[bytes] = static_cast<char>(value);
        ++bytes;
    }
    void operator()(char32_t value) {
        if (value < 0x80) {
            put(value);
        } else if (value < 0x800) {
            put(0xC0 | (value >> 6));
            put(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            put(0xE0 | (value >> 12));
            put(0x80 | ((value >> 6) & 0x3F));
            put(0x80 | (value & 0x3F));
        } else {
            put(0xF0 | (value >> 18));
            put(0x80 | ((value >> 12) & 0x3F));
            put(0x80 | ((value >> 6) & 0x3F));
            put(0x80 | (value & 0x3F));
        }
    }
};

// The checks and the two passes (measure, then store) that both directions
// share. Counts are kept in size_t: text of INT_MAX units can need three
// times as many bytes, which an int result cannot report.
template <class Sink, class Unit, class Out, class Decode>
int convert(const Unit* input, size_t length, bool strict, Out* output, int capacity, Decode decode) {
    Sink measure;
    if (!decode(input, length, strict, [&](char32_t v) { measure(v); }))
        return failWith(ERROR_NO_UNICODE_TRANSLATION);
    const size_t needed = [&] {
        if constexpr (sizeof(Out) == 1)
            return measure.bytes;
        else
            return measure.units;
    }();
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

std::u16string utf8ToUtf16(std::string_view text) {
    Utf16Sink measure;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    decodeUtf8(bytes, text.size(), false, [&](char32_t v) { measure(v); });
    std::u16string result(measure.units, u'\0');
    Utf16Sink store;
    store.out = result.data();
    decodeUtf8(bytes, text.size(), false, [&](char32_t v) { store(v); });
    return result;
}

std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
    Utf8Sink measure;
    if (!decodeUtf16(text.data(), text.size(), true, [&](char32_t v) { measure(v); })) return std::nullopt;
    std::string result(measure.bytes, '\0');
    Utf8Sink store;
    store.out = result.data();
    decodeUtf16(text.data(), text.size(), true, [&](char32_t v) { store(v); });
    return result;
}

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
    return comrt::convert<comrt::Utf16Sink>(
        reinterpret_cast<const unsigned char*>(lpMultiByteStr), length, (dwFlags & MB_ERR_INVALID_CHARS) != 0,
        lpWideCharStr, cchWideChar,
        [](const unsigned char* s, size_t n, bool strict, auto emit) { return comrt::decodeUtf8(s, n, strict, emit); });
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

    const size_t length = cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1
                                            : static_cast<size_t>(cchWideChar);
    return comrt::convert<comrt::Utf8Sink>(
        lpWideCharStr, length, (dwFlags & WC_ERR_INVALID_CHARS) != 0, lpMultiByteStr, cbMultiByte,
        [](const char16_t* s, size_t n, bool strict, auto emit) { return comrt::decodeUtf16(s, n, strict, emit); });
}
