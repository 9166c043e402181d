// What the parent and its workers say to each other over a pair of pipes:
// length-prefixed frames, each a type byte and its fields. Integers are
// little-endian, strings a 32-bit length and their bytes, doubles their
// IEEE 754 bits.
//
//   worker -> parent  Hello   once, after creating the engine: ready, the
//                             module that serves it, what the engine says
//                             of its model and whether it gives word scores,
//                             or why not
//   parent -> worker  Item    one engine call to make
//   worker -> parent  Result  its outcome
//
// The parent ends a worker by closing the worker's input.
#ifndef VOKT_EVAL_PROTOCOL_H
#define VOKT_EVAL_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "manifest.h"

namespace vokt::eval {

// What the engine said of its model when the worker asked it, through
// IEngineDescription (<vokt/engine_description.h>).
enum class ModelAnswer : std::uint8_t {
    NotOffered,  // the engine has no IEngineDescription: a normal engine
    Described,   // text: the engine's description, on one line
    Failed,      // text: why there is none (Describe failed, or said nothing)
};

struct ModelDescription {
    ModelAnswer answer = ModelAnswer::NotOffered;
    std::string text;
};

// Whether the engine gives each word's score, through IWordScores
// (<vokt/word_scores.h>), as the worker found out once after creating it.
enum class WordScoresAnswer : std::uint8_t {
    NotOffered,  // QueryInterface answered E_NOINTERFACE: a normal engine
    Offered,     // the worker reads the words after each Assess that succeeds
    Failed,      // text: why the worker could not tell (QueryInterface failed otherwise)
};

struct WordScoresOffer {
    WordScoresAnswer answer = WordScoresAnswer::NotOffered;
    std::string text;
};

struct HelloFrame {
    bool ready = false;
    std::string reason;      // why there is no engine, when not ready
    std::string module;      // when ready: the engine's module, or empty if unknown
    ModelDescription model;  // when ready
    WordScoresOffer words;   // when ready
};

struct ItemFrame {
    std::uint64_t id = 0;
    Operation operation = Operation::Assess;
    std::string audio;  // the path to hand the engine
    std::string text;   // the sentence, or the path of the candidate list
};

struct ResultFrame {
    std::uint64_t id = 0;
    bool ok = false;
    double score = 0.0;         // Assess
    std::string sentence;       // Recog
    std::uint32_t hresult = 0;  // when not ok
    std::string description;    // when not ok
    double seconds = 0.0;       // the engine call's own time
    // Assess, ok, from an engine that offers word scores: its words, checked
    // by the worker, or why there are none (ItemRecord::words, wordsError).
    std::vector<WordRecord> words;
    std::string wordsError;
};

using Frame = std::variant<HelloFrame, ItemFrame, ResultFrame>;

// No frame of this protocol comes near this size; a length beyond it means
// the stream is not one of ours.
inline constexpr std::uint32_t kMaxFrameBytes = 64u << 20;

std::string encodeFrame(const Frame& frame);

class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gathers bytes as they come and hands out whole frames.
class FrameDecoder {
public:
    void feed(const char* bytes, std::size_t count) { buffer_.append(bytes, count); }
    // The next whole frame, if one has arrived. Raises a ProtocolError for
    // bytes that are no frame.
    std::optional<Frame> next();
    // Bytes of a frame begun but not finished.
    bool partial() const noexcept { return buffer_.size() > consumed_; }

private:
    std::string buffer_;
    std::size_t consumed_ = 0;
};

}  // namespace vokt::eval

#endif
