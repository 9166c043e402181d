// The scripted engine's words (IWordScores), as a client finds them: the
// built module made through the runtime's registry, its script set in this
// process's environment, which the engine reads afresh at every call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>
#include <vokt/speech_engine.h>
#include <vokt/word_scores.h>

#include <vokt/test/scratch_folder.h>

namespace {

using vokt::ComPtr;
using vokt::makeBstr;
using vokt::UniqueBstr;

// Every setting that these tests give, cleared before each.
const char* const kSettings[] = {
    "SCRIPTED_ENGINE_LOG",         "SCRIPTED_ENGINE_HRESULT",       "SCRIPTED_ENGINE_SCORE",
    "SCRIPTED_ENGINE_DESCRIPTION", "SCRIPTED_ENGINE_ERROR_INFO",    "SCRIPTED_ENGINE_FAIL_ON",
    "SCRIPTED_ENGINE_WORDS",       "SCRIPTED_ENGINE_WORDS_HRESULT", "SCRIPTED_ENGINE_WORD_COUNT",
};

// Sets or removes one setting of the engine for its next call, since each call reads the script
// anew. No value and an empty one differ: with WORDS removed the engine does not offer
// IWordScores, with WORDS empty it does. A name used here must also stand in kSettings, or its
// value would last into the next test.
void script(const std::string& name, const std::optional<std::string>& value) {
    const std::string variable = "SCRIPTED_ENGINE_" + name;
    if (value)
        ::setenv(variable.c_str(), value->c_str(), 1);
    else
        ::unsetenv(variable.c_str());
}

// One word as Word gives it; `heard` none for null.
struct Word {
    std::u16string word;
    double score;
    double start;
    double end;
    // The named kinds good, mispronounced and missing arrive as 0, 1 and 2; a number in the script
    // arrives as itself, e.g. 7 or -1.
    LONG kind;
    // Keeps a null BSTR apart from an empty one: `a,1,2,3,good` gives none, `a,1,2,3,good,` gives
    // an empty string.
    std::optional<std::u16string> heard;
};

// NaN is unequal to itself, so == alone would fail the word scripted with `nan`. Other values must
// match exactly, with no tolerance.
bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Gives each test its own engine, made through COM, and its own log file. The settings belong to
// the whole process, so they are cleared both before and after a test.
class ScriptedWordScores : public testing::Test {
protected:
    void SetUp() override {
        // Cleared before the engine is made, because the class factory reads the script too, and
        // because a value inherited from the shell would change the outcomes. The log is named
        // this early so that the record of the engine's creation can go there.
        for (const char* name : kSettings) ::unsetenv(name);
        ::setenv("SCRIPTED_ENGINE_LOG", log_.c_str(), 1);
        // S_FALSE, for a thread that has COM already, is a success as well, and it too needs its
        // CoUninitialize.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(vokt::kEngineProgIdW, &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, vokt::kSpeechEngineIid, engine_.putVoid()), S_OK);
    }
    void TearDown() override {
        // The engine must be released while COM is still initialised, since its module may be
        // unloaded afterwards. The settings go last, so that the engine's destructor still finds
        // the log's name when it writes its record.
        engine_.reset();
        CoUninitialize();
        for (const char* name : kSettings) ::unsetenv(name);
    }

