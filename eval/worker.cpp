/*
 * Runs one engine in a worker process and serves it over a channel. The worker first sends a hello
 * that says whether the engine could be made and what it offers, then answers each item frame with
 * one result frame, in the order received. An engine's failure on an item goes into that item's
 * result, so the loop goes on to the next. The word scores interface found for the hello is kept
 * and used again after each assessment that ended ok.
 */
#include "worker.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <new>
#include <stdexcept>

#include <vokt/com_ptr.h>
#include <vokt/engine_description.h>

#include <vokt/engine/engine_error.h>
#include <vokt/engine/engine_operations.h>
#include <vokt/engine/engine_scope.h>
#include <vokt/engine/engine_string.h>
#include <vokt/engine/hresult_text.h>

#include <vokt/eval/number_text.h>

#include "engine_module.h"

namespace vokt::eval {
namespace {

// Failures the worker finds itself carry an HRESULT too, so a result has the same form whether the
// engine or the worker failed.
constexpr std::uint32_t kFileNotFound = 0x80070002u;
constexpr std::uint32_t kOutOfMemory = 0x8007000Eu;
constexpr std::uint32_t kUnspecified = 0x80004005u;

bool isFile(const std::string& path) {
    std::error_code error;
    // With the error_code overload, a path that cannot be examined counts as no file and does not
    // throw; a folder is no file either.
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

void fail(ResultFrame& result, std::uint32_t hresult, std::string description) {
    result.ok = false;
    result.hresult = hresult;
    result.description = std::move(description);
}

// An engine's text as one line of a fact: each CR and LF a space, without
// the white space around it.
std::string factLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    const std::size_t first = text.find_first_not_of(" \t");
    // Text of white space alone gives an empty line, which describeModel reports as a failure.
    if (first == std::string::npos) return {};
    // For "  m\n" the loop has made the line break a space; the first and the last other character
    // are both at 2, so the length is 1 and "m" remains.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

ModelDescription failedDescription(std::string why) { return ModelDescription{ModelAnswer::Failed, std::move(why)}; }

// What a call on `object`'s interface `iid` failed with, for a message:
// "Describe failed with 0x80070003: ...". The thread's error information is
// the engine's only when it says that the interface supports it.
std::string callFailure(IUnknown& object, const IID& iid, const char* call, HRESULT hr) {
    std::string said;
    ComPtr<ISupportErrorInfo> support;
    const HRESULT supported = object.QueryInterface(IID_ISupportErrorInfo, support.putVoid());
    // Without this support `said` stays empty and the message rests on the HRESULT. Callers clear
    // the thread's error information before their call, so that text left by an earlier one is not
    // taken for this failure.
    if (SUCCEEDED(supported) && support && support->InterfaceSupportsErrorInfo(iid) == S_OK)
        said = takeErrorDescription();
    return std::string(call) + " failed with " + formatHresult(hr) + ": " +
           describeFailure(EngineError(call, hr, said));
}

[[noreturn]] void refuse(const std::string& why) { throw FaultyWords(why); }

// Word `index`'s fields, checked one by one; raises FaultyWords when one is
// wrong.
WordRecord readWord(IWordScores& scores, LONG index, std::size_t& bytes) {
    // Messages count words from 1, so index 1 is "word 2". The index is widened before the
    // addition, which therefore cannot overflow.
    const std::string name = "word " + decimal(static_cast<long long>(index) + 1);
    UniqueBstr word;
    UniqueBstr heard;
    WordRecord record;
    LONG kind = 0;
    SetErrorInfo(0, nullptr);
    const HRESULT hr = scores.Word(index, word.put(), &record.score, &record.start, &record.end, &kind, heard.put());
    if (FAILED(hr)) refuse(callFailure(scores, kWordScoresIid, "Word", hr) + " (for " + name + ")");
    if (!word) refuse(name + " is a null string");
    std::optional<std::string> text = fromEngineString(word.get());
    if (!text) refuse(name + " is not text that can be read");
    if (text->empty()) refuse(name + " is empty");
    record.word = std::move(*text);
    // Unlike the word itself, the heard text may be null; it then stays empty.
    if (heard) {
        std::optional<std::string> heardText = fromEngineString(heard.get());
        if (!heardText) refuse(name + "'s heard text is not text that can be read");
        record.heard = std::move(*heardText);
    }
    // `bytes` runs on through all words of one assessment, so the limit is on their texts
    // together, not on each word.
    bytes += record.word.size() + record.heard.size();
    if (bytes > kMaxWordBytes)
        refuse("the words' texts take more than " + decimal(kMaxWordBytes) + " bytes, up to " + name);
    const std::pair<const char*, double> numbers[] = {
        {"score", record.score}, {"start", record.start}, {"end", record.end}};
    // This must come before the range checks: comparisons with NaN are false, so a NaN score would
    // pass both "below 0" and "above 100".
    for (const auto& [field, value] : numbers) {
        if (!std::isfinite(value)) refuse(name + "'s " + field + " " + shortest(value) + " is not a finite number");
    }
    if (record.score < 0 || record.score > 100)
        refuse(name + "'s score " + shortest(record.score) + " is outside 0 to 100");
    if (record.start < 0) refuse(name + "'s start " + shortest(record.start) + " is before the audio begins");
    // An end equal to its start is accepted.
    if (record.end < record.start)
        refuse(name + "'s end " + shortest(record.end) + " is before its start " + shortest(record.start));
    // Checked before the cast, so that no number outside the three kinds gets into the record.
    if (kind < kWordSaidWell || kind > kWordMissing)
        refuse(name + "'s kind " + decimal(static_cast<long long>(kind)) +
               " is none of 0 (good), 1 (mispronounced), 2 (missing)");
    record.kind = static_cast<WordKind>(kind);
    return record;
}

}  // namespace

// Gives all the words or none: the first faulty one raises FaultyWords, and those already read are
// dropped with the vector.
std::vector<WordRecord> readWordScores(IWordScores& scores) {
    LONG count = 0;
    SetErrorInfo(0, nullptr);
    const HRESULT hr = scores.WordCount(&count);
    if (FAILED(hr)) refuse(callFailure(scores, kWordScoresIid, "WordCount", hr));
    // The count comes from the engine, so it is bounded before it sizes the reservation; a
    // negative one would become a huge size_t there.
    if (count < 0 || count > kMaxWords)
        refuse("WordCount gave " + decimal(static_cast<long long>(count)) +
               (count < 0 ? std::string(", which is no number of words")
                          : " words, more than the " + decimal(kMaxWords) + " a text may have"));
    std::vector<WordRecord> words;
    words.reserve(static_cast<std::size_t>(count));
    std::size_t bytes = 0;
    for (LONG index = 0; index < count; ++index) words.push_back(readWord(scores, index, bytes));
    return words;
}

namespace {

// The words of the assessment just made, into its result. Whatever keeps
// them from being read is the result's wordsError: the call itself ended as
// it did, and its score stands.
void takeWords(IWordScores& scores, ResultFrame& result) {
    // `ok` is not touched here, and `words` is assigned only after the whole reading succeeded, so
    // a result never gets part of a list. The handler for std::bad_alloc has to precede the one
    // for std::exception, its base.
    try {
        result.words = readWordScores(scores);
    } catch (const FaultyWords& faulty) {
        result.wordsError = faulty.what();
    } catch (const std::bad_alloc&) {
        result.wordsError = "out of memory while reading the words";
    } catch (const std::exception& e) {
        result.wordsError = std::string("the words could not be read: ") + e.what();
    }
}

}  // namespace

// Leaves `scores` set only when the answer is Offered. In the other cases it is reset, and the
// null pointer later tells callEngine to skip the words.
WordScoresOffer findWordScores(IUnknown& engine, ComPtr<IWordScores>& scores) {
    const HRESULT found = engine.QueryInterface(kWordScoresIid, scores.putVoid());
    // A missing interface is a normal answer, not a failure; success without a pointer is treated
    // as a failure below.
    if (found == E_NOINTERFACE) {
        scores.reset();
        return WordScoresOffer{};
    }
    if (FAILED(found) || !scores) {
        scores.reset();
        return WordScoresOffer{WordScoresAnswer::Failed, "QueryInterface for IWordScores " +
                                                             (FAILED(found) ? "failed with " + formatHresult(found)
                                                                            : std::string("gave no interface"))};
    }
    return WordScoresOffer{WordScoresAnswer::Offered, {}};
}

// What goes wrong with the engine's answer becomes a Failed description with its reason, so the
// worker can still say hello and serve items.
ModelDescription describeModel(IUnknown& engine) {
    ComPtr<IEngineDescription> description;
    const HRESULT found = engine.QueryInterface(kEngineDescriptionIid, description.putVoid());
    if (found == E_NOINTERFACE) return ModelDescription{};
    if (FAILED(found) || !description)
        return failedDescription("QueryInterface for IEngineDescription failed with " + formatHresult(found));
    // Clears what an earlier call may have left, as callFailure reads the thread's error
    // information after this one.
    SetErrorInfo(0, nullptr);
    UniqueBstr text;
    const HRESULT hr = description->Describe(text.put());
    if (FAILED(hr)) return failedDescription(callFailure(engine, kEngineDescriptionIid, "Describe", hr));
    if (!text) return failedDescription("the engine's description is empty (a null string)");
    const std::optional<std::string> narrow = fromEngineString(text.get());
    if (!narrow) return failedDescription("the engine's description is not text that can be read");
    std::string line = factLine(*narrow);
    if (line.empty()) return failedDescription("the engine's description is empty");
    return ModelDescription{ModelAnswer::Described, std::move(line)};
}

// The files are checked before the engine is called, so that the message can name the missing one;
// such a result returns early, with no time measured.
ResultFrame callEngine(ISpeechEngine& engine, const ItemFrame& item, IWordScores* words) {
    ResultFrame result;
    result.id = item.id;
    if (!isFile(item.audio)) {
        fail(result, kFileNotFound, "the audio file \"" + item.audio + "\" does not exist");
        return result;
    }
    // For Recog `text` is the path of the candidate list; for Assess it is handed on as the text
    // itself, so it must not be checked as a file.
    if (item.operation == Operation::Recog && !isFile(item.text)) {
        fail(result, kFileNotFound, "the candidate list \"" + item.text + "\" does not exist");
        return result;
    }
    EngineOperations operations(engine);
    const auto started = std::chrono::steady_clock::now();
    try {
        if (item.operation == Operation::Assess) {
            result.score = operations.assess(item.audio, item.text);
        } else {
            const UniqueBstr sentence = operations.recog(item.audio, item.text);
            // A sentence that cannot be converted becomes an empty one, and the item still ends
            // ok.
            result.sentence = fromEngineString(sentence.get()).value_or(std::string());
        }
        result.ok = true;
    } catch (const EngineError& error) {
        fail(result, static_cast<std::uint32_t>(error.hresult()), describeFailure(error));
    } catch (const std::bad_alloc&) {
        fail(result, kOutOfMemory, "out of memory");
    } catch (const std::exception& e) {
        fail(result, kUnspecified, e.what());
    }
    // Taken for failed calls too, and before the words are read, so `seconds` covers the engine's
    // call but not the reading of its words.
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Read right after the call, before anything else asks the engine: its
    // words are those of its last assessment.
    if (result.ok && item.operation == Operation::Assess && words != nullptr) takeWords(*words, result);
    return result;
}

// Returns 0 when the input ends between two frames, 1 when a write fails or the input ends within
// a frame, and 2 when there is no engine.
int runWorker(WorkerChannel& channel, const std::string& progId) {
    EngineScope scope(progId);
    HelloFrame hello;
    // Declared after `scope`, so it is destroyed first and lets go of the interface while the
    // engine's scope still stands.
    ComPtr<IWordScores> wordScores;
    hello.ready = scope.engine() != nullptr;
    if (!hello.ready) hello.reason = describeUnavailableEngine(progId, *scope.creationFailure());
    if (hello.ready) {
        hello.module = engineModulePath(scope.engine());
        hello.model = describeModel(*scope.engine());
        hello.words = findWordScores(*scope.engine(), wordScores);
    }
    // Sent even when there is no engine, since the hello carries the reason to the other side.
    if (!channel.write(encodeFrame(hello))) return 1;
    if (!hello.ready) return 2;

    FrameDecoder decoder;
    char buffer[65536];
    for (;;) {
        const std::size_t n = channel.read(buffer, sizeof buffer);
        if (n == 0) break;
        decoder.feed(buffer, n);
        // One read may bring several frames or only part of one: the loop answers each complete
        // frame, and the decoder keeps the rest for the next read.
        while (std::optional<Frame> frame = decoder.next()) {
            const auto* item = std::get_if<ItemFrame>(&*frame);
            if (item == nullptr) throw ProtocolError("a worker got a frame that is not an item");
            if (!channel.write(encodeFrame(callEngine(*scope.engine(), *item, wordScores.get())))) return 1;
        }
    }
    return decoder.partial() ? 1 : 0;
}

int runWorkerMode(const std::vector<std::string>& arguments) {
    // The first argument is not looked at, the second is the engine's ProgID and the others open
    // the channel. The check also keeps `begin() + 2` within the vector.
    if (arguments.size() < 2) return 2;
    const std::unique_ptr<WorkerChannel> channel =
        WorkerChannel::open(std::vector<std::string>(arguments.begin() + 2, arguments.end()));
    if (!channel) return 2;
    try {
        return runWorker(*channel, arguments[1]);
    } catch (const std::exception&) {
        // A std::exception that leaves runWorker ends here as status 3, apart from the statuses
        // runWorker returns itself.
        return 3;
    }
}

}  // namespace vokt::eval
