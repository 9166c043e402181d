/*
 * Checks the two escaping functions against tables of input and exact expected output, including
 * text that is already escaped, control characters, ill-formed UTF-8 and separators at the edge of
 * a word.
 */
#include "html_text.h"

#include <gtest/gtest.h>

namespace vokt::eval {
namespace {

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
    // An "&amp;" in the input is escaped again, so the page shows the text as it was given.
    for (const auto& c : cases) EXPECT_EQ(escapeHtml(c.text), c.html) << c.text;
}

TEST(BreakablePath, AllowsBreaksAfterSeparatorsOnly) {
    const struct {
        std::string_view text;
        std::string_view html;
    } cases[] = {
        {"umbrella.wav", "umbrella.<wbr>wav"},
        {"corpus/slt_arctic-a0001.wav", "corpus/<wbr>slt_<wbr>arctic-<wbr>a0001.<wbr>wav"},
        {"C:\\audio\\x.wav", "C:\\<wbr>audio\\<wbr>x.<wbr>wav"},
        {"plain", "plain"},
        {"ends/", "ends/"},
        {"/usr/lib", "/usr/<wbr>lib"},
        {"--out a..b -j", "--out a..b -j"},
        {"<a>&'b'.wav", "&lt;a&gt;&amp;&#39;b&#39;.<wbr>wav"},
    };
    // "/usr/lib" breaks only after its second slash, as nothing precedes the first; "a..b" has no
    // break because each dot has another beside it.
    for (const auto& c : cases) EXPECT_EQ(breakablePath(c.text), c.html) << c.text;
}

}  // namespace
}  // namespace vokt::eval
