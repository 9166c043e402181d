// The candidate list file, read the way the tester lists it: text mode (a
// carriage return directly before a line feed dropped, byte 0x1A ending the
// file), one entry per line, and a line longer than 511 bytes cut to its first
// 511 bytes with the listing ending there. The engine so chooses only among
// the lines that the operator was shown, and returns one of them unchanged
// (but for the byte-order mark that some editors put before UTF-8 text).
#ifndef VOKT_REFERENCE_CANDIDATE_SENTENCES_H
#define VOKT_REFERENCE_CANDIDATE_SENTENCES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <vokt/candidates/candidate_lines.h>

namespace vokt::reference {

inline constexpr std::size_t kMaxLineBytes = candidates::kMaxLineBytes;

struct CandidateLine {
    int number;        // as the tester numbers it, from 1
    std::string text;  // the line's bytes as listed
};

// Every entry the listing shows, empty ones included.
std::vector<CandidateLine> parseCandidateList(std::string_view bytes);

// Reads and parses the file, without the first line's UTF-8 byte-order mark;
// throws OperationError (FileNotFound, AccessDenied, and NotUtf8Text for a list
// in UTF-16 or UTF-32, whose lines would otherwise be read as no words).
std::vector<CandidateLine> readCandidateList(const std::string& path);

}  // namespace vokt::reference

#endif
