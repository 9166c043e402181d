/*
 * Keeps one table of UTF-8 inputs, each with the UTF-16 text expected from decoding it and whether
 * it is well formed. The two lists at the end are filtered from that table, so a new case is added
 * in one place.
 */
#include <vokt/test/utf8_cases.h>

namespace vokt::test {
namespace {

// The replacement character, expected once for each ill-formed piece.
constexpr char16_t R = 0xFFFD;

// Copies the matching cases in table order.
std::vector<Utf8Case> casesThat(bool wellFormed) {
    std::vector<Utf8Case> chosen;
    for (const Utf8Case& c : utf8Cases())
        if (c.wellFormed == wellFormed) chosen.push_back(c);
    return chosen;
}

}  // namespace

const std::vector<Utf8Case>& utf8Cases() {
    // Built on the first call, so it is ready even for callers that run before main. In E1 80 E2
    // 82 AC the cut-off E1 80 gives one R and decoding resumes at E2; in C0 AF neither byte can
    // start a sequence, so each gives its own.
    static const std::vector<Utf8Case> kCases = {
        {"Ascii", "Hello", u"Hello", true},
        {"TwoBytes", "h\xC3\xA9", u"h\u00E9", true},
        {"ThreeBytes", "\xE2\x82\xAC", u"\u20AC", true},
        {"LargestBmp", "\xEF\xBF\xBF", u"\uFFFF", true},
        {"FourBytes", "\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"LargestScalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
        {"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
        {"LoneContinuation", "a\x80z", {u'a', R, u'z'}, false},
        {"Latin1Byte", "caf\xE9!", {u'c', u'a', u'f', R, u'!'}, false},
        {"LeadsThatNeverStart", "\xC0\xC1\xF5\xFF", {R, R, R, R}, false},
        {"Overlong", "\xC0\xAF", {R, R}, false},
        {"OverlongThreeBytes", "\xE0\x80\xAF", {R, R, R}, false},
        {"OverlongFourBytes", "\xF0\x80\x80\xAF", {R, R, R, R}, false},
        {"EncodedSurrogate", "\xED\xA0\x80", {R, R, R}, false},
        {"BeyondUnicode", "\xF4\x90\x80\x80", {R, R, R, R}, false},
        {"TruncatedAtEnd", "ab\xE2\x82", {u'a', u'b', R}, false},
        {"TruncatedFourBytesAtEnd", "\xF0\x9F\x98", {R}, false},
        {"TruncatedBeforeAscii", "\xE2\x82z", {R, u'z'}, false},
        {"TruncatedBeforeAGoodSequence", "\xE1\x80\xE2\x82\xAC", {R, u'\u20AC'}, false},
        // The Unicode Standard's own example of maximal subparts.
        {"MaximalSubparts",
         "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         {u'a', R, R, R, u'b', R, u'c', R, R, u'd'},
         false},
    };
    return kCases;
}

std::vector<Utf8Case> wellFormedUtf8Cases() { return casesThat(true); }
std::vector<Utf8Case> illFormedUtf8Cases() { return casesThat(false); }

}  // namespace vokt::test
