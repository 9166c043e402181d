// What makes an item the item it is: its manifest line and the columns that
// say what it asks of the engine. Two results of one identity are two
// answers to one question, which a summary must never count twice.
#ifndef VOKT_EVAL_ITEM_IDENTITY_H
#define VOKT_EVAL_ITEM_IDENTITY_H

#include <cstdint>
#include <string>
#include <unordered_map>

#include <vokt/eval/item_record.h>

#include "manifest.h"

namespace vokt::eval {

// The identity as one text, the same for a manifest item and for its record
// read back from a results file. The texts are taken in the form results
// files hold them, so bytes that are no UTF-8 compare as they were written.
std::string identityOf(const ItemRecord& record);
std::string identityOf(const ManifestItem& item);
// A hash of the identity, for keeping many: two identities that differ
// share one by chance only once in 2^64.
std::uint64_t identityHash(const ItemRecord& record);
std::uint64_t identityHash(const ManifestItem& item);

// The item for a message: `manifest line 12 (Recog "a.wav", "list.txt", expected "hello")`.
std::string describeItem(const ItemRecord& record);
std::string describeItem(const ManifestItem& item);

// Where a record of some identity was first read.
struct FirstSeen {
    std::size_t file;          // index of the results file
    std::uint64_t lineNumber;  // in that file, from 1
    std::uint64_t content;     // a hash of the whole record as written
};

// Finds the items that a set of results files holds more than once.
class RepeatFinder {
public:
    enum class Verdict { New, SameResult, Conflict };

    // Notes the record, read from line `lineNumber` of file `file`; says
    // whether its item was read before, and if so with this very result
    // (every byte of the record alike) or another. `first` is then where.
    Verdict add(const ItemRecord& record, std::size_t file, std::uint64_t lineNumber, FirstSeen& first);

private:
    std::unordered_map<std::string, FirstSeen> seen_;
};

}  // namespace vokt::eval

#endif
