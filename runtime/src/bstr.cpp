// Automation strings. A BSTR points just past a 32-bit count of the bytes
// that follow (not counting the terminator); the UTF-16 units come next and a
// NUL unit closes them, so a BSTR can be read as a C string while still
// carrying embedded NULs. Blocks come from malloc so that leak checkers see
// every string.
#include <comrt/com.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using Prefix = uint32_t;
constexpr size_t kPrefixBytes = sizeof(Prefix);
constexpr size_t kTerminatorBytes = sizeof(OLECHAR);

// The largest length whose whole block, prefix and terminator included, is
// still described by 32 bits; beyond it the prefix would wrap.
constexpr size_t kMaxUnits = (std::numeric_limits<Prefix>::max() - kPrefixBytes - kTerminatorBytes) / sizeof(OLECHAR);
static_assert(kMaxUnits * sizeof(OLECHAR) + kPrefixBytes + kTerminatorBytes <= std::numeric_limits<size_t>::max());

char* blockOf(BSTR s) { return reinterpret_cast<char*>(s) - kPrefixBytes; }

Prefix byteLength(BSTR s) {
    Prefix bytes;
    std::memcpy(&bytes, blockOf(s), sizeof bytes);
    return bytes;
}

}  // namespace

BSTR STDAPICALLTYPE SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    if (ui > kMaxUnits) return nullptr;
    const size_t dataBytes = size_t{ui} * sizeof(OLECHAR);
    char* block = static_cast<char*>(std::malloc(kPrefixBytes + dataBytes + kTerminatorBytes));
    if (!block) return nullptr;

    const Prefix prefix = static_cast<Prefix>(dataBytes);
    std::memcpy(block, &prefix, sizeof prefix);
    char* data = block + kPrefixBytes;
    // Without a source the caller fills the string in later; zeros keep what
    // it does not fill from leaking old heap contents.
    if (strIn)
        std::memcpy(data, strIn, dataBytes);
    else
        std::memset(data, 0, dataBytes);
    std::memset(data + dataBytes, 0, kTerminatorBytes);
    return reinterpret_cast<BSTR>(data);
}

BSTR STDAPICALLTYPE SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    const size_t length = std::char_traits<OLECHAR>::length(psz);
    if (length > kMaxUnits) return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(length));
}

UINT STDAPICALLTYPE SysStringByteLen(BSTR bstr) { return bstr ? byteLength(bstr) : 0; }

UINT STDAPICALLTYPE SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

void STDAPICALLTYPE SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(blockOf(bstrString));
}
