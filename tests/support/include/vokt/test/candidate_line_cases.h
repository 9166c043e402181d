// The rules by which a candidate list's bytes become lines, as cases that
// every reader of candidate lists runs: the tester's listing and the
// reference engine's parser must find the same lines in the same bytes.
//
// Text mode first: a CR directly before a LF is dropped, a lone CR stays,
// byte 0x1A ends the text. Then lines: the bytes up to each LF; a last line
// without a LF counts too; a line longer than 511 bytes is cut to its first
// 511 bytes and ends the list.
#ifndef VOKT_TESTS_SUPPORT_CANDIDATE_LINE_CASES_H
#define VOKT_TESTS_SUPPORT_CANDIDATE_LINE_CASES_H

#include <ostream>
#include <string>
#include <vector>

namespace vokt::test {

struct CandidateLineCase {
    const char* name;
    std::string bytes;               // the file
    std::vector<std::string> lines;  // every line found, in order, empty ones included
    bool cut = false;                // the last line was longer than 511 bytes: the list ends there
    // The text as read (up to a 0x1A) is empty or ends in a LF: nothing of
    // a line is left at its end. Readers that list the empty rest as an
    // entry of its own go by this.
    bool endsAtLineStart = false;
};

const std::vector<CandidateLineCase>& candidateLineCases();

inline void PrintTo(const CandidateLineCase& c, std::ostream* os) { *os << c.name; }

}  // namespace vokt::test

#endif
