/*
 * Checks escapeHtml against a table of inputs and exact outputs, covering plain text, markup,
 * control characters and UTF-8.
 */
#include "html_text.h"

#include <gtest/gtest.h>

namespace vokt::eval {
namespace {

// An entity already in the input is escaped again, so the reader sees the original characters.
TEST(EscapeHtml, LeavesNoMarkupAndNoBadBytes) {
    const struct {
        std::string_view text;
        std::string_view html;
    } cases[] = {
        {"plain", "plain"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
        {"&amp;", "&amp;amp;"},
        {"line\nbreak\x01", "line\\nbreak\\x01"},
        {"caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeHtml(c.text), c.html) << c.text;
}

}  // namespace
}  // namespace vokt::eval
