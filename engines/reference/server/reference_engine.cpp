/*
 * Implements the speech engine's COM object: it scores a sentence against audio, or picks the
 * candidate sentence that was spoken, from a wave file or a live recording. The public methods
 * wrap their work in scoreCall or sentenceCall, which check the out pointer, take the mutex and
 * turn exceptions into HRESULTs, while the body they pass does the checks and calls the back end.
 * An assessment also leaves its words in words_, which WordCount and Word read afterwards under
 * the same mutex.
 */
#include "reference_engine.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <vokt/bstr.h>
#include <vokt/engine_description.h>
#include <vokt/implements.h>
#include <vokt/server.h>
#include <vokt/utf8.h>
#include <vokt/word_scores.h>

#include <vokt/reference/audio.h>
#include <vokt/reference/back_end.h>
#include <vokt/reference/candidate_sentences.h>
#include <vokt/reference/capture.h>
#include <vokt/reference/operation_error.h>
#include <vokt/reference/settings.h>
#include <vokt/reference/speech_presence.h>

#include "back_end_choice.h"
#include "boundary_failure.h"

namespace vokt::reference {
namespace {

// A word of the last assessment as IWordScores gives it: its texts already
// in UTF-16, so that answering for it converts nothing.
struct ScoredWord {
    std::u16string word;
    double score = 0;
    // Start and end are in seconds from the beginning of the audio.
    double start = 0;
    double end = 0;
    LONG kind = kWordSaidWell;
    std::u16string heard;  // empty: the back end heard nothing else in its place
};

LONG kindOf(WordKind kind) {
    switch (kind) {
        case WordKind::Good:
            return kWordSaidWell;
        case WordKind::Mispronounced:
            return kWordMispronounced;
        case WordKind::Missing:
            return kWordMissing;
    }
    // A value outside the enumeration is reported as mispronounced rather than as said well.
    return kWordMispronounced;
}

// The words as IWordScores gives them, of audio `seconds` long. A back end
// gives a missing word no time; its span is where the word was looked for:
// from the end of the last word found before it (or the audio's start) to
// the start of the next one found after it (or the audio's end).
std::vector<ScoredWord> scoredWords(const std::vector<WordScore>& words, double seconds) {
    std::vector<ScoredWord> scored;
    scored.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const WordScore& w = words[i];
        ScoredWord s;
        s.word = utf8::toUtf16(w.word);
        s.score = w.score;
        s.start = w.start;
        s.end = w.end;
        // Neighbouring missing words share one span: if a word ends at 0.5, two missing words
        // follow and the next found word starts at 1.1, both get 0.5 to 1.1.
        if (w.kind == WordKind::Missing) {
            s.start = 0;
            // The index is unsigned, so it is compared with zero before it is decremented; for i =
            // 0 the body never runs and the start stays 0.
            for (std::size_t before = i; before-- > 0;)
                if (words[before].kind != WordKind::Missing) {
                    s.start = words[before].end;
                    break;
                }
            s.end = seconds;
            for (std::size_t after = i + 1; after < words.size(); ++after)
                if (words[after].kind != WordKind::Missing) {
                    s.end = words[after].start;
                    break;
                }
            // Keeps the span inside the audio and never backwards. With 3.0 seconds of audio and a
            // previous word ending at 3.02, start and end both become 3.0; if the neighbours
            // overlap, ending at 1.5 and starting at 1.4, the span is empty at 1.5.
            s.start = std::min(s.start, seconds);
            s.end = std::max(s.start, std::min(s.end, seconds));
        }
        s.kind = kindOf(w.kind);
        s.heard = utf8::toUtf16(w.heard);
        scored.push_back(std::move(s));
    }
    return scored;
}

// One mutex covers the back end and the kept words, so a call that records holds up the others,
// WordCount and Word included, until its recording and scoring are over.
class ReferenceEngine final
    : public Implements<ReferenceEngine, ISpeechEngine, ISupportErrorInfo, IEngineDescription, IWordScores> {
public:
    ReferenceEngine() : settings_(Settings::fromEnvironment()), backEnd_(makeBackEnd(settings_)) {}

    // IDispatch: the engine is called through its vtable only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
        // These are the interfaces whose methods raise error information under their own IID; an
        // interface that starts to do so has to be added here.
        return IsEqualGUID(riid, vokt::kSpeechEngineIid) || IsEqualGUID(riid, vokt::kEngineDescriptionIid) ||
                       IsEqualGUID(riid, vokt::kWordScoresIid)
                   ? S_OK
                   : S_FALSE;
    }

