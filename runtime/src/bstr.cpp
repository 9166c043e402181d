// Automation strings. The layout is part of the binary contract: servers and
// callers built elsewhere read the length prefix directly, so a BSTR is a
// pointer just past a 32-bit byte count, with a NUL unit after the text that
// the count does not include. Plain malloc underneath keeps every BSTR visible
// to the sanitizers; there is no cache of freed strings.
#include <comrt/com.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kPrefixBytes = sizeof(uint32_t);

uint32_t* prefix_of(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefixBytes); }

}  // namespace

COMRT_API BSTR STDAPICALLTYPE SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    // The byte count, the prefix and the terminator must all fit the 32-bit
    // prefix; anything longer cannot be described and is refused.
    constexpr UINT kMaxUnits = (UINT32_MAX - kPrefixBytes - sizeof(OLECHAR)) / sizeof(OLECHAR);
    if (ui > kMaxUnits) return nullptr;
    const std::size_t bytes = std::size_t{ui} * sizeof(OLECHAR);
    void* block = std::malloc(kPrefixBytes + bytes + sizeof(OLECHAR));
    if (!block) return nullptr;
    const uint32_t byteLength = static_cast<uint32_t>(bytes);
    std::memcpy(block, &byteLength, kPrefixBytes);
    BSTR text = reinterpret_cast<BSTR>(static_cast<char*>(block) + kPrefixBytes);
    // A null source asks for a buffer to fill; it starts out empty rather
    // than with whatever the allocator left there.
    if (strIn)
        std::memcpy(text, strIn, bytes);
    else
        std::memset(text, 0, bytes);
    text[ui] = 0;
    return text;
}

COMRT_API BSTR STDAPICALLTYPE SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    UINT length = 0;
    while (psz[length] != 0) ++length;
    return SysAllocStringLen(psz, length);
}

COMRT_API UINT STDAPICALLTYPE SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    uint32_t byteLength;
    std::memcpy(&byteLength, prefix_of(bstr), kPrefixBytes);
    return byteLength;
}

COMRT_API UINT STDAPICALLTYPE SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

COMRT_API void STDAPICALLTYPE SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(prefix_of(bstrString));
}
