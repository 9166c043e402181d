// The tester's standard output for each complete dialogue, and the warnings
// it adds on standard error, as the tests expect them byte for byte.
#ifndef VOKT_TESTS_E2E_TRANSCRIPTS_H
#define VOKT_TESTS_E2E_TRANSCRIPTS_H

#include <string>

namespace vokt::e2e {

// The unknown-function reply after its first line.
extern const std::string kUnknownTail;

std::string usage(const std::string& program);
std::string assessTranscript(const std::string& wav, const std::string& sentence, const std::string& score);
std::string recordAndAssessTranscript(const std::string& sentence, const std::string& time, const std::string& score);
// Recog's output before the entries, and after them.
std::string recogHead(const std::string& list);
std::string recogTail(const std::string& wav, const std::string& result);
std::string recogTranscript(const std::string& wav, const std::string& list, const std::string& entries,
                            const std::string& result);
std::string recordAndRecogTranscript(const std::string& list, const std::string& entries, const std::string& time,
                                     const std::string& result);

// The warning for a list line cut at 511 bytes, and for a list that does not
// open, for `reason`.
std::string cutWarning(const std::string& list, int line);
std::string openWarning(const std::string& list, const std::string& reason);

}  // namespace vokt::e2e

#endif
