// toEngineString and fromEngineString, through the runtime's conversions,
// against a model of UTF-8 and UTF-16 written from the Unicode tables. The
// input is read twice: as narrow text (argument bytes up to their first NUL)
// and as UTF-16 units (an engine's string, NULs and lone surrogates
// included), and now and then as both repeated to about 136 KiB, for the long
// strings that a fuzzer's small inputs never reach.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <vokt/bstr.h>

#include <vokt/engine/engine_error.h>
#include <vokt/engine/engine_string.h>

#include "fuzz_support.h"
#include "utf_model.h"

namespace {

using vokt::fuzz::kReplacement;
using vokt::fuzz::modelDecode;
using vokt::fuzz::modelEncode;

std::string hexUnits(const std::u16string& units) {
    std::string text;
    for (std::size_t i = 0; i < units.size() && i < 100; ++i) {
        char unit[8];
        std::snprintf(unit, sizeof unit, " %04X", static_cast<unsigned>(units[i]));
        text += unit;
    }
    if (units.size() > 100) text += " ...(" + std::to_string(units.size()) + " units)";
    return "[" + text + " ]";
}

std::u16string unitsOf(const vokt::UniqueBstr& s) {
    const UINT length = SysStringLen(s.get());
    if (s.get()[length] != 0) vokt::fuzz::mismatch("an engine string without its terminating NUL unit");
    return std::u16string(reinterpret_cast<const char16_t*>(s.get()), length);
}

vokt::UniqueBstr toEngine(const std::string& narrow) {
    try {
        vokt::UniqueBstr s = vokt::toEngineString(narrow, "Fuzz");
        if (!s) vokt::fuzz::mismatch("toEngineString gave a null string for " + vokt::fuzz::escaped(narrow));
        return s;
    } catch (const vokt::EngineError& e) {
        vokt::fuzz::mismatch("toEngineString raised " + std::string(e.what()) + " for " + vokt::fuzz::escaped(narrow));
    }
}

// Narrow text, as the tester's arguments are: up to the first NUL.
void checkNarrow(const std::string& input) {
    const std::string narrow = input.substr(0, input.find('\0'));
    const std::u16string expectedUnits = modelDecode(narrow);
    const vokt::UniqueBstr engineString = toEngine(input);
    if (unitsOf(engineString) != expectedUnits)
        vokt::fuzz::mismatch("toEngineString of " + vokt::fuzz::escaped(narrow) + " gave " +
                             hexUnits(unitsOf(engineString)) + ", model " + hexUnits(expectedUnits));

    // Well-formed text comes back byte for byte; other text as its
    // replacement characters.
    const std::string expectedBack = modelEncode(expectedUnits);
    const std::optional<std::string> back = vokt::fromEngineString(engineString.get());
    if (!back || *back != expectedBack)
        vokt::fuzz::mismatch("fromEngineString(toEngineString(" + vokt::fuzz::escaped(narrow) + ")) gave " +
                             (back ? vokt::fuzz::escaped(*back) : std::string("no text")) + ", model " +
                             vokt::fuzz::escaped(expectedBack));
}

// An engine's string: units with NULs and lone surrogates, up to its first
// NUL unit.
void checkWide(const std::u16string& units) {
    const vokt::UniqueBstr engineString(
        SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()), static_cast<UINT>(units.size())));
    if (!engineString) return;  // out of memory in the runtime: not what is tested here
    const std::u16string upToNul = units.substr(0, units.find(u'\0'));
    const std::string expected = modelEncode(upToNul);
    const std::optional<std::string> narrow = vokt::fromEngineString(engineString.get());
    if (!narrow || *narrow != expected)
        vokt::fuzz::mismatch("fromEngineString of " + hexUnits(units) + " gave " +
                             (narrow ? vokt::fuzz::escaped(*narrow) : std::string("no text")) + ", model " +
                             vokt::fuzz::escaped(expected));

    // And back: the same units, each lone surrogate now U+FFFD.
    std::u16string repaired = upToNul;
    for (std::size_t i = 0; i < repaired.size(); ++i) {
        const char16_t u = repaired[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < repaired.size() && repaired[i + 1] >= 0xDC00 &&
            repaired[i + 1] <= 0xDFFF) {
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            repaired[i] = kReplacement;
        }
    }
    const std::u16string again = unitsOf(toEngine(*narrow));
    if (again != repaired)
        vokt::fuzz::mismatch("toEngineString(fromEngineString(" + hexUnits(units) + ")) gave " + hexUnits(again) +
                             ", model " + hexUnits(repaired));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    // One input in 65536, picked by a hash of its bytes, is tried repeated
    // to about 136 KiB, so that both readings pass every 16-bit length. A
    // hash rather than a header byte: the children of a long input are
    // mostly short again, so slow inputs cannot take over the run, and a
    // saved input replays the same way.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    if (size > 0 && hash % 65536 == 0) {
        const std::size_t copies = (std::size_t{136} << 10) / size;
        input.reserve(copies * size);
        for (std::size_t i = 1; i < copies; ++i) input.append(reinterpret_cast<const char*>(data), size);
    }
    checkNarrow(input);
    std::u16string units(input.size() / 2, u'\0');
    std::memcpy(&units[0], input.data(), units.size() * 2);
    checkWide(units);
    return 0;
}
