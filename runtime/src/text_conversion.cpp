// Every code page the platform would call "narrow" is UTF-8 here, so the
// conversions accept exactly what the platform accepts for CP_UTF8: its flags,
// its refusal of default characters, and its replacement of ill-formed input
// by U+FFFD, one per maximal subpart, as Unicode recommends.
#include "text_conversion.h"

#include <comrt/com.h>

#include <climits>
#include <cstring>

namespace comrt {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_utf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::optional<std::u16string> utf8_to_utf16(std::string_view text, IllFormed policy) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The accepted range of the first continuation byte narrows for the
        // leads whose full range would allow overlong forms, surrogates or
        // values past U+10FFFF; later continuation bytes are always 80..BF.
        int needed = 0;
        char32_t cp = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        }
        std::size_t next = i + 1;
        bool complete = needed > 0;
        for (int seen = 0; complete && seen < needed; ++seen) {
            if (next >= text.size()) {
                complete = false;
                break;
            }
            const auto byte = static_cast<unsigned char>(text[next]);
            if (byte < lower || byte > upper) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (byte & 0x3F);
            lower = 0x80;
            upper = 0xBF;
            ++next;
        }
        if (!complete) {
            // The bytes consumed so far are the maximal subpart; the byte
            // that broke the sequence starts afresh.
            if (policy == IllFormed::Reject) return std::nullopt;
            cp = kReplacement;
        }
        append_utf16(out, cp);
        i = next;
    }
    return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view text, IllFormed policy) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            const bool paired = cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if (paired) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else if (policy == IllFormed::Reject) {
                return std::nullopt;
            } else {
                cp = kReplacement;
            }
        }
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace comrt

namespace {

bool is_utf8_code_page(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

// Fails the call the way the platform does: zero, with the reason left as
// the thread's last error.
int fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Counted input, or NUL-terminated input that includes its terminator; the
// platform's length conventions, shared by both directions.
template <class Char>
bool input_view(const Char* text, int length, std::basic_string_view<Char>& view) {
    if (length == -1) {
        std::size_t n = 0;
        while (text[n] != 0) ++n;
        view = std::basic_string_view<Char>(text, n + 1);
        return true;
    }
    if (length <= 0) return false;
    view = std::basic_string_view<Char>(text, static_cast<std::size_t>(length));
    return true;
}

// Reports the size when asked for it (capacity zero), else copies if it fits.
template <class Char>
int deliver(const std::basic_string<Char>& converted, Char* out, int capacity) {
    if (converted.size() > static_cast<std::size_t>(INT_MAX)) return fail(ERROR_NOT_ENOUGH_MEMORY);
    const int size = static_cast<int>(converted.size());
    if (capacity == 0) return size;
    if (size > capacity) return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, converted.data(), converted.size() * sizeof(Char));
    return size;
}

}  // namespace

COMRT_API int STDAPICALLTYPE MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                                 int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar) {
    if (!is_utf8_code_page(CodePage)) return fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~MB_ERR_INVALID_CHARS) != 0) return fail(ERROR_INVALID_FLAGS);
    if (!lpMultiByteStr || cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr)) return fail(ERROR_INVALID_PARAMETER);
    if (static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
        return fail(ERROR_INVALID_PARAMETER);
    std::string_view input;
    if (!input_view(lpMultiByteStr, cbMultiByte, input)) return fail(ERROR_INVALID_PARAMETER);
    const auto policy = (dwFlags & MB_ERR_INVALID_CHARS) ? comrt::IllFormed::Reject : comrt::IllFormed::Replace;
    const auto converted = comrt::utf8_to_utf16(input, policy);
    if (!converted) return fail(ERROR_NO_UNICODE_TRANSLATION);
    return deliver(*converted, lpWideCharStr, cchWideChar);
}

COMRT_API int STDAPICALLTYPE WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                                 int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                                 LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    if (!is_utf8_code_page(CodePage)) return fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~WC_ERR_INVALID_CHARS) != 0) return fail(ERROR_INVALID_FLAGS);
    // UTF-8 can encode every character, so a default character has no use
    // and the platform refuses one for CP_UTF8; the same rule holds for
    // every code page here, since they are all UTF-8.
    if (lpDefaultChar || lpUsedDefaultChar) return fail(ERROR_INVALID_PARAMETER);
    if (!lpWideCharStr || cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr)) return fail(ERROR_INVALID_PARAMETER);
    if (static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))
        return fail(ERROR_INVALID_PARAMETER);
    std::u16string_view input;
    if (!input_view(lpWideCharStr, cchWideChar, input)) return fail(ERROR_INVALID_PARAMETER);
    const auto policy = (dwFlags & WC_ERR_INVALID_CHARS) ? comrt::IllFormed::Reject : comrt::IllFormed::Replace;
    const auto converted = comrt::utf16_to_utf8(input, policy);
    if (!converted) return fail(ERROR_NO_UNICODE_TRANSLATION);
    return deliver(*converted, lpMultiByteStr, cbMultiByte);
}
