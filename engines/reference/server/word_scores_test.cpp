// Each word's score as a client finds it: the engine made through the
// runtime's registry, asked by QueryInterface for IWordScores, with each
// back end that the model setting chooses. The words are those of the last
// assessment, as the text writes them; a failed assessment leaves none, and
// recognition leaves them as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>
#include <vokt/speech_engine.h>
#include <vokt/utf8.h>
#include <vokt/word_scores.h>

#include <vokt/reference/audio.h>
#include <vokt/reference/clsid.h>
#include <vokt/reference/hub/cache_folders.h>
#include <vokt/reference/settings.h>

#ifndef VOKT_TEST_SPEECH
#error "VOKT_TEST_SPEECH comes from the build"
#endif

namespace vokt::reference {
namespace {

const std::string kSpeech = VOKT_TEST_SPEECH;
// What a recording without speech fails with.
constexpr DWORD kErrorInvalidData = 13;

// An environment variable of the test's for a while (unset: none), the
// process's own value back afterwards.
class Variable {
public:
    Variable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        set(value);
    }
    ~Variable() { set(saved_); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    void set(const std::optional<std::string>& value) const {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> saved_;
};

// A back end, as an operator chooses it, and what it hears where fox.wav
// says "fox" and the text has "cat": the neural model hears letters;
// PocketSphinx does not tell.
struct BackEndCase {
    const char* name;
    std::optional<std::string> model;  // VOKT_REFERENCE_MODEL, or none for the default
    std::optional<std::u16string> heardForCat;
};

void PrintTo(const BackEndCase& c, std::ostream* os) { *os << c.name; }

const BackEndCase kBackEnds[] = {
    {"CTC", std::nullopt, u"fox"},
    {"PocketSphinx", kPocketSphinxModel, std::nullopt},
};

// One word as IWordScores::Word gives it.
struct GotWord {
    std::u16string word;
    double score = 0;
    double start = 0;
    double end = 0;
    LONG kind = -1;
    std::optional<std::u16string> heard;  // none: null
};

UniqueBstr text(const std::string& utf8) { return makeBstr(utf8::toUtf16(utf8)); }

std::u16string lowerCase(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// The engine made with a back end's setting, and its IWordScores.
class WordScoresBase : public testing::Test {
protected:
    virtual const BackEndCase& backEnd() const = 0;

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(vokt::kEngineProgIdW, &clsid), S_OK);
        ASSERT_TRUE(IsEqualCLSID(clsid, kReferenceEngineClsid));
        const Variable model(kModelVariable, backEnd().model);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, vokt::kSpeechEngineIid, engine_.putVoid()), S_OK);
        ASSERT_EQ(engine_->QueryInterface(vokt::kWordScoresIid, scores_.putVoid()), S_OK);
        ASSERT_TRUE(scores_);
    }
    void TearDown() override {
        scores_.reset();
        engine_.reset();
        CoUninitialize();
    }

    HRESULT assess(const std::string& wave, const std::string& sentence) {
        const UniqueBstr path = text(kSpeech + "/" + wave);
        const UniqueBstr s = text(sentence);
        double score = -1;
        return engine_->Assess(path.get(), s.get(), &score);
    }

    LONG count() {
        LONG n = -1;
        EXPECT_EQ(scores_->WordCount(&n), S_OK);
        return n;
    }

    // Every word that WordCount says there is.
    std::vector<GotWord> words() {
        std::vector<GotWord> got;
        const LONG n = count();
        for (LONG i = 0; i < n; ++i) {
            GotWord w;
            UniqueBstr word, heard;
            EXPECT_EQ(scores_->Word(i, word.put(), &w.score, &w.start, &w.end, &w.kind, heard.put()), S_OK) << i;
            w.word = std::u16string(word.view());
            if (heard) w.heard = std::u16string(heard.view());
            got.push_back(std::move(w));
        }
        return got;
    }

    // The description of the thread's error information, which came from
    // the engine through IWordScores.
    static std::string failureThroughWordScores() {
        ComPtr<IErrorInfo> info;
        EXPECT_EQ(GetErrorInfo(0, info.put()), S_OK);
        if (!info) return {};
        UniqueBstr said;
        info->GetSource(said.put());
        EXPECT_EQ(said.view(), u"VOKT_COM.VOKT");
        GUID guid{};
        info->GetGUID(&guid);
        EXPECT_TRUE(IsEqualGUID(guid, vokt::kWordScoresIid));
        info->GetDescription(said.put());
        return utf8::fromUtf16(said.view());
    }