    // WORDS must be set before this, or the query answers E_NOINTERFACE and the pointer comes back
    // null. The EXPECT does not stop the test, so callers assert the pointer before they use it.
    ComPtr<IWordScores> wordScores() {
        ComPtr<IWordScores> scores;
        EXPECT_EQ(engine_->QueryInterface(vokt::kWordScoresIid, scores.putVoid()), S_OK);
        return scores;
    }
    // The wave name lets a test choose the outcome through FAIL_ON. The score is dropped, as these
    // tests look only at the HRESULT and at the words kept.
    HRESULT assess(const std::u16string& wave = u"one.wav") {
        const UniqueBstr path = makeBstr(wave);
        const UniqueBstr sentence = makeBstr(u"a sentence");
        double score = 0;
        return engine_->Assess(path.get(), sentence.get(), &score);
    }
    // Takes the path on which the engine has no wave name, so that its outcome comes from HRESULT
    // alone.
    HRESULT recordAndAssess() {
        const UniqueBstr sentence = makeBstr(u"a sentence");
        double score = 0;
        return engine_->RecordAndAssess(2, sentence.get(), &score);
    }
    static LONG count(IWordScores& scores) {
        // No test scripts -77 as a count, so a WordCount that succeeds but stores nothing shows up
        // as a wrong number.
        LONG n = -77;
        EXPECT_EQ(scores.WordCount(&n), S_OK);
        return n;
    }
    // The caller gives n, rather than WordCount, because the script can make WordCount say
    // something else. One entry is returned for each index even when an expectation fails, so the
    // result has n entries.
    static std::vector<Word> words(IWordScores& scores, LONG n) {
        std::vector<Word> got;
        for (LONG i = 0; i < n; ++i) {
            Word w{};
            // Declared inside the loop so that each round starts with empty strings; a `heard`
            // left over from the word before would pass for this word's. The text is copied into w
            // because the BSTRs are freed at the end of the round.
            UniqueBstr word, heard;
            EXPECT_EQ(scores.Word(i, word.put(), &w.score, &w.start, &w.end, &w.kind, heard.put()), S_OK) << i;
            EXPECT_TRUE(word) << i;
            w.word = std::u16string(word.view());
            if (heard) w.heard = std::u16string(heard.view());
            got.push_back(std::move(w));
        }
        return got;
    }
    // Reads the file from its start at each call, so it shows what has been logged so far. A file
    // that cannot be opened gives no lines.
    std::vector<std::string> logLines() const {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    const vokt::test::ScratchFolder scratch_;
    // Built from scratch_, which must therefore be declared before it.
    const std::string log_ = scratch_ / "engine.log";
    ComPtr<ISpeechEngine> engine_;
};

// The interface is there exactly when the words are set, an empty value
// too, and error information is vouched for on it as the script says.
TEST_F(ScriptedWordScores, IsOfferedWhenTheWordsAreSet) {
    const struct {
        const char* label;
        std::optional<std::string> words;
        std::optional<std::string> errorInfo;
        HRESULT found;
        HRESULT supported;  // InterfaceSupportsErrorInfo(kWordScoresIid)
    } cases[] = {
        {"unset", std::nullopt, std::nullopt, E_NOINTERFACE, S_FALSE},
        {"empty", "", std::nullopt, S_OK, S_OK},
        {"set", "a,1,0,1,good", std::nullopt, S_OK, S_OK},
        {"set, no error information", "a,1,0,1,good", "no", S_OK, S_FALSE},
    };
    for (const auto& c : cases) {
        // One engine serves all the cases, so this also shows that what it offers follows the
        // script during its life. Both settings are given in each round, so no case inherits from
        // the one before.
        SCOPED_TRACE(c.label);
        script("WORDS", c.words);
        script("ERROR_INFO", c.errorInfo);
        ComPtr<IWordScores> scores;
        EXPECT_EQ(engine_->QueryInterface(vokt::kWordScoresIid, scores.putVoid()), c.found);
        // A refused query must leave the pointer null, not only answer E_NOINTERFACE.
        EXPECT_EQ(static_cast<bool>(scores), c.found == S_OK);
        ComPtr<ISupportErrorInfo> support;
        ASSERT_EQ(engine_->QueryInterface(IID_ISupportErrorInfo, support.putVoid()), S_OK);
        // With WORDS unset this is S_FALSE although error information is on, because an interface
        // that is not offered is not vouched for. The speech engine's interface is always offered,
        // so there ERROR_INFO alone decides.
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(vokt::kWordScoresIid), c.supported);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(vokt::kSpeechEngineIid), c.errorInfo ? S_FALSE : S_OK);
    }
}

