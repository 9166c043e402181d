// One item of an evaluation run as it ended: what the manifest asked for,
// how the call went and what the engine answered. Records are what a run
// writes (one JSON line each), what --resume and merge read back, and what
// the summary and the report are computed from.
#ifndef VOKT_EVAL_ITEM_RECORD_H
#define VOKT_EVAL_ITEM_RECORD_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vokt::eval {

enum class Operation { Assess, Recog };

// Ok: the engine call returned success. Failed: it returned a failure
// HRESULT. Timeout: the call outlived its time and the worker was ended.
// Crashed: the worker died during the call.
enum class Status { Ok, Failed, Timeout, Crashed };

constexpr std::size_t kStatusCount = 4;

// The further manifest columns of an item, as name and value, in the
// manifest's column order.
using Tags = std::vector<std::pair<std::string, std::string>>;

// What became of a word of an Assess item's text, as the engine judged it.
enum class WordKind { Good, Mispronounced, Missing };

// One word of an Assess item's text with its score, as the engine gave it
// through IWordScores (<vokt/word_scores.h>).
struct WordRecord {
    std::string word;  // as written in the text
    double score = 0;  // 0 to 100
    double start = 0;  // seconds from the start of the audio
    double end = 0;    // start <= end
    WordKind kind = WordKind::Good;
    std::string heard;  // what was heard instead; empty when the engine did not say
};

struct ItemRecord {
    // The item's line in the manifest, counted from 1 (the header is line 1).
    std::uint64_t line = 0;
    Operation operation = Operation::Assess;
    // The audio and text columns exactly as written in the manifest, before
    // any path was resolved.
    std::string audio;
    std::string text;
    // The sentence spoken (Recog) or a label such as "exact" (Assess); may be
    // empty.
    std::string expected;
    Tags tags;
    Status status = Status::Ok;
    // Assess, Ok: the score. It may be NaN or infinite if the engine said so.
    double score = 0;
    // Recog, Ok: the sentence recognised.
    std::string sentence;
    // Recog, Ok, expected not empty: whether sentence == expected, byte for
    // byte.
    bool matched = false;
    // Failed: the HRESULT the engine returned.
    std::uint32_t hresult = 0;
    // Failed: the engine's description (may be empty). Timeout, Crashed:
    // what happened, e.g. "no answer within 120 s" or "worker ended by
    // signal 11 (SIGSEGV)".
    std::string description;
    // Assess, Ok, from an engine that gives word scores: each word of the
    // text in the order written. Empty for an engine without them.
    std::vector<WordRecord> words;
    // Assess, Ok: why the engine, which offers word scores, gave none for
    // this item (e.g. "Word failed with 0x8000FFFF: ..."); empty otherwise.
    std::string wordsError;
    // The wall-clock time the call took, or had taken when it was given up.
    double seconds = 0;

    // Whether this record carries a recognition verdict: a Recog item with an
    // expected sentence.
    bool judged() const { return operation == Operation::Recog && !expected.empty(); }
    // The value of tag `name`, or an empty text when the item has no such tag.
    std::string_view tag(std::string_view name) const;
};

// Sets matched from sentence and expected as an Ok Recog record needs it.
void judgeRecognition(ItemRecord& record);

// The names used in results files and on screen: "Assess", "Recog"; "ok",
// "failed", "timeout", "crashed".
const char* operationName(Operation operation);
const char* statusName(Status status);
// "good", "mispronounced", "missing".
const char* wordKindName(WordKind kind);
std::optional<WordKind> parseWordKind(std::string_view name);
std::optional<Operation> parseOperation(std::string_view name);
std::optional<Status> parseStatus(std::string_view name);

// An HRESULT as 0x%08X, e.g. "0x80070002".
std::string formatHresult(std::uint32_t hresult);
// The inverse: "0x" and exactly eight hex digits (either case).
std::optional<std::uint32_t> parseHresult(std::string_view text);

}  // namespace vokt::eval

#endif
