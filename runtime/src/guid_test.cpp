/*
 * Checks parseGuid on one GUID in upper, lower and mixed case, and on near misses that must be
 * refused.
 */
#include "guid.h"
#include <comrt/test/support.h>

#include <gtest/gtest.h>

namespace {

using comrt::parseGuid;

TEST(Guid, ParsesTheRegistryFormInEitherCase) {
    // All 16 bytes differ, so a swapped or misplaced one shows.
    const GUID expected = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    for (const char* text : {"{01234567-89AB-CDEF-FEDC-BA9876543210}", "{01234567-89ab-cdef-fedc-ba9876543210}",
                             "{01234567-89aB-CdEf-FeDc-Ba9876543210}"}) {
        SCOPED_TRACE(text);
        const auto parsed = parseGuid(text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, expected);
    }
}

TEST(Guid, RejectsAnythingButTheExactForm) {
    // The misplaced dash, the non-hex letter, the blank, the sign and the parentheses keep the
    // length at 38, so they pass the length check and must be caught character by character. The
    // other entries fail on length alone.
    const char* bad[] = {
        "",
        "01234567-89AB-CDEF-FEDC-BA9876543210",     // no braces
        "{01234567-89AB-CDEF-FEDC-BA9876543210",    // no closing brace
        "{01234567-89AB-CDEF-FEDC-BA98765432100}",  // one digit too many
        "{01234567-89AB-CDEF-FEDC-BA987654321}",    // one digit short
        "{0123456789AB-CDEF-FEDC-BA9876543210-}",   // dash misplaced
        "{01234567-89AB-CDEF-FEDCBA9876543210}",    // dash missing
        "{0123456G-89AB-CDEF-FEDC-BA9876543210}",   // not hex
        "{01234567-89AB-CDEF-FEDC-BA98765432 0}",   // blank inside
        "{+1234567-89AB-CDEF-FEDC-BA9876543210}",   // sign, which strtoul would take
        "(01234567-89AB-CDEF-FEDC-BA9876543210)",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseGuid(text));
    }
}

}  // namespace
