/*
 * Checks oneLine against a table of texts: the CR LF inside "disk\r\non" gives two spaces, because
 * each character is replaced singly and runs are not collapsed.
 */
#include "one_line.h"

#include <gtest/gtest.h>

namespace vokt {
namespace {

TEST(OneLine, FoldsLineEndsAndTrimsTheWhiteSpaceAround) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"disk on fire", "disk on fire"},
        {"\r\n  disk\r\non\nfire.\r\n", "disk  on fire."},
        {"\t\v\f \r\n", ""},
        {"", ""},
        {"a\tb", "a\tb"},
    };
    for (const auto& c : cases) EXPECT_EQ(oneLine(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace vokt
