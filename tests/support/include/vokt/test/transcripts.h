// The tester's standard output for each dialogue, and the warnings it adds on
// standard error, as the tests expect them byte for byte: the one copy of
// that text, for the unit tests, every end-to-end suite and, through
// vokt-test-transcript, the scripts that check an installed tester.
#ifndef VOKT_TESTS_E2E_TRANSCRIPTS_H
#define VOKT_TESTS_E2E_TRANSCRIPTS_H

#include <optional>
#include <string>
#include <vector>

namespace vokt::e2e {

// The prompts that wait for Enter: the one before the engine's call (Assess,
// Recog and RecordAndRecog; RecordAndAssess waits after its instruction
// without one) and the closing one.
extern const std::string kStartPrompt;
extern const std::string kContinuePrompt;

// The unknown-function reply after its first line: the functions there are,
// and the closing prompt.
extern const std::string kUnknownTail;
std::string unknownFunction(const std::string& name);

std::string usage(const std::string& program);

// A candidate list's entries as the tester numbers them, one for each of
// `lines` (the empty line after a final line break included).
std::string listing(const std::vector<std::string>& lines);

// RecordAndAssess's instruction, after which it waits for Enter.
std::string recordAndAssessInstruction(const std::string& sentence, const std::string& time);

// Each dialogue up to the engine's call, the last thing that a run whose
// call fails prints. `time` and `score` are as the tester formats them.
std::string assessOpening(const std::string& wav, const std::string& sentence);
std::string recordAndAssessOpening(const std::string& sentence, const std::string& time);
std::string recogOpening(const std::string& wav, const std::string& list, const std::string& entries);
std::string recordAndRecogOpening(const std::string& list, const std::string& entries, const std::string& time);

// Each whole dialogue, for the engine's answer `score` or `result`.
std::string assessTranscript(const std::string& wav, const std::string& sentence, const std::string& score);
std::string recordAndAssessTranscript(const std::string& sentence, const std::string& time, const std::string& score);
// Recog's output before the entries, and after them.
std::string recogHead(const std::string& list);
std::string recogTail(const std::string& wav, const std::string& result);
std::string recogTranscript(const std::string& wav, const std::string& list, const std::string& entries,
                            const std::string& result);
std::string recordAndRecogTranscript(const std::string& list, const std::string& entries, const std::string& time,
                                     const std::string& result);

// Stands, in a transcript made with it, for an answer that a test cannot
// know beforehand (a real engine's score). answerIn gives what `out` has in
// its place when `out` is that transcript with some text there, and nothing
// when it is not.
extern const std::string kAnyAnswer;
std::optional<std::string> answerIn(const std::string& transcript, const std::string& out);

// The warning for a list line cut at 511 bytes, and for a list that does not
// open, for `reason`.
std::string cutWarning(const std::string& list, int line);
std::string openWarning(const std::string& list, const std::string& reason);

}  // namespace vokt::e2e

#endif