// How a value of SCRIPTED_ENGINE_WORDS reads, word by word.
TEST_F(ScriptedWordScores, TheWordsReadAsWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The fields of an entry are word, score, start, end, kind and heard, and entries are parted
    // by semicolons. Heard takes the rest of its entry, so `x,y` stays one string. A number in
    // hexadecimal gives the bits of the double: 0x3FF8000000000000 is 1.5.
    const struct {
        const char* label;
        std::string value;
        std::vector<Word> want;
    } cases[] = {
        {"none", "", {}},
        {"two, one heard instead",
         "Hello,97.5,0.1,0.3,good;world,12,0.35,0.6,mispronounced,word",
         {{u"Hello", 97.5, 0.1, 0.3, 0, std::nullopt}, {u"world", 12, 0.35, 0.6, 1, u"word"}}},
        {"kinds by name and by number",
         "a,0,0,0,missing;b,0,0,0,7;c,0,0,0,-1;d,0,0,0,good",
         {{u"a", 0, 0, 0, 2, std::nullopt},
          {u"b", 0, 0, 0, 7, std::nullopt},
          {u"c", 0, 0, 0, -1, std::nullopt},
          {u"d", 0, 0, 0, 0, std::nullopt}}},
        {"numbers as the score reads them",
         "x,nan,inf,-inf,good;y,0x3FF8000000000000,-2.5,1e300,good",
         {{u"x", nan, inf, -inf, 0, std::nullopt}, {u"y", 1.5, -2.5, 1e300, 0, std::nullopt}}},
        {"an empty heard, and one with commas",
         "a,1,2,3,good,;b,1,2,3,good,x,y",
         {{u"a", 1, 2, 3, 0, u""}, {u"b", 1, 2, 3, 0, u"x,y"}}},
        {"empty entries are no words", ";a,1,2,3,good;;", {{u"a", 1, 2, 3, 0, std::nullopt}}},
        {"fields left out read as empty",
         "lone;two,5",
         {{u"lone", 0, 0, 0, 0, std::nullopt}, {u"two", 5, 0, 0, 0, std::nullopt}}},
        {"an empty word, and one beyond ASCII",
         ",1,2,3,good;caf\xC3\xA9,1,2,3,good,\xE2\x80\x9C",
         {{u"", 1, 2, 3, 0, std::nullopt}, {u"caf\u00E9", 1, 2, 3, 0, u"\u201C"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        script("WORDS", c.value);
        const ComPtr<IWordScores> scores = wordScores();
        ASSERT_TRUE(scores);
        // Only an assessment takes the words over from the script; without it the count would
        // still be that of the case before.
        ASSERT_EQ(assess(), S_OK);
        // Fatal, because the loop below uses the indices of one list on the other.
        ASSERT_EQ(count(*scores.get()), static_cast<LONG>(c.want.size()));
        const std::vector<Word> got = words(*scores.get(), static_cast<LONG>(c.want.size()));
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].word, c.want[i].word);
            EXPECT_TRUE(sameDouble(got[i].score, c.want[i].score)) << got[i].score;
            EXPECT_TRUE(sameDouble(got[i].start, c.want[i].start)) << got[i].start;
            EXPECT_TRUE(sameDouble(got[i].end, c.want[i].end)) << got[i].end;
            EXPECT_EQ(got[i].kind, c.want[i].kind);
            EXPECT_EQ(got[i].heard, c.want[i].heard);
        }
    }
}

