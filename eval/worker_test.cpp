/*
 * Drives readWordScores and findWordScores against fake COM engines and checks what they read or
 * how they refuse. A Script goes into a ScriptedWordScores, which plays it back through WordCount,
 * Word and InterfaceSupportsErrorInfo; the reader turns those answers into WordRecords or throws
 * FaultyWords, whose text the table compares. Answering stands in for an engine whose
 * QueryInterface hands out nothing, so that the search for the interface can be tested apart from
 * the reading. The fakes do not check what they are told to answer, since most of the cases are
 * wrong answers.
 */
#include "worker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include <vokt/bstr.h>
#include <vokt/error_info.h>
#include <vokt/implements.h>

namespace vokt::eval {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What the double's Word gives for one index.
struct RawWord {
    // The defaults describe a word that passes the checks, so a case changes just the field it is
    // about. The initializers in the tests are positional, so the order of these fields matters.
    std::optional<std::u16string> word = u"word";  // none: a null BSTR
    double score = 50;
    // The case with end 0.25 relies on this default start of 0.5 to be out of order.
    double start = 0.5;
    double end = 0.75;
    // Kept as the raw LONG rather than a WordKind, so that values outside the enumeration, such as
    // 3 or -1, can be scripted.
    LONG kind = kWordSaidWell;
    // None gives a null BSTR, which is accepted here and read as empty text, while a null word is
    // refused.
    std::optional<std::u16string> heard;
    HRESULT hr = S_OK;
};

// Filled positionally by the table below: countHr, count, words, vouches.
struct Script {
    HRESULT countHr = S_OK;
    // May disagree with words on purpose: -1 is no count, and 2 beside a single word makes the
    // reader ask for an index that does not exist.
    std::optional<LONG> count;  // none: as many as there are words
    std::vector<RawWord> words;
    bool vouches = true;  // whether ISupportErrorInfo answers S_OK for kWordScoresIid
};

// An engine's IWordScores that answers as scripted, leaving "engine says
// why" as error information beside each failure.
class ScriptedWordScores final : public Implements<ScriptedWordScores, IWordScores, ISupportErrorInfo> {
public:
    explicit ScriptedWordScores(Script script) : script_(std::move(script)) {}