    // IEngineDescription: the back end's description once its model is
    // loaded, which is when it knows what it found (a hub model's commit).
    HRESULT STDMETHODCALLTYPE Describe(BSTR* description) override {
        // The null check comes before anything is written through the pointer. Building the
        // message may itself throw, so even this early answer goes through callAtBoundary.
        if (!description)
            return callAtBoundary([] {
                return fail(E_POINTER, "the engine was given no place for its description",
                            vokt::kEngineDescriptionIid);
            });
        *description = nullptr;
        return guarded(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                // Loading can throw, for example for a missing model; the caller then finds the
                // null already stored in its pointer.
                backEnd_->load();
                *description = makeBstr(utf8::toUtf16(backEnd_->description())).detach();
            },
            vokt::kEngineDescriptionIid);
    }

    // IWordScores: the words of the last assessment, kept by scoreCall.
    HRESULT STDMETHODCALLTYPE WordCount(LONG* count) override {
        if (!count)
            return callAtBoundary([] {
                return fail(E_POINTER, "the engine was given no place for the word count", vokt::kWordScoresIid);
            });
        *count = 0;
        // A count of 0 with S_OK is a normal answer, given before the first assessment and after a
        // failed one.
        return guarded(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                *count = static_cast<LONG>(words_.size());
            },
            vokt::kWordScoresIid);
    }
    HRESULT STDMETHODCALLTYPE Word(LONG index, BSTR* word, double* score, double* start, double* end, LONG* kind,
                                   BSTR* heard) override {
        // Every out parameter given starts as null or zero, whatever fails.
        if (word) *word = nullptr;
        if (score) *score = 0;
        if (start) *start = 0;
        if (end) *end = 0;
        if (kind) *kind = 0;
        if (heard) *heard = nullptr;
        // Names the first missing pointer in parameter order: with both score and kind null, the
        // message speaks of the score.
        const char* missing = !word    ? "text"
                              : !score ? "score"
                              : !start ? "start"
                              : !end   ? "end"
                              : !kind  ? "kind"
                              : !heard ? "heard"
                                       : nullptr;
        if (missing)
            return callAtBoundary([&] {
                return fail(E_POINTER, std::string("the engine was given no place for the word's ") + missing,
                            vokt::kWordScoresIid);
            });
        // Uses callAtBoundary directly because guarded ignores what its operation returns and
        // answers S_OK, which would lose the E_INVALIDARG below.
        return callAtBoundary(
            [&]() -> HRESULT {
                // Does here what guarded does for the other methods: clears the thread's old error
                // information.
                SetErrorInfo(0, nullptr);
                std::lock_guard<std::mutex> lock(mutex_);
                // The sign is tested before the cast to an unsigned type. With three words, 0 to 2
                // pass, while -1 and 3 are refused.
                if (index < 0 || static_cast<std::size_t>(index) >= words_.size())
                    return fail(E_INVALIDARG, outOfRange(index), vokt::kWordScoresIid);
                const ScoredWord& found = words_[static_cast<std::size_t>(index)];
                // Both strings are made before any out parameter is filled. If the second
                // allocation throws, the first string is freed by its owner and the caller still
                // sees only nulls and zeros.
                UniqueBstr text = makeBstr(found.word);
                UniqueBstr instead;
                // When nothing else was heard, the caller gets a null BSTR instead of an allocated
                // empty one.
                if (!found.heard.empty()) instead = makeBstr(found.heard);
                *score = found.score;
                *start = found.start;
                *end = found.end;
                *kind = found.kind;
                *word = text.detach();
                *heard = instead.detach();
                return S_OK;
            },
            [] { return failWithCaughtException(vokt::kWordScoresIid); });
    }

    // ISpeechEngine
    HRESULT STDMETHODCALLTYPE RecordAndAssess(double recordTime, BSTR sentence, double* score) override {
        // The time and the sentence are checked before the recording starts, so a bad argument
        // fails without anyone having to speak first.
        return scoreCall(score, [&](double& seconds) {
            const std::string text = utf8::fromUtf16(bstrView(sentence));
            checkRecordTime(recordTime);
            backEnd_->checkSentence(text);
            const Audio audio = recording(recordTime);
            seconds = audio.seconds();
            return backEnd_->assess(audio, text);
        });
    }
    HRESULT STDMETHODCALLTYPE RecordAndRecog(double recordTime, BSTR candidateSentenceList, BSTR* sentence) override {
        return sentenceCall(sentence, [&] {
            checkRecordTime(recordTime);
            const auto lines = readCandidateList(utf8::fromUtf16(bstrView(candidateSentenceList)));
            backEnd_->checkCandidates(lines);
            // The back end answers with an index into lines, so the text returned is the candidate
            // as it was read from the list.
            return lines[backEnd_->recognise(recording(recordTime), lines)].text;
        });
    }
    HRESULT STDMETHODCALLTYPE Assess(BSTR wavFilename, BSTR sentence, double* score) override {
        return scoreCall(score, [&](double& seconds) {
            const std::string text = utf8::fromUtf16(bstrView(sentence));
            const std::string path = utf8::fromUtf16(bstrView(wavFilename));
            // The file is loaded before the sentence is checked, so when both are bad the caller
            // hears about the file.
            const Audio audio = loadWave(path);
            backEnd_->checkSentence(text);
            requireSpeech(audio, "the recording " + quoted(path));
            seconds = audio.seconds();
            return backEnd_->assess(audio, text);
        });
    }
    HRESULT STDMETHODCALLTYPE Recog(BSTR wavFilename, BSTR candidateSentenceList, BSTR* sentence) override {
        return sentenceCall(sentence, [&] {
            const std::string path = utf8::fromUtf16(bstrView(wavFilename));
            const Audio audio = loadWave(path);
            const auto lines = readCandidateList(utf8::fromUtf16(bstrView(candidateSentenceList)));
            backEnd_->checkCandidates(lines);
            // Speech is looked for after the candidates have been checked, so a bad list is
            // reported ahead of a silent recording.
            requireSpeech(audio, "the recording " + quoted(path));
            return lines[backEnd_->recognise(audio, lines)].text;
        });
    }

    // Runs inside the bodies of the two recording calls, with mutex_ already held, and throws when
    // the capture is too short or holds no speech.
    Audio recording(double seconds) {
        Audio audio = record(settings_.captureDevice, seconds);
        requireEnoughAudio(audio, "the recording");
        requireSpeech(audio, "the recording");
        return audio;
    }

    // An assessment: its score, and its words for IWordScores (`body` says
    // how long its audio is, and answers the back end's score). Whatever
    // fails leaves no words, so that none of an earlier sentence's words
    // are taken for this one's.
    template <typename Body>
    HRESULT scoreCall(double* score, Body&& body) noexcept {
        if (!score)
            return callAtBoundary([&] {
                // A call without a score pointer counts as a failed assessment too, so it drops
                // the earlier words.
                forgetWords();
                return fail(E_POINTER, "the engine was given no place for the score");
            });
        *score = 0.0;
        return guarded([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            // Cleared before the body runs, so that a throw from any later step leaves the list
            // empty. It is done directly because forgetWords would lock the mutex this thread
            // already holds.
            words_.clear();
            double seconds = 0;
            const SentenceScore result = body(seconds);
            // The conversion can run out of memory, so it comes before the score is written; on
            // failure the caller keeps 0.0.
            std::vector<ScoredWord> words = scoredWords(result.words, seconds);
            *score = result.score;
            words_ = std::move(words);
        });
    }

    // Call it only without holding mutex_, which is not recursive.
    void forgetWords() {
        std::lock_guard<std::mutex> lock(mutex_);
        words_.clear();
    }

    // Reads words_ without locking, so the caller must hold mutex_. With five words and index 7 it
    // says that the last assessment has 5 words, index 0 to 4. The subtraction is reached only
    // with two words or more, so it cannot wrap.
    std::string outOfRange(LONG index) const {
        const std::string held =
            words_.empty()       ? "the engine holds none, as no assessment has succeeded yet or the last one failed"
            : words_.size() == 1 ? "the last assessment has one word, index 0"
                                 : "the last assessment has " + std::to_string(words_.size()) + " words, index 0 to " +
                                       std::to_string(words_.size() - 1);
        return "there is no word at index " + std::to_string(index) + ": " + held;
    }

    // Leaves words_ alone, so a recognition between an assessment and its Word calls does not
    // disturb them. The string is handed to the caller only once the body and the conversion have
    // succeeded; until then the pointer holds null.
    template <typename Body>
    HRESULT sentenceCall(BSTR* sentence, Body&& body) noexcept {
        if (!sentence)
            return callAtBoundary([] { return fail(E_POINTER, "the engine was given no place for the sentence"); });
        *sentence = nullptr;
        return guarded([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            *sentence = makeBstr(utf8::toUtf16(body())).detach();
        });
    }

    // Calls may come from any thread; the back end takes one at a time.
    std::mutex mutex_;
    // Has to stay declared before backEnd_: members are initialised in declaration order, and
    // makeBackEnd reads these settings.
    Settings settings_;
    std::unique_ptr<BackEnd> backEnd_;
    std::vector<ScoredWord> words_;  // of the last assessment; none when it failed
};

}  // namespace

// Exceptions from the constructor, such as those from reading the settings, end as null just as
// lack of memory does, so the caller cannot tell the causes apart.
IUnknown* createReferenceEngine() noexcept {
    try {
        // The cast picks one of the several interface bases, each of which brings its own
        // IUnknown; without it the conversion would be ambiguous.
        return static_cast<ISpeechEngine*>(new ReferenceEngine());
    } catch (...) {
        return nullptr;
    }
}

}  // namespace vokt::reference