// The words are those that the last assessment kept when it ran: one that
// succeeds keeps the script's words of that moment, one that fails (by the
// script's HRESULT, or its wave file's) keeps none, and recognition leaves
// them.
TEST_F(ScriptedWordScores, TheLastAssessmentKeepsTheWords) {
    script("WORDS", "a,1,0,1,good;b,2,1,2,good");
    const ComPtr<IWordScores> scores = wordScores();
    ASSERT_TRUE(scores);
    EXPECT_EQ(count(*scores.get()), 0) << "no assessment yet";

    ASSERT_EQ(assess(), S_OK);
    EXPECT_EQ(count(*scores.get()), 2);
    // The new script holds one word, so a count of 2 and a first word of `a` can only come from
    // the assessment before.
    script("WORDS", "c,3,0,1,good");
    EXPECT_EQ(count(*scores.get()), 2) << "the words of the assessment, not of the script now";
    EXPECT_EQ(words(*scores.get(), 1).at(0).word, u"a");

    UniqueBstr sentence;
    const UniqueBstr wave = makeBstr(u"one.wav");
    const UniqueBstr list = makeBstr(u"list.txt");
    ASSERT_EQ(engine_->Recog(wave.get(), list.get(), sentence.put()), S_OK);
    ASSERT_EQ(engine_->RecordAndRecog(2, list.get(), sentence.put()), S_OK);
    EXPECT_EQ(count(*scores.get()), 2) << "recognition leaves them";

    ASSERT_EQ(recordAndAssess(), S_OK);
    EXPECT_EQ(count(*scores.get()), 1);
    EXPECT_EQ(words(*scores.get(), 1).at(0).word, u"c");

    // WORDS is still set here, so the count of 0 shows that a failing assessment drops the words
    // kept earlier instead of leaving them.
    script("HRESULT", "0x80004005");
    EXPECT_EQ(assess(), static_cast<HRESULT>(0x80004005));
    EXPECT_EQ(count(*scores.get()), 0);
    script("HRESULT", std::nullopt);
    // Keeps a word again, so that the 0 after the next failure is that failure's doing.
    ASSERT_EQ(assess(), S_OK);
    ASSERT_EQ(count(*scores.get()), 1);
    script("HRESULT", "0x80070057");
    EXPECT_EQ(recordAndAssess(), E_INVALIDARG);
    EXPECT_EQ(count(*scores.get()), 0);
    script("HRESULT", "1");
    EXPECT_EQ(recordAndAssess(), S_FALSE) << "a success code succeeds";
    EXPECT_EQ(count(*scores.get()), 1);
    script("HRESULT", std::nullopt);

    script("FAIL_ON", "bad");
    ASSERT_EQ(assess(u"good.wav"), S_OK);
    EXPECT_EQ(count(*scores.get()), 1);
    EXPECT_EQ(assess(u"bad-1.wav"), static_cast<HRESULT>(0x80004005));
    EXPECT_EQ(count(*scores.get()), 0);

    // Without the setting at the assessment, nothing is kept either.
    ASSERT_EQ(assess(u"good.wav"), S_OK);
    script("WORDS", std::nullopt);
    ASSERT_EQ(assess(u"good.wav"), S_OK);
    // Setting WORDS again keeps nothing by itself. The count still comes from the last assessment,
    // which succeeded while no words were set.
    script("WORDS", "");
    EXPECT_EQ(count(*scores.get()), 0);
}