    ComPtr<ISpeechEngine> engine_;
    ComPtr<IWordScores> scores_;
};

class WordScoresTest : public WordScoresBase, public testing::WithParamInterface<BackEndCase> {
protected:
    const BackEndCase& backEnd() const override { return GetParam(); }
};

std::string backEndName(const testing::TestParamInfo<BackEndCase>& info) { return info.param.name; }

// One object: the contract back from the words, one identity, error
// information vouched for; no words before the first assessment.
TEST_P(WordScoresTest, IsFoundOnTheEngineObjectAndHoldsNoWordsAtFirst) {
    ComPtr<ISpeechEngine> back;
    ASSERT_EQ(scores_->QueryInterface(vokt::kSpeechEngineIid, back.putVoid()), S_OK);
    EXPECT_EQ(back.get(), engine_.get());
    ComPtr<IUnknown> viaEngine, viaScores;
    ASSERT_EQ(engine_->QueryInterface(IID_IUnknown, viaEngine.putVoid()), S_OK);
    ASSERT_EQ(scores_->QueryInterface(IID_IUnknown, viaScores.putVoid()), S_OK);
    EXPECT_EQ(viaEngine.get(), viaScores.get());
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(engine_->QueryInterface(IID_ISupportErrorInfo, support.putVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(vokt::kWordScoresIid), S_OK);

    EXPECT_EQ(count(), 0);
    UniqueBstr word, heard;
    double score = 0, start = 0, end = 0;
    LONG kind = 0;
    EXPECT_EQ(scores_->Word(0, word.put(), &score, &start, &end, &kind, heard.put()), E_INVALIDARG);
    EXPECT_NE(failureThroughWordScores().find("no word at index 0"), std::string::npos);
}

// Whatever makes an assessment fail leaves no words, whether the call fails
// before the back end listens or in it; the next good one has its own.
struct FailureCase {
    const char* name;
    std::function<HRESULT(ISpeechEngine&)> call;
    HRESULT hr;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

HRESULT assessWith(ISpeechEngine& engine, const std::string& wave, const std::string& sentence,
                   double* score = nullptr) {
    double ignored = 0;
    const UniqueBstr path = text(wave);
    const UniqueBstr s = text(sentence);
    return engine.Assess(path.get(), s.get(), score ? score : &ignored);
}

const FailureCase kFailures[] = {
    {"NoSuchFile", [](ISpeechEngine& e) { return assessWith(e, "/nonexistent/speech.wav", "a stitch in time"); },
     HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {"NoWords", [](ISpeechEngine& e) { return assessWith(e, kSpeech + "/stitch.wav", " ... "); }, E_INVALIDARG},
    {"UnsayableWord",
     [](ISpeechEngine& e) { return assessWith(e, kSpeech + "/stitch.wav", "a stitch \xE4\xB8\xAD\xE6\x96\x87"); },
     E_INVALIDARG},
    {"NoSpeech", [](ISpeechEngine& e) { return assessWith(e, kSpeech + "/digital-silence.wav", "a stitch"); },
     HRESULT_FROM_WIN32(kErrorInvalidData)},
    {"NoPlaceForTheScore",
     [](ISpeechEngine& e) {
         const UniqueBstr path = text(kSpeech + "/stitch.wav");
         const UniqueBstr s = text("a stitch in time saves nine");
         return e.Assess(path.get(), s.get(), nullptr);
     },
     E_POINTER},
    {"RecordingOfNoTime",
     [](ISpeechEngine& e) {
         double score = 0;
         const UniqueBstr s = text("a stitch in time saves nine");
         return e.RecordAndAssess(0, s.get(), &score);
     },
     E_INVALIDARG},
};

class WordScoresFailureTest : public WordScoresBase,
                              public testing::WithParamInterface<std::tuple<BackEndCase, FailureCase>> {
protected:
    const BackEndCase& backEnd() const override { return std::get<0>(GetParam()); }
};

TEST_P(WordScoresFailureTest, AFailedAssessmentLeavesNoWords) {
    const FailureCase& c = std::get<1>(GetParam());
    ASSERT_EQ(assess("stitch.wav", "a stitch in time saves nine"), S_OK);
    ASSERT_EQ(count(), 6);
    EXPECT_EQ(c.call(*engine_.get()), c.hr);
    EXPECT_EQ(count(), 0);
    UniqueBstr word, heard;
    double score = -1, start = -1, end = -1;
    LONG kind = -1;
    EXPECT_EQ(scores_->Word(0, word.put(), &score, &start, &end, &kind, heard.put()), E_INVALIDARG);
    EXPECT_FALSE(word);
    EXPECT_EQ(score, 0.0);
    EXPECT_EQ(kind, 0);

    ASSERT_EQ(assess("hello.wav", "Hello world"), S_OK);
    const std::vector<GotWord> again = words();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].word, u"Hello");
    EXPECT_EQ(again[1].word, u"world");
}

INSTANTIATE_TEST_SUITE_P(Reference, WordScoresFailureTest,
                         testing::Combine(testing::ValuesIn(kBackEnds), testing::ValuesIn(kFailures)),
                         [](const testing::TestParamInfo<std::tuple<BackEndCase, FailureCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Recognition, done or failed, leaves the last assessment's words as they
// were.
TEST_P(WordScoresTest, RecogLeavesTheWords) {
    ASSERT_EQ(assess("fox.wav", "the quick brown cat jumps over the lazy dog"), S_OK);
    const std::vector<GotWord> before = words();
    ASSERT_EQ(before.size(), 9u);

    const UniqueBstr wav = text(kSpeech + "/shells.wav");
    const UniqueBstr list = text(kSpeech + "/candidates.txt");
    UniqueBstr sentence;
    ASSERT_EQ(engine_->Recog(wav.get(), list.get(), sentence.put()), S_OK);
    const UniqueBstr missing = text("/nonexistent/speech.wav");
    EXPECT_EQ(engine_->Recog(missing.get(), list.get(), sentence.put()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

    const std::vector<GotWord> after = words();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].word, before[i].word);
        EXPECT_EQ(after[i].score, before[i].score);
        EXPECT_EQ(after[i].start, before[i].start);
        EXPECT_EQ(after[i].end, before[i].end);
        EXPECT_EQ(after[i].kind, before[i].kind);
        EXPECT_EQ(after[i].heard, before[i].heard);
    }
}

// An index outside the words, below or beyond, fails with error information
// that names it; every out parameter is left null or zero. A good call
// afterwards leaves no stale error behind.
TEST_P(WordScoresTest, AnIndexOutsideTheWordsIsRefused) {
    ASSERT_EQ(assess("stitch.wav", "a stitch in time saves nine"), S_OK);
    for (const LONG index :
         {LONG{-1}, LONG{6}, LONG{7}, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()}) {
        SCOPED_TRACE(index);
        BSTR word = reinterpret_cast<BSTR>(1), heard = reinterpret_cast<BSTR>(1);
        double score = -1, start = -1, end = -1;
        LONG kind = -1;
        EXPECT_EQ(scores_->Word(index, &word, &score, &start, &end, &kind, &heard), E_INVALIDARG);
        EXPECT_EQ(word, nullptr);
        EXPECT_EQ(heard, nullptr);
        EXPECT_EQ(score, 0.0);
        EXPECT_EQ(start, 0.0);
        EXPECT_EQ(end, 0.0);
        EXPECT_EQ(kind, 0);
        const std::string description = failureThroughWordScores();
        EXPECT_NE(description.find("no word at index " + std::to_string(index)), std::string::npos) << description;
        EXPECT_NE(description.find("6 words, index 0 to 5"), std::string::npos) << description;
    }
    UniqueBstr word, heard;
    double score = -1, start = -1, end = -1;
    LONG kind = -1;
    EXPECT_EQ(scores_->Word(5, word.put(), &score, &start, &end, &kind, heard.put()), S_OK);
    EXPECT_EQ(word.view(), u"nine");
    ComPtr<IErrorInfo> stale;
    EXPECT_EQ(GetErrorInfo(0, stale.put()), S_FALSE);
}

// A null out parameter, whichever, is E_POINTER with error information, and
// the others are left null or zero; the words stay.
TEST_P(WordScoresTest, ANullOutParameterIsRefused) {
    ASSERT_EQ(assess("hello.wav", "hello world"), S_OK);
    EXPECT_EQ(scores_->WordCount(nullptr), E_POINTER);
    EXPECT_NE(failureThroughWordScores().find("no place for the word count"), std::string::npos);
    const char* const parts[] = {"text", "score", "start", "end", "kind", "heard"};
    for (int absent = 0; absent < 6; ++absent) {
        SCOPED_TRACE(parts[absent]);
        BSTR word = reinterpret_cast<BSTR>(1), heard = reinterpret_cast<BSTR>(1);
        double score = -1, start = -1, end = -1;
        LONG kind = -1;
        EXPECT_EQ(scores_->Word(1, absent == 0 ? nullptr : &word, absent == 1 ? nullptr : &score,
                                absent == 2 ? nullptr : &start, absent == 3 ? nullptr : &end,
                                absent == 4 ? nullptr : &kind, absent == 5 ? nullptr : &heard),
                  E_POINTER);
        if (absent != 0) {
            EXPECT_EQ(word, nullptr);
        }
        if (absent != 1) {
            EXPECT_EQ(score, 0.0);
        }
        if (absent != 2) {
            EXPECT_EQ(start, 0.0);
        }
        if (absent != 3) {
            EXPECT_EQ(end, 0.0);
        }
        if (absent != 4) {
            EXPECT_EQ(kind, 0);
        }
        if (absent != 5) {
            EXPECT_EQ(heard, nullptr);
        }
        const std::string description = failureThroughWordScores();
        EXPECT_NE(description.find(std::string("no place for the word's ") + parts[absent]), std::string::npos)
            << description;
    }
    EXPECT_EQ(count(), 2);
}

// A recording's words, as a wave file's: the test HOME's .asoundrc makes
// ALSA's default device read the fixture's raw speech, while the hub's cache
// stays this process's own.
TEST_P(WordScoresTest, ARecordingsWordsAreKeptToo) {
    const Variable cache("HF_HUB_CACHE", hub::userCacheFolder().string());
    const Variable home("HOME", kSpeech + "/home");
    double score = -1;
    const UniqueBstr sentence = text("She sells sea shells by the sea shore.");
    ASSERT_EQ(engine_->RecordAndAssess(4, sentence.get(), &score), S_OK);
    const std::vector<GotWord> got = words();
    const std::vector<std::u16string> written = {u"She", u"sells", u"sea", u"shells", u"by", u"the", u"sea", u"shore"};
    ASSERT_EQ(got.size(), written.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].word, written[i]);
        EXPECT_LE(got[i].start, got[i].end);
        EXPECT_LE(got[i].end, 4.0);
        EXPECT_EQ(got[i].kind, kWordSaidWell) << got[i].score;
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, WordScoresTest, testing::ValuesIn(kBackEnds), backEndName);

// What becomes of the words of a text against a reading.
enum class Expect {
    AllSaidWell,  // read as written: every word said well, 50 and more
    OneChanged,   // the word at `marked` alone was not read as written: the lowest, below 50, mispronounced
    Missing,      // the words at `marked`, after the reading, were not read at all
};

struct ReadingCase {
    const char* name;
    const char* wave;
    const char* sentence;
    std::vector<std::string> written;  // its words as the text writes them
    Expect expect;
    std::vector<std::size_t> marked;
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

const ReadingCase kReadings[] = {
    {"Stitch",
     "stitch.wav",
     "A stitch in time saves nine!",
     {"A", "stitch", "in", "time", "saves", "nine"},
     Expect::AllSaidWell,
     {}},
    {"Okonkwo",
     "okonkwo.wav",
     "\"Doctor Okonkwo will see you now!\"",
     {"Doctor", "Okonkwo", "will", "see", "you", "now"},
     Expect::AllSaidWell,
     {}},
    {"Shells",
     "shells.wav",
     "She sells sea-shells by the sea shore.",
     {"She", "sells", "sea", "shells", "by", "the", "sea", "shore"},
     Expect::AllSaidWell,
     {}},
    {"CatForFox",
     "fox.wav",
     "the quick brown cat jumps over the lazy dog",
     {"the", "quick", "brown", "cat", "jumps", "over", "the", "lazy", "dog"},
     Expect::OneChanged,
     {3}},
    {"OneWordMore",
     "stitch.wav",
     "a stitch in time saves nine lives",
     {"a", "stitch", "in", "time", "saves", "nine", "lives"},
     Expect::Missing,
     {6}},
    {"TwoWordsMore",
     "shells.wav",
     "she sells sea shells by the sea shore every summer",
     {"she", "sells", "sea", "shells", "by", "the", "sea", "shore", "every", "summer"},
     Expect::Missing,
     {8, 9}},
};

class WordScoresReadingTest : public WordScoresBase,
                              public testing::WithParamInterface<std::tuple<BackEndCase, ReadingCase>> {
protected:
    const BackEndCase& backEnd() const override { return std::get<0>(GetParam()); }
};

// Every word of the text once, in its order, as written (capitals kept,
// punctuation gone); scores 0 to 100, said well from 50; times within the
// audio, each word after the words found before it, a missing word spanning
// where it was looked for; what was heard instead null or another word.
TEST_P(WordScoresReadingTest, EachWordAsWrittenWithItsScoreTimeAndKind) {
    const ReadingCase& c = std::get<1>(GetParam());
    ASSERT_EQ(assess(c.wave, c.sentence), S_OK);
    const double seconds = loadWave(kSpeech + "/" + c.wave).seconds();
    const std::vector<GotWord> got = words();
    ASSERT_EQ(got.size(), c.written.size());
    double reached = 0;  // where the last word found so far ends
    for (std::size_t i = 0; i < got.size(); ++i) {
        const GotWord& w = got[i];
        SCOPED_TRACE("word " + std::to_string(i) + " \"" + c.written[i] + "\"");
        EXPECT_EQ(w.word, utf8::toUtf16(c.written[i]));
        EXPECT_GE(w.score, 0.0);
        EXPECT_LE(w.score, 100.0);
        EXPECT_GE(w.start, reached);
        EXPECT_LE(w.start, w.end);
        EXPECT_LE(w.end, seconds);
        ASSERT_TRUE(w.kind == kWordSaidWell || w.kind == kWordMispronounced || w.kind == kWordMissing) << w.kind;
        EXPECT_EQ(w.kind == kWordSaidWell, w.score >= 50) << w.score;
        if (w.heard) {
            EXPECT_EQ(w.kind, kWordMispronounced) << "only a word said otherwise was heard as something else";
            EXPECT_FALSE(w.heard->empty()) << "nothing heard is null, not an empty string";
            EXPECT_NE(lowerCase(*w.heard), lowerCase(w.word)) << "the word itself heard is null";
        }
        if (w.kind != kWordMissing) reached = w.end;
    }

    const auto isMarked = [&](std::size_t i) { return std::count(c.marked.begin(), c.marked.end(), i) != 0; };
    for (std::size_t i = 0; i < got.size(); ++i) {
        const GotWord& w = got[i];
        SCOPED_TRACE("word " + std::to_string(i) + " \"" + c.written[i] + "\"");
        switch (c.expect) {
            case Expect::AllSaidWell:
                EXPECT_EQ(w.kind, kWordSaidWell) << w.score;
                break;
            case Expect::OneChanged:
                if (isMarked(i)) {
                    EXPECT_EQ(w.kind, kWordMispronounced);
                    EXPECT_LT(w.score, 50.0);
                    EXPECT_EQ(w.heard, backEnd().heardForCat);
                } else {
                    EXPECT_GT(w.score, got[c.marked[0]].score) << "the changed word scores lowest";
                }
                break;
            case Expect::Missing:
                if (isMarked(i)) {
                    EXPECT_EQ(w.kind, kWordMissing);
                    EXPECT_EQ(w.score, 0.0);
                    EXPECT_FALSE(w.heard);
                    // Looked for after the reading, up to the audio's end.
                    EXPECT_EQ(w.end, seconds);
                } else {
                    EXPECT_NE(w.kind, kWordMissing) << "a word read is found";
                }
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, WordScoresReadingTest,
                         testing::Combine(testing::ValuesIn(kBackEnds), testing::ValuesIn(kReadings)),
                         [](const testing::TestParamInfo<std::tuple<BackEndCase, ReadingCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace vokt::reference
