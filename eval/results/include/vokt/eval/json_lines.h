// Results files: one JSON object per item, one item per line, in the order
// the items finished. A line is written whole as soon as its item ends, so
// an interrupted run leaves every finished item plus at most one cut-off
// line at the end, which the reader refuses and reports.
//
//   {"line":12,"operation":"Assess","audio":"a.wav","text":"Hello world","expected":"exact",
//    "tags":{"voice":"slt","condition":"clean"},"status":"ok","score":87.5,"seconds":0.53}
//
// Recog adds "sentence" when ok and "matched" when it also had an expected
// sentence; failed adds "hresult" ("0x80070002") and "description"; timeout
// and crashed add "description". Keys that do not apply are left out. A
// score that is not a finite number is written as null and read back as NaN.
//
// An Assess ok record from an engine that gives word scores adds, after
// "score", either "words", each word of the text in the order written:
//
//   "words":[{"word":"Hello","score":87.5,"start":0.12,"end":0.48,"kind":"good"},
//            {"word":"world","score":20,"start":0.5,"end":0.9,"kind":"mispronounced","heard":"ward"}]
//
// ("kind" good, mispronounced or missing; "heard" only when the engine said
// what it heard instead; numbers as for "score"), or "words_error", why the
// engine's words were left out. Records of engines without word scores, and
// files written before words were kept, have neither.
#ifndef VOKT_EVAL_JSON_LINES_H
#define VOKT_EVAL_JSON_LINES_H

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include <vokt/eval/item_record.h>
#include <vokt/eval/json_text.h>

namespace vokt::eval {

// The record as one line of JSON, without the line end.
std::string formatJsonLine(const ItemRecord& record);

// Parses one line (without its line end). Unknown keys are skipped, in the
// record and in each word; missing or mistyped keys, a key given twice, keys
// that contradict the status (words on any record but Assess ok, or both
// "words" and "words_error"), a word that is not an object, of unknown kind
// or that ends before it starts, and anything after the object are refused:
// a JsonLineError (json_text.h) gives the reason.
// "matched" is taken as written: it was decided on the texts' own bytes,
// which the file may hold only in repaired form.
ItemRecord parseJsonLine(std::string_view line);

struct RejectedLine {
    std::uint64_t lineNumber;  // in the results file, from 1
    std::string reason;
};

struct ReadStats {
    std::uint64_t records = 0;
    std::uint64_t rejected = 0;
    // The offset just past the last line end, and whether any bytes follow it
    // (a line cut off when a run was interrupted, or a last line without its
    // line end). A writer that appends to the file should first cut it back
    // to completeBytes when the tail was rejected, or add the missing line
    // end when it was not.
    std::uint64_t completeBytes = 0;
    bool unterminatedTail = false;
    bool tailRejected = false;
};

// Reads a results file line by line: each record goes to onRecord, each line
// that does not parse to onRejected (and is skipped). Blank lines are
// skipped. A line end may be LF or CR LF.
ReadStats readJsonLines(std::istream& in, const std::function<void(ItemRecord&&)>& onRecord,
                        const std::function<void(const RejectedLine&)>& onRejected);
// The same, handing each record its line number in the file (from 1) too.
ReadStats readNumberedJsonLines(std::istream& in,
                                const std::function<void(ItemRecord&&, std::uint64_t lineNumber)>& onRecord,
                                const std::function<void(const RejectedLine&)>& onRejected);

}  // namespace vokt::eval

#endif
