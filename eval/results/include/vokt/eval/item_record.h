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
std::optional<Operation> parseOperation(std::string_view name);
std::optional<Status> parseStatus(std::string_view name);

// An HRESULT as 0x%08X, e.g. "0x80070002".
std::string formatHresult(std::uint32_t hresult);
// The inverse: "0x" and exactly eight hex digits (either case).
std::optional<std::uint32_t> parseHresult(std::string_view text);

}  // namespace vokt::eval

#endif