// Word answers the words kept and E_INVALIDARG for any other index, whatever
// WordCount is scripted to say.
TEST_F(ScriptedWordScores, WordCountSaysWhatTheScriptSays) {
    script("WORDS", "a,1,0,1,good;b,2,1,2,good");
    const ComPtr<IWordScores> scores = wordScores();
    ASSERT_TRUE(scores);
    ASSERT_EQ(assess(), S_OK);
    for (const auto& [setting, said] :
         std::vector<std::pair<std::string, LONG>>{{"-5", -5},
                                                   {"0", 0},
                                                   {"2147483647", std::numeric_limits<LONG>::max()},
                                                   {"0x80000000", std::numeric_limits<LONG>::min()},
                                                   {"1000", 1000}}) {
        SCOPED_TRACE(setting);
        // No new assessment is needed, as WordCount reads this setting at each call. It replaces
        // only the number said; the two kept words stay as they are.
        script("WORD_COUNT", setting);
        EXPECT_EQ(count(*scores.get()), said);
    }
    // WORD_COUNT still says 1000, so 999 lies within the count said and is refused because only
    // indices 0 and 1 are kept. The negative ones must be caught before the index is converted to
    // an unsigned size.
    for (const LONG index : {LONG{-1}, LONG{2}, LONG{999}, std::numeric_limits<LONG>::min()}) {
        SCOPED_TRACE(index);
        BSTR word = nullptr;
        double score = -1;
        EXPECT_EQ(scores->Word(index, &word, &score, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
        EXPECT_EQ(word, nullptr);
        EXPECT_EQ(score, -1.0) << "nothing stored";
    }
    EXPECT_EQ(words(*scores.get(), 2).at(1).word, u"b");
}

// A failing WORDS_HRESULT comes from both methods with nothing stored, and
// the scripted description as error information raised through IWordScores;
// a success code is answered with the words.
TEST_F(ScriptedWordScores, TheirHresultIsTheScripts) {
    script("WORDS", "a,1,0,1,good,b");
    const ComPtr<IWordScores> scores = wordScores();
    ASSERT_TRUE(scores);
    ASSERT_EQ(assess(), S_OK);
    // Set after a good assessment, so that a word is there to give and index 0 is valid; the
    // failure can then come only from this setting.
    script("WORDS_HRESULT", "0x8007000E");
    script("DESCRIPTION", "the words ran out of memory");
    LONG n = -77;
    EXPECT_EQ(scores->WordCount(&n), E_OUTOFMEMORY);
    EXPECT_EQ(n, -77);
    BSTR word = nullptr, heard = nullptr;
    double score = -1, start = -1, end = -1;
    LONG kind = -1;
    EXPECT_EQ(scores->Word(0, &word, &score, &start, &end, &kind, &heard), E_OUTOFMEMORY);
    EXPECT_EQ(word, nullptr);
    EXPECT_EQ(heard, nullptr);
    EXPECT_EQ(score, -1.0);
    EXPECT_EQ(kind, -1);
    ComPtr<IErrorInfo> info;
    // GetErrorInfo takes the error object away from the calling thread, so it is asked once, and
    // what it gives was left by the latest call, Word.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    ASSERT_TRUE(info);
    UniqueBstr description;
    info->GetDescription(description.put());
    EXPECT_EQ(description.view(), u"the words ran out of memory");
    GUID guid{};
    info->GetGUID(&guid);
    EXPECT_TRUE(IsEqualGUID(guid, vokt::kWordScoresIid));

    script("WORDS_HRESULT", "1");
    script("DESCRIPTION", std::nullopt);
    // The word kept before the failing calls is still there: those calls withheld it without
    // dropping it. S_FALSE passes through Word too, which replaces the scripted code only when its
    // own answer fails.
    EXPECT_EQ(scores->WordCount(&n), S_FALSE);
    EXPECT_EQ(n, 1);
    UniqueBstr text, instead;
    EXPECT_EQ(scores->Word(0, text.put(), &score, &start, &end, &kind, instead.put()), S_FALSE);
    EXPECT_EQ(text.view(), u"a");
    EXPECT_EQ(instead.view(), u"b");
}

// Each call is logged; a null out parameter stores nothing and is no error
// of the engine's.
TEST_F(ScriptedWordScores, CallsAreLogged) {
    script("WORDS", "a,1,0,1,good,b");
    const ComPtr<IWordScores> scores = wordScores();
    ASSERT_TRUE(scores);
    ASSERT_EQ(assess(), S_OK);
    LONG n = 0;
    EXPECT_EQ(scores->WordCount(&n), S_OK);
    EXPECT_EQ(scores->WordCount(nullptr), S_OK);
    EXPECT_EQ(scores->Word(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    BSTR word = nullptr;
    // The engine logs a call before it checks the index, so this refused one has its line too.
    EXPECT_EQ(scores->Word(-1, &word, nullptr, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
    std::vector<std::string> lines = logLines();
    // Fatal, since stepping back four from the end needs four lines. The lines before them, such
    // as the one for Assess, are not compared.
    ASSERT_GE(lines.size(), 4u);
    lines.erase(lines.begin(), lines.end() - 4);
    EXPECT_EQ(lines, (std::vector<std::string>{"call WordCount count=set", "call WordCount count=nullptr",
                                               "call Word index=0", "call Word index=-1"}));
}

}  // namespace
