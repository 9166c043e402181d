// A small run's records for the tests of the summary, the gates and the
// report: both operations, two tags, two labels, every status.
#ifndef VOKT_EVAL_RESULTS_FIXTURE_H
#define VOKT_EVAL_RESULTS_FIXTURE_H

#include <vector>

#include <vokt/eval/item_record.h>

namespace vokt::eval::test {

ItemRecord assess(std::uint64_t line, const char* voice, const char* condition, const char* label, double score,
                  double seconds);
ItemRecord recog(std::uint64_t line, const char* voice, const char* condition, const char* expected,
                 const char* sentence, double seconds);
ItemRecord unsuccessful(ItemRecord record, Status status, const char* description, std::uint32_t hresult = 0);

// Twelve items: eight Assess (exact and changed, slt and awb, clean and
// noisy) of which one failed; four Recog of which two matched, one was
// misrecognised and one crashed; one Assess timed out.
std::vector<ItemRecord> sampleRun();

// A corpus-sized run, the same every time: `items` items over four voices and
// three conditions, Assess scores that differ by label and voice, Recog about
// nine in ten right, a few of every unsuccessful status, and call times with
// a long tail. For the report's look.
std::vector<ItemRecord> largerRun(std::size_t items);

// `record` with a score for each word of its text: `scores` in order, a
// negative one for a word missing; `heard` (when not empty) what was heard
// instead of the word scored lowest among the mispronounced ones, those
// below 30.
ItemRecord withWords(ItemRecord record, const std::vector<double>& scores, const char* heard = "");

// largerRun with what an engine that scores words gives: every Assess item
// that succeeded has its words, every fifth recording's changed text is
// labelled "unrelated" (another sentence, scored low, with words missing),
// and the changed word "rough" is mispronounced (mostly the worst word of
// its text, heard as "smooth").
std::vector<ItemRecord> largerRunWithWords(std::size_t items);

}  // namespace vokt::eval::test

#endif
