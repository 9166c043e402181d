/*
 * Turns an item into one text key made of its manifest line, operation, audio, text and expected,
 * and compares results by that key. Manifest items and records pass through the same helpers, so
 * both forms give equal keys; tags and results stay out of them. RepeatFinder maps the full key to
 * the first record seen and holds that record's JSON line as a hash, so identities compare exactly
 * and contents by hash.
 */
#include "item_identity.h"

#include <vokt/eval/json_lines.h>
#include <vokt/eval/json_text.h>
#include <vokt/eval/number_text.h>

namespace vokt::eval {
namespace {

std::string identity(std::uint64_t line, Operation operation, const std::string& audio, const std::string& text,
                     const std::string& expected) {
    std::string key = decimal(line);
    key += operationName(operation);
    appendJsonString(key, audio);
    appendJsonString(key, text);
    appendJsonString(key, expected);
    return key;
}

// FNV-1a: enough to tell identities apart, and two records of one item,
// which differ at least in the seconds their calls took unless one was
// copied from the other.
std::uint64_t contentHash(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    // Read as unsigned char, so a byte above 0x7F is not sign-extended into the upper bits of the
    // hash.
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::string identityOf(const ItemRecord& record) {
    return identity(record.line, record.operation, record.audio, record.text, record.expected);
}

std::string identityOf(const ManifestItem& item) {
    return identity(item.line, item.operation, item.audio, item.text, item.expected);
}

namespace {

std::string description(std::uint64_t line, Operation operation, const std::string& audio, const std::string& text,
                        const std::string& expected) {
    std::string out = "manifest line " + decimal(line) + " (" + operationName(operation) + " ";
    appendJsonString(out, audio);
    out += ", ";
    appendJsonString(out, text);
    if (!expected.empty()) {
        out += ", expected ";
        appendJsonString(out, expected);
    }
    return out + ")";
}

}  // namespace

std::uint64_t identityHash(const ItemRecord& record) { return contentHash(identityOf(record)); }
std::uint64_t identityHash(const ManifestItem& item) { return contentHash(identityOf(item)); }

std::string describeItem(const ItemRecord& record) {
    return description(record.line, record.operation, record.audio, record.text, record.expected);
}

std::string describeItem(const ManifestItem& item) {
    return description(item.line, item.operation, item.audio, item.text, item.expected);
}

RepeatFinder::Verdict RepeatFinder::add(const ItemRecord& record, std::size_t file, std::uint64_t lineNumber,
                                        FirstSeen& first) {
    const std::uint64_t content = contentHash(formatJsonLine(record));
    // An existing entry is left as it is, so later repeats are all measured against the first
    // record, not the latest one.
    const auto [at, added] = seen_.try_emplace(identityOf(record), FirstSeen{file, lineNumber, content});
    if (added) return Verdict::New;
    first = at->second;
    return first.content == content ? Verdict::SameResult : Verdict::Conflict;
}

}  // namespace vokt::eval