    HRESULT STDMETHODCALLTYPE WordCount(LONG* count) override {
        if (FAILED(script_.countHr)) {
            setErrorInfo(u"engine says why");
            return script_.countHr;
        }
        *count = script_.count.value_or(static_cast<LONG>(script_.words.size()));
        return S_OK;
    }
    // On success both strings are detached from their holders, so the caller owns them and has to
    // free them. On failure the out parameters are left untouched.
    HRESULT STDMETHODCALLTYPE Word(LONG index, BSTR* word, double* score, double* start, double* end, LONG* kind,
                                   BSTR* heard) override {
        // Reached when the scripted count exceeds the words. This path sets no error information,
        // so the expected text for that case stops after the code 0x80070057.
        if (index < 0 || static_cast<std::size_t>(index) >= script_.words.size()) return E_INVALIDARG;
        const RawWord& raw = script_.words[static_cast<std::size_t>(index)];
        if (FAILED(raw.hr)) {
            setErrorInfo(u"engine says why");
            return raw.hr;
        }
        *word = raw.word ? makeBstr(*raw.word).detach() : nullptr;
        *heard = raw.heard ? makeBstr(*raw.heard).detach() : nullptr;
        *score = raw.score;
        *start = raw.start;
        *end = raw.end;
        *kind = raw.kind;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
        // With vouches false the text set beside a failure must not be used: the unvouched case
        // expects the system's own message for E_UNEXPECTED instead of "engine says why".
        return script_.vouches && IsEqualGUID(riid, kWordScoresIid) ? S_OK : S_FALSE;
    }

private:
    Script script_;
};

// Takes the word by value, so the shared good word stays unchanged from case to case. The plain
// function pointer accepts only lambdas without captures.
RawWord with(RawWord word, void (*change)(RawWord&)) {
    change(word);
    return word;
}

// Everything an engine says of its words is checked: a faulty answer gives
// the item no words and a reason, and never words that are half right.
TEST(ReadWordScores, TakesTheWordsOnlyWhenEverythingTheEngineSaysHoldsTogether) {
    // Messages number words from 1 while Word's index starts at 0: a bad entry placed after this
    // one is index 1 and is reported as word 2.
    const RawWord good;
    const struct {
        const char* label;
        Script script;
        std::size_t words;  // read, when error is empty
        // Only the beginning of the message. The case of the negated NaN stops at "word 1's end"
        // because the printed sign of a NaN may differ between libraries.
        const char* error;
    } cases[] = {
        {"no words", {}, 0, ""},
        {"three words",
         {S_OK,
          std::nullopt,
          {good, with(good, [](RawWord& w) { w.kind = kWordMispronounced, w.heard = u"ward"; }),
           with(good, [](RawWord& w) { w.kind = kWordMissing, w.score = 0, w.start = w.end = 1.5; })}},
         3,
         ""},
        {"scores at both ends",
         {S_OK,
          std::nullopt,
          {with(good, [](RawWord& w) { w.score = 0; }), with(good, [](RawWord& w) { w.score = 100; })}},
         2,
         ""},
        {"a negative count", {S_OK, -1, {good}}, 0, "WordCount gave -1, which is no number of words"},
        {"a huge count",
         {S_OK, 2147483647, {good}},
         0,
         "WordCount gave 2147483647 words, more than the 10000 a text may have"},
        {"a count beyond the words", {S_OK, 2, {good}}, 0, "Word failed with 0x80070057: "},
        {"a failing WordCount",
         {E_UNEXPECTED, std::nullopt, {good}},
         0,
         "WordCount failed with 0x8000FFFF: engine says why"},
        {"a failing WordCount, unvouched",
         {E_UNEXPECTED, std::nullopt, {good}, false},
         0,
         "WordCount failed with 0x8000FFFF: Catastrophic failure"},
        {"a failing Word",
         {S_OK, std::nullopt, {good, with(good, [](RawWord& w) { w.hr = E_FAIL; })}},
         0,
         "Word failed with 0x80004005: engine says why (for word 2)"},
        {"a null word",
         {S_OK, std::nullopt, {good, with(good, [](RawWord& w) { w.word.reset(); })}},
         0,
         "word 2 is a null string"},
        {"an empty word", {S_OK, std::nullopt, {with(good, [](RawWord& w) { w.word = u""; })}}, 0, "word 1 is empty"},
        {"a score above 100",
         {S_OK, std::nullopt, {good, with(good, [](RawWord& w) { w.score = 140; })}},
         0,
         "word 2's score 140 is outside 0 to 100"},
        {"a score below 0",
         {S_OK, std::nullopt, {with(good, [](RawWord& w) { w.score = -0.5; })}},
         0,
         "word 1's score -0.5 is outside 0 to 100"},
        {"a score not a number",
         {S_OK, std::nullopt, {with(good, [](RawWord& w) { w.score = kNan; })}},
         0,
         "word 1's score nan is not a finite number"},
        {"an infinite start",
         {S_OK, std::nullopt, {with(good, [](RawWord& w) { w.start = kInf; })}},
         0,
         "word 1's start inf is not a finite number"},
        {"an end not a number",
         {S_OK, std::nullopt, {with(good, [](RawWord& w) { w.end = -kNan; })}},
         0,
         "word 1's end"},
        {"a negative start",
         {S_OK, std::nullopt, {with(good, [](RawWord& w) { w.start = -0.25; })}},
         0,
         "word 1's start -0.25 is before the audio begins"},
        {"an end before the start",
         {S_OK, std::nullopt, {with(good, [](RawWord& w) { w.end = 0.25; })}},
         0,
         "word 1's end 0.25 is before its start 0.5"},
        {"a kind out of range",
         {S_OK, std::nullopt, {with(good, [](RawWord& w) { w.kind = 3; })}},
         0,
         "word 1's kind 3 is none of 0 (good), 1 (mispronounced), 2 (missing)"},
        {"a negative kind",
         {S_OK, std::nullopt, {with(good, [](RawWord& w) { w.kind = -1; })}},
         0,
         "word 1's kind -1 is none of 0 (good), 1 (mispronounced), 2 (missing)"},
        {"words too long to carry",
         {S_OK, std::nullopt, {with(good, [](RawWord& w) { w.word = std::u16string(kMaxWordBytes + 1, u'a'); })}},
         0,
         "the words' texts take more than 1048576 bytes, up to word 1"},
    };
    for (const auto& c : cases) {
        ComPtr<IWordScores> scores = ComPtr<IWordScores>::adopt(new ScriptedWordScores(c.script));
        std::string error;
        std::vector<WordRecord> words;
        try {
            // When this throws, the assignment never happens and words stays empty, which matches
            // the 0 in the failing cases.
            words = readWordScores(*scores.get());
        } catch (const FaultyWords& faulty) {
            error = faulty.what();
        }
        // rfind with position 0 can match only at the start, so this asks whether error begins
        // with c.error. An empty c.error matches every text, which is why the next check is needed
        // as well: it fails a case that expects success but got a message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.label << ": " << error;
        EXPECT_EQ(error.empty(), *c.error == '\0') << c.label << ": " << error;
        EXPECT_EQ(words.size(), c.words) << c.label;
    }
}

TEST(ReadWordScores, KeepsEachFieldAsTheEngineGaveIt) {
    Script script;
    // No count is scripted, so WordCount answers 3. The last word has score 0 and starts and ends
    // at 0.9: a length of zero is accepted, as only an end before the start is refused.
    script.words = {RawWord{u"caf\u00e9", 87.5, 0.12, 0.48, kWordSaidWell, std::nullopt, S_OK},
                    RawWord{u"world", 20, 0.5, 0.9, kWordMispronounced, u"ward", S_OK},
                    RawWord{u"again", 0, 0.9, 0.9, kWordMissing, u"", S_OK}};
    ComPtr<IWordScores> scores = ComPtr<IWordScores>::adopt(new ScriptedWordScores(script));
    const std::vector<WordRecord> words = readWordScores(*scores.get());
    // An assertion rather than an expectation, since the lines below index the vector.
    ASSERT_EQ(words.size(), 3u);
    // U+00E9 is one UTF-16 unit but the two bytes C3 A9 in UTF-8, the encoding the records use.
    EXPECT_EQ(words[0].word, "caf\xC3\xA9");
    // Exact comparison is right for these doubles: they are handed through, not computed.
    EXPECT_EQ(words[0].score, 87.5);
    EXPECT_EQ(words[0].start, 0.12);
    EXPECT_EQ(words[0].end, 0.48);
    EXPECT_EQ(words[0].kind, WordKind::Good);
    // The null heard string arrives as empty text.
    EXPECT_EQ(words[0].heard, "");
    EXPECT_EQ(words[1].kind, WordKind::Mispronounced);
    EXPECT_EQ(words[1].heard, "ward");
    EXPECT_EQ(words[2].kind, WordKind::Missing);
}

// An engine whose QueryInterface answers `answer` for every interface, and
// gives no interface: on the stack, its references are not counted.
class Answering final : public IUnknown {
public:
    explicit Answering(HRESULT answer) : answer_(answer) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return answer_;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

private:
    HRESULT answer_;
};

// An engine without the interface is a normal engine; one that answers
// neither yes nor no is said to be so.
TEST(FindWordScores, SaysWhetherTheEngineOffersThem) {
    // Only E_NOINTERFACE counts as a plain no, with nothing to explain. S_OK with a null pointer
    // is a failure too, so the status alone is not believed.
    const struct {
        HRESULT answer;
        WordScoresAnswer found;
        const char* text;
    } cases[] = {
        {E_NOINTERFACE, WordScoresAnswer::NotOffered, ""},
        {E_OUTOFMEMORY, WordScoresAnswer::Failed, "QueryInterface for IWordScores failed with 0x8007000E"},
        {S_OK, WordScoresAnswer::Failed, "QueryInterface for IWordScores gave no interface"},
    };
    for (const auto& c : cases) {
        Answering engine(c.answer);
        ComPtr<IWordScores> scores;
        const WordScoresOffer offer = findWordScores(engine, scores);
        EXPECT_EQ(offer.answer, c.found) << c.text;
        EXPECT_EQ(offer.text, c.text);
        // The pointer must stay empty whichever way the search fails.
        EXPECT_FALSE(scores);
    }
    // The object has two interfaces that each derive from IUnknown, so the cast picks the one
    // through which it is passed on.
    ComPtr<IUnknown> offering = ComPtr<IUnknown>::adopt(static_cast<IWordScores*>(new ScriptedWordScores(Script{})));
    ComPtr<IWordScores> scores;
    EXPECT_EQ(findWordScores(*offering.get(), scores).answer, WordScoresAnswer::Offered);
    EXPECT_TRUE(scores);
}

}  // namespace
}  // namespace vokt::eval
