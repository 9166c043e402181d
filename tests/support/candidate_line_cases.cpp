/*
 * Holds one fixed table of inputs and the lines each must give, built on the first call and handed
 * out by reference, so that separate readers are held to the same answers.
 */
#include <vokt/test/candidate_line_cases.h>

namespace vokt::test {

// A row reads: name, bytes, lines, cut, endsAtLineStart. A row that stops at 0x1A has
// endsAtLineStart false when part of a line precedes that byte, as "tw" does in CtrlZEndsTheFile.
const std::vector<CandidateLineCase>& candidateLineCases() {
    // The longest line kept whole. Followed by CR LF it stays whole, because the CR goes before
    // the length counts; followed by a lone CR it is cut, because that CR is byte 512.
    const std::string k511(511, 'a');
    // A hex escape swallows each hex digit after it, so a new row must not put 0-9 or a-f straight
    // after "\x1A".
    static const std::vector<CandidateLineCase> kCases = {
        {"LineFeeds", "one\ntwo\n", {"one", "two"}, false, true},
        {"NoFinalLineFeed", "one\ntwo", {"one", "two"}, false, false},
        {"EmptyFile", "", {}, false, true},
        {"OnlyALineFeed", "\n", {""}, false, true},
        {"EmptyLineBetween", "a\n\nb", {"a", "", "b"}, false, false},
        {"EmptyLinesKeepTheirNumbers", "one\n\n  \nfour\n", {"one", "", "  ", "four"}, false, true},
        {"CrLfLoseTheirCr", "one\r\ntwo\r\n", {"one", "two"}, false, true},
        {"LoneCrStays", "one\rtwo\nthree\r", {"one\rtwo", "three\r"}, false, false},
        {"OnlyTheCrBeforeLfGoes", "one\r\r\n", {"one\r"}, false, true},
        {"CrInsideAndBeforeLf", "a\rb\r\r\n", {"a\rb\r"}, false, true},
        {"BlanksAndHashesAreText", "  spaced  \t\n#not a comment", {"  spaced  \t", "#not a comment"}, false, false},
        {"BytesPassUnchanged", "caf\xC3\xA9, \"quoted\"\t!\n", {"caf\xC3\xA9, \"quoted\"\t!"}, false, true},
        {"NulIsAByteLikeAnyOther", std::string("a\0b", 3), {std::string("a\0b", 3)}, false, false},
        {"CtrlZEndsTheFile", "one\ntw\x1Ao\nthree\n", {"one", "tw"}, false, false},
        {"CtrlZBeforeTheLineFeed", "a\x1A\nb\n", {"a"}, false, false},
        {"Line511IsWhole", k511 + "\nnext\n", {k511, "next"}, false, true},
        {"Line511AtTheEnd", k511, {k511}, false, false},
        {"Line511BeforeALastLine", k511 + "\nnext", {k511, "next"}, false, false},
        {"Line511WithCrLfIsWhole", k511 + "\r\nnext\n", {k511, "next"}, false, true},
        {"Line511WithCrLfBeforeALastLine", k511 + "\r\nnext", {k511, "next"}, false, false},
        {"Line512IsCutAndEndsTheList", k511 + "bc\nnext\n", {k511}, true, false},
        {"LaterLineCut", "a\n" + k511 + "yz\nhidden\n", {"a", k511}, true, false},
        {"LoneCrIsThe512thByte", k511 + "\r", {k511}, true, false},
    };
    return kCases;
}

}  // namespace vokt::test
