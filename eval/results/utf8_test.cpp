#include "utf8.h"

#include <gtest/gtest.h>

#include "utf8_cases.h"

namespace vokt::eval {
namespace {

// The UTF-16 units of what utf8Step walks: each valid scalar value, and one
// U+FFFD for each ill-formed step.
std::u16string stepsAsUtf16(const std::string& text) {
    std::u16string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = utf8Step(text, pos);
        EXPECT_GE(step.length, 1u);
        char32_t value = step.valid ? step.value : 0xFFFD;
        if (value >= 0x10000) {
            value -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (value >> 10));
            out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            out += static_cast<char16_t>(value);
        }
        pos += step.length;
    }
    return out;
}

// The UTF-8 form of UTF-16 units that hold no lone surrogate.
std::string utf8Of(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t value = units[i];
        if (value >= 0xD800 && value <= 0xDBFF && i + 1 < units.size())
            value = 0x10000 + ((value - 0xD800) << 10) + (units[++i] - 0xDC00);
        appendUtf8(out, value);
    }
    return out;
}

std::size_t scalarCount(const std::u16string& units) {
    std::size_t count = 0;
    for (const char16_t unit : units)
        if (unit < 0xDC00 || unit > 0xDFFF) ++count;
    return count;
}

// The cases that the runtime's and the reference engine's decoders run too.
TEST(Utf8, DecodesAndReplacesEachMaximalIllFormedSubpart) {
    for (const auto& c : vokt::test::utf8Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stepsAsUtf16(c.utf8), c.utf16);
        const std::string valid = validUtf8(c.utf8);
        EXPECT_EQ(valid, utf8Of(c.utf16));
        if (c.wellFormed) {
            EXPECT_EQ(valid, c.utf8);
        }
        EXPECT_EQ(displayWidth(c.utf8), scalarCount(c.utf16));
    }
}

}  // namespace
}  // namespace vokt::eval
