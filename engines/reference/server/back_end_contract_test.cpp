#include <vokt/reference/back_end.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <vokt/reference/operation_error.h>
#include <vokt/reference/pocketsphinx/pocketsphinx_back_end.h>
#ifdef VOKT_REFERENCE_CTC
#include <vokt/reference/ctc/ctc_back_end.h>
#endif
#include <vokt/reference/settings.h>

// The folder where the speech fixture (e2e/make_speech_fixtures.sh) put its
// espeak-ng recordings.
#ifndef VOKT_TEST_SPEECH
#error "VOKT_TEST_SPEECH names the speech fixture folder"
#endif

// What every back end must do, run against each of them: the same readings,
// the same lists, the same figures.
namespace vokt::reference {
namespace {

struct BackEndMaker {
    const char* name;
    std::function<std::unique_ptr<BackEnd>(Settings)> make;
    // What a two-word sentence read as written keeps at least, where a word
    // that the model fits less well in this voice costs part of its half
    // (a wrong word would cost all of it, leaving 50).
    double twoWordReadingAtLeast;
};

void PrintTo(const BackEndMaker& maker, std::ostream* os) { *os << maker.name; }

// Every back end that the engine can run: one row each.
// Each maker names its own model in the settings it is given, unless a test
// names another.
const std::vector<BackEndMaker> kBackEnds = {
    {"PocketSphinx",
     [](Settings settings) {
         if (settings.model == kDefaultModel) settings.model = kPocketSphinxModel;
         return std::make_unique<pocketsphinx::PocketSphinxBackEnd>(settings);
     },
     85},
#ifdef VOKT_REFERENCE_CTC
    {"CTC",
     [](Settings settings) {
         if (settings.model == kDefaultModel) settings.model = VOKT_TEST_MODEL;
         return std::make_unique<ctc::CtcBackEnd>(settings);
     },
     // espeak-ng's "hello" is heard as "along": 80 today (84 in fp32).
     75},
#endif
};

const std::string kSpeech = VOKT_TEST_SPEECH;

Audio speech(const std::string& name) { return loadWave(kSpeech + "/" + name); }

// The levels the score keeps on these readings, not only their order. The
// fixtures come out the same on every run (sox is told not to dither), so the
// engine gives the same figures every run: today a sentence read as written
// scores 90-99 and one that was not read 5-10. The margins leave room for what
// another build of espeak-ng or of the model moves, a few points, and for a
// better engine, but not for a score lifted or squeezed as a whole: at
// 20 + 0.8 x score a wrong sentence scores 24-28, at 0.8 x score a right one 72-79.
constexpr double kRightAtLeast = 85;  // lowest today 89.9, two readings as one text
constexpr double kWrongAtMost = 15;   // highest today 10.3
// A word read as another word is worth next to nothing of its own; today
// such a word gets 0.0-0.6.
constexpr double kWrongWordAtMost = 10;

std::vector<CandidateLine> listOf(std::initializer_list<std::string> texts) {
    std::vector<CandidateLine> lines;
    for (const std::string& text : texts) lines.push_back({static_cast<int>(lines.size()) + 1, text});
    return lines;
}

template <typename Call>
OperationError errorOf(Call&& call) {
    try {
        call();
    } catch (const OperationError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return OperationError(ErrorKind::DecoderFailed, "");
}

// What every word list holds, whatever the reading: one entry per word of
// the sentence, in order, spelt as the sentence spells it; times within the
// audio and in the words' order; kinds as the scores tell them (back_end.h).
void expectWordList(const SentenceScore& score, const Audio& audio, const std::vector<std::string>& written) {
    ASSERT_EQ(score.words.size(), written.size());
    double reachedEnd = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const WordScore& word = score.words[i];
        SCOPED_TRACE("word " + std::to_string(i) + " \"" + word.word + "\"");
        EXPECT_EQ(word.word, written[i]);
        EXPECT_GE(word.score, 0.0);
        EXPECT_LE(word.score, 100.0);
        EXPECT_GE(word.start, 0.0);
        EXPECT_LE(word.start, word.end);
        EXPECT_LE(word.end, audio.seconds());
        switch (word.kind) {
            case WordKind::Good:
                EXPECT_GE(word.score, kGoodWordScore);
                break;
            case WordKind::Mispronounced:
                EXPECT_LT(word.score, kGoodWordScore);
                break;
            case WordKind::Missing:
                EXPECT_EQ(word.score, 0.0);
                EXPECT_EQ(word.start, 0.0);
                EXPECT_EQ(word.end, 0.0);
                break;
        }
        if (word.kind == WordKind::Missing) continue;
        // A word found in the audio takes some of it, after the words before.
        EXPECT_LT(word.start, word.end);
        EXPECT_GE(word.start, reachedEnd);
        reachedEnd = std::max(reachedEnd, word.end);
    }
}

// The tests that take a back end alone.
class ReferenceBackEnd : public testing::TestWithParam<BackEndMaker> {
protected:
    std::unique_ptr<BackEnd> backEnd = GetParam().make(Settings{});
};
class ReferenceRecognise : public ReferenceBackEnd {};
class ReferenceAssess : public ReferenceBackEnd {};

std::string backEndName(const testing::TestParamInfo<BackEndMaker>& info) { return info.param.name; }

// The tests that take a back end and a case of their own; `name` names the
// case.
template <typename Case>
class BackEndCaseTest : public testing::TestWithParam<std::tuple<BackEndMaker, Case>> {
protected:
    std::unique_ptr<BackEnd> backEnd = std::get<0>(this->GetParam()).make(Settings{});
    const Case& param() const { return std::get<1>(this->GetParam()); }
};

// A test's name holds letters, digits and underscores only.
template <typename Case>
std::string caseName(const testing::TestParamInfo<std::tuple<BackEndMaker, Case>>& info) {
    std::string text = std::string(std::get<0>(info.param).name) + "_" + name(std::get<1>(info.param));
    std::replace_if(
        text.begin(), text.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return text;
}

template <typename Case>
auto withEveryBackEnd(std::initializer_list<Case> cases) {
    return testing::Combine(testing::ValuesIn(kBackEnds), testing::ValuesIn(std::vector<Case>(cases)));
}

// The name of a fixture recording without its extension.
std::string stem(const std::string& wave) { return wave.substr(0, wave.find('.')); }

TEST_P(ReferenceBackEnd, DescribesItsModelWithoutLoadingIt) {
    const auto unloadable = GetParam().make([] {
        Settings settings;
        settings.model = "/nonexistent/model";
        settings.dictionary = "/nonexistent/words.dict";
        return settings;
    }());
    EXPECT_NE(unloadable->description(), "");
    EXPECT_NE(backEnd->description(), "");
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ReferenceBackEnd, testing::ValuesIn(kBackEnds), backEndName);

struct RecogCase {
    const char* wave;
    std::size_t line;
};

void PrintTo(const RecogCase& c, std::ostream* os) { *os << c.wave; }
std::string name(const RecogCase& c) {
    return stem(c.wave) == "fox-stereo-float" ? std::string("stereo") : stem(c.wave);
}

class ReferenceRecogniseTest : public BackEndCaseTest<RecogCase> {};

// The fixture's list, as the tester shows it: punctuation, capitals, a blank
// line, and two sentences that nobody said.
TEST_P(ReferenceRecogniseTest, PicksTheSpokenCandidateOfFive) {
    const auto lines = readCandidateList(kSpeech + "/candidates.txt");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(backEnd->recognise(speech(param().wave), lines), param().line);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ReferenceRecogniseTest,
                         withEveryBackEnd({RecogCase{"fox.wav", 0}, RecogCase{"shells.wav", 1},
                                           RecogCase{"stitch.wav", 3}, RecogCase{"fox-stereo-float.wav", 0}}),
                         caseName<RecogCase>);

struct NearCase {
    const char* wave;
    const char* spoken;
    std::vector<std::string> others;  // each a word or a sentence away from it
};

void PrintTo(const NearCase& c, std::ostream* os) { *os << c.wave; }
std::string name(const NearCase& c) { return stem(c.wave); }

class ReferenceNearCandidatesTest : public BackEndCaseTest<NearCase> {};

// A candidate that leaves a word of the reading out, at either end or inside,
// or says one word as another, must not win: the silence around and between
// words cannot take the place of a word that was said. Nor can a part of a
// reading of several sentences win over the whole.
TEST_P(ReferenceNearCandidatesTest, TheSpokenSentenceWins) {
    std::vector<CandidateLine> lines;
    for (const std::string& other : param().others) lines.push_back({static_cast<int>(lines.size()) + 1, other});
    const std::size_t spoken = lines.size() / 2;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(spoken), {0, param().spoken});
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].number = static_cast<int>(i) + 1;
    EXPECT_EQ(backEnd->recognise(speech(param().wave), lines), spoken);
}

INSTANTIATE_TEST_SUITE_P(
    BackEnds, ReferenceNearCandidatesTest,
    withEveryBackEnd({NearCase{
                          "fox.wav",
                          "the quick brown fox jumps over the lazy dog",
                          {"the quick brown fox jumps over the lazy", "quick brown fox jumps over the lazy dog",
                           "the quick brown fox jumps over the lazy cat", "the quick fox jumps over the lazy dog"}},
                      NearCase{"shells.wav",
                               "she sells sea shells by the sea shore",
                               {"she sells sea shells by the sea", "she sells shells by the sea shore",
                                "she sells sea shells by the blue shore"}},
                      NearCase{"three.wav",
                               "she sells sea shells by the sea shore a stitch in time saves nine "
                               "the quick brown fox jumps over the lazy dog",
                               {"she sells sea shells by the sea shore a stitch in time saves nine",
                                "a stitch in time saves nine the quick brown fox jumps over the lazy dog",
                                "a stitch in time saves nine"}}}),
    caseName<NearCase>);

TEST_P(ReferenceRecognise, SentencesThatDifferInCaseAndPunctuationAnswerTheFirst) {
    const auto lines = listOf(
        {"she sells sea shells by the sea shore", "A stitch, in time, saves nine!", "a stitch in time saves nine"});
    EXPECT_EQ(backEnd->recognise(speech("stitch.wav"), lines), 1u);
}

// A word in another script has no English pronunciation at all.
const std::string kRussianDog = "\xD1\x81\xD0\xBE\xD0\xB1\xD0\xB0\xD0\xBA\xD0\xB0";

TEST_P(ReferenceRecognise, CandidatesWithUnknownWordsAreSkipped) {
    // The first line is what was read, but for its last word; the one word
    // apart from it is the answer, never the line that cannot be said.
    const auto lines = listOf({"the quick brown fox jumps over the lazy " + kRussianDog, "a stitch in time saves nine",
                               "the quick brown fox jumps over the lazy cat"});
    EXPECT_EQ(backEnd->recognise(speech("fox.wav"), lines), 2u);
}

TEST_P(ReferenceRecognise, AudioTooShortForAnyCandidateStillGetsAnAnswer) {
    Audio tiny = speech("stitch.wav");
    tiny.samples.resize(kSampleRate / 5);
    const auto lines = listOf({"the quick brown fox jumps over the lazy dog", "a stitch in time saves nine"});
    EXPECT_EQ(backEnd->recognise(tiny, lines), 1u);
}

TEST_P(ReferenceRecognise, ListsWithoutAUsableSentenceAreRefused) {
    const Audio audio = speech("fox.wav");
    const OperationError none = errorOf([&] { backEnd->recognise(audio, listOf({"", "  ", "...", "--"})); });
    EXPECT_EQ(none.kind(), ErrorKind::NoCandidates);
    EXPECT_NE(std::string(none.what()).find("no sentence to choose from"), std::string::npos) << none.what();

    const OperationError unknown = errorOf([&] {
        backEnd->recognise(audio, listOf({"", "the lazy " + kRussianDog, "\xE4\xB8\xAD\xE6\x96\x87"}));
    });
    EXPECT_EQ(unknown.kind(), ErrorKind::UnknownWord);
    EXPECT_NE(std::string(unknown.what()).find("\"" + kRussianDog + "\" in line 2"), std::string::npos)
        << unknown.what();
}

// The checks that need no audio refuse what the calls refuse.
TEST_P(ReferenceRecognise, ChecksRefuseWhatTheCallsRefuse) {
    EXPECT_EQ(errorOf([&] { backEnd->checkCandidates(listOf({"", "...", "--"})); }).kind(), ErrorKind::NoCandidates);
    EXPECT_EQ(errorOf([&] { backEnd->checkCandidates(listOf({"the lazy " + kRussianDog})); }).kind(),
              ErrorKind::UnknownWord);
    EXPECT_NO_THROW(backEnd->checkCandidates(listOf({"", "the lazy " + kRussianDog, "a stitch in time saves nine"})));
    EXPECT_EQ(errorOf([&] { backEnd->checkSentence(" ... "); }).kind(), ErrorKind::EmptySentence);
    EXPECT_EQ(errorOf([&] { backEnd->checkSentence("the lazy " + kRussianDog); }).kind(), ErrorKind::UnknownWord);
    EXPECT_NO_THROW(backEnd->checkSentence("Doctor Okonkwo will see you now."));
}

TEST_P(ReferenceAssess, RightSentenceHighOneWordChangedBetweenWrongSentenceLow) {
    const Audio audio = speech("fox.wav");
    const double right = backEnd->assess(audio, "The quick brown fox jumps over the lazy dog.").score;
    const double changed = backEnd->assess(audio, "the quick brown fox jumps over the lazy cat").score;
    const double wrong = backEnd->assess(audio, "she sells sea shells by the sea shore").score;
    // A clear reading passes, whatever the voice; the figures across voices
    // are the benchmark's business.
    EXPECT_GE(right, kRightAtLeast);
    EXPECT_LE(wrong, kWrongAtMost);
    // One word of nine costs about its share, 11 points (today 10.4): less
    // than two shares, and the other eight still count.
    const double share = 100.0 / 9;
    EXPECT_LE(changed, right - share / 2);
    EXPECT_GE(changed, right - 2 * share);
    EXPECT_GT(changed, wrong);
}

// A recording with no speech in it scores next to nothing (today 0.07; 2
// leaves room for a stray frame taken as speech). Kept apart from the
// readings, so that this is the one test to change if such a recording is
// ever refused instead of scored.
TEST_P(ReferenceAssess, SilenceScoresNearZero) {
    EXPECT_LE(backEnd->assess(speech("silence.wav"), "a stitch in time saves nine").score, 2);
}

TEST_P(ReferenceAssess, SentencesWithoutWordsOrWithUnknownWordsAreRefused) {
    const Audio audio = speech("fox.wav");
    EXPECT_EQ(errorOf([&] { backEnd->assess(audio, " ... "); }).kind(), ErrorKind::EmptySentence);
    const OperationError unknown =
        errorOf([&] { backEnd->assess(audio, "the quick brown fax " + kRussianDog + " over"); });
    EXPECT_EQ(unknown.kind(), ErrorKind::UnknownWord);
    EXPECT_NE(std::string(unknown.what()).find("the word \"" + kRussianDog + "\""), std::string::npos)
        << unknown.what();
}

// Words the dictionary lacks are read from their spelling, in both calls.
TEST_P(ReferenceRecognise, CandidatesWithNewWordsAreRecognised) {
    const auto lines =
        listOf({"doctor okonkwo will see you now", "doctor johnson will see you now", "a stitch in time saves nine"});
    EXPECT_EQ(backEnd->recognise(speech("okonkwo.wav"), lines), 0u);
}

struct ChangeCase {
    const char* wave;
    const char* exact;
    const char* changed;  // one word different
    std::size_t word;     // the one
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.changed; }
std::string name(const ChangeCase& c) { return stem(c.wave); }

class ReferenceWrongWordTest : public BackEndCaseTest<ChangeCase> {};

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t blank = std::min(text.find(' ', from), text.size());
        words.push_back(text.substr(from, blank - from));
        from = blank + 1;
    }
    return words;
}

// A word of n read as another costs at least half of its share, 100/n; a
// name the dictionary lacks is assessed like any other word.
TEST_P(ReferenceWrongWordTest, CostsItsShare) {
    const Audio audio = speech(param().wave);
    const SentenceScore exact = backEnd->assess(audio, param().exact);
    const SentenceScore changed = backEnd->assess(audio, param().changed);
    const double share = 100.0 / static_cast<double>(exact.words.size());
    EXPECT_GE(exact.score, exact.words.size() == 2 ? std::get<0>(GetParam()).twoWordReadingAtLeast : kRightAtLeast);
    EXPECT_GE(exact.score - changed.score, share / 2) << exact.score << " against " << changed.score;
}

// The word read as another is the one that scores low and is not Good; the
// words read as written around it are found where they were said.
TEST_P(ReferenceWrongWordTest, TheReplacedWordIsTheOneFoundWrong) {
    const Audio audio = speech(param().wave);
    const SentenceScore exact = backEnd->assess(audio, param().exact);
    const SentenceScore changed = backEnd->assess(audio, param().changed);
    {
        SCOPED_TRACE(param().exact);
        expectWordList(exact, audio, wordsOf(param().exact));
    }
    {
        SCOPED_TRACE(param().changed);
        expectWordList(changed, audio, wordsOf(param().changed));
    }
    ASSERT_LT(param().word, changed.words.size());
    const WordScore& replaced = changed.words[param().word];
    EXPECT_LE(replaced.score, kWrongWordAtMost) << replaced.word;
    EXPECT_NE(replaced.kind, WordKind::Good) << replaced.word;
    EXPECT_GE(exact.words[param().word].score, kGoodWordScore) << exact.words[param().word].word;
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ReferenceWrongWordTest,
                         withEveryBackEnd({ChangeCase{"fox.wav", "the quick brown fox jumps over the lazy dog",
                                                      "the quick brown cat jumps over the lazy dog", 3},
                                           ChangeCase{"shells.wav", "she sells sea shells by the sea shore",
                                                      "she sells sea shells by the blue shore", 6},
                                           ChangeCase{"okonkwo.wav", "doctor okonkwo will see you now",
                                                      "doctor johnson will see you now", 1},
                                           ChangeCase{"hello.wav", "hello world", "hello garden", 1}}),
                         caseName<ChangeCase>);

struct WordListCase {
    const char* wave;
    const char* sentence;
    std::vector<std::string> written;  // its words as the sentence spells them
    bool read;                         // the sentence is what the audio holds
};

void PrintTo(const WordListCase& c, std::ostream* os) { *os << c.sentence; }
std::string name(const WordListCase& c) { return stem(c.wave) + (c.read ? "" : "_other"); }

class ReferenceWordListTest : public BackEndCaseTest<WordListCase> {};

// Each word of the sentence comes back once, in order, with the sentence's
// own capitals and apostrophes and without its punctuation, at the time the
// audio holds it, and the same at every call.
TEST_P(ReferenceWordListTest, OneEntryPerWordAsWrittenInTimeOrder) {
    const Audio audio = speech(param().wave);
    const SentenceScore score = backEnd->assess(audio, param().sentence);
    expectWordList(score, audio, param().written);
    if (param().read) {
        // Every word of a reading is found, and Good but for one at most: a
        // word that the model fits badly in this voice may score low even
        // read as written (today "lazy" of the fox, 13).
        std::size_t good = 0;
        for (const WordScore& word : score.words) {
            EXPECT_NE(word.kind, WordKind::Missing) << word.word;
            if (word.kind == WordKind::Good) ++good;
        }
        EXPECT_GE(good + 1, score.words.size());
        // The words span the reading: the first starts in its first half,
        // the last ends in its second.
        EXPECT_LT(score.words.front().start, audio.seconds() / 2);
        EXPECT_GT(score.words.back().end, audio.seconds() / 2);
    }
    // The same audio and sentence score the same at every call.
    const SentenceScore again = backEnd->assess(audio, param().sentence);
    EXPECT_EQ(again.score, score.score);
    ASSERT_EQ(again.words.size(), score.words.size());
    for (std::size_t i = 0; i < score.words.size(); ++i) {
        EXPECT_EQ(again.words[i].score, score.words[i].score) << i;
        EXPECT_EQ(again.words[i].start, score.words[i].start) << i;
        EXPECT_EQ(again.words[i].end, score.words[i].end) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    BackEnds, ReferenceWordListTest,
    withEveryBackEnd(
        {WordListCase{"fox.wav",
                      "The quick brown fox jumps over the lazy dog.",
                      {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"},
                      true},
         WordListCase{"okonkwo.wav",
                      "\"Doctor Okonkwo will see you now!\"",
                      {"Doctor", "Okonkwo", "will", "see", "you", "now"},
                      true},
         WordListCase{"shells.wav",
                      "She sells sea-shells by the sea\xE2\x80\x94shore",
                      {"She", "sells", "sea", "shells", "by", "the", "sea", "shore"},
                      true},
         WordListCase{
             "stitch-padded.wav", "A STITCH in time saves nine", {"A", "STITCH", "in", "time", "saves", "nine"}, true},
         WordListCase{"fox.wav",
                      "She sells sea shells, by the sea shore",
                      {"She", "sells", "sea", "shells", "by", "the", "sea", "shore"},
                      false},
         WordListCase{"fox-half.wav",
                      "The fox\xE2\x80\x99s quick jumps over the lazy dog",
                      {"The", "fox\xE2\x80\x99s", "quick", "jumps", "over", "the", "lazy", "dog"},
                      false}}),
    caseName<WordListCase>);

// Audio that ends before the sentence could be said leaves its words
// unreached: Missing, with no time and no score.
TEST_P(ReferenceAssess, WordsThatTheAudioNeverReachesAreMissing) {
    Audio tiny = speech("fox.wav");
    tiny.samples.resize(kSampleRate / 5);
    const char* fox = "the quick brown fox jumps over the lazy dog";
    const SentenceScore score = backEnd->assess(tiny, fox);
    expectWordList(score, tiny, wordsOf(fox));
    EXPECT_EQ(score.words.back().kind, WordKind::Missing);
    EXPECT_LE(score.score, kWrongAtMost);
}

// Each word of a two-word sentence is half of its score, so a word that the
// model fits less well in this voice must not cost it as if it were wrong.
TEST_P(ReferenceAssess, AShortSentenceReadAsWrittenScoresHigh) {
    EXPECT_GE(backEnd->assess(speech("hello.wav"), "Hello world").score, GetParam().twoWordReadingAtLeast);
}

// Silence around a reading costs nothing; speech that the sentence does not
// account for, or a sentence only half read, costs its share.
TEST_P(ReferenceAssess, SilenceAroundTheReadingIsFreeExtraSpeechAndAHalfReadingAreNot) {
    const char* stitch = "a stitch in time saves nine";
    const char* fox = "the quick brown fox jumps over the lazy dog";
    const double alone = backEnd->assess(speech("stitch.wav"), stitch).score;
    EXPECT_NEAR(backEnd->assess(speech("stitch-padded.wav"), stitch).score, alone, 3.0);
    // Three sentences read for one: about a third of the speech is its own,
    // and the rest is not what was asked for, so a third of the score at
    // most. Today PocketSphinx gives 6.5, the CTC back end 27.3 (its own
    // third); 35 leaves room for the own third to count for a little more,
    // and is below what lifting the score as a whole gives (42 at
    // 20 + 0.8 x 27.3).
    EXPECT_LE(backEnd->assess(speech("three.wav"), stitch).score, 35);
    // Half of the audio: half of the words never said. Today 24.9; at most
    // 35 allows ten points for words half heard, and fails 20 + 0.8 x score
    // (40).
    EXPECT_LE(backEnd->assess(speech("fox-half.wav"), fox).score, 35);
}

// A synthesiser writes exact zeros in the pauses between words, a recording
// never does: the reading scores as it does with the faint noise of any
// recording in those pauses (one step of dither on every sample). Before
// the pauses were dithered this reading scored 10.6, and 85 dithered.
TEST_P(ReferenceAssess, PausesOfDigitalSilenceScoreAsARecordingsPausesDo) {
    const char* text = "turn left at the next traffic light";
    const Audio synthesised = speech("traffic.wav");
    Audio recorded = synthesised;
    std::uint32_t state = 12345;
    for (std::int16_t& sample : recorded.samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(
            std::clamp(sample + static_cast<int>(state >> 31) - static_cast<int>((state >> 30) & 1u), -32768, 32767));
    }
    const double dithered = backEnd->assess(recorded, text).score;
    EXPECT_GE(dithered, 80);
    EXPECT_NEAR(backEnd->assess(synthesised, text).score, dithered, 5.0);
}

// A long reading, its parts one after the other with pauses between them:
// the back ends run long audio in parts (windows of the network, windows
// of words, pruned searches), and the reading must score as its parts do,
// its words in order and each found where it was said.
TEST_P(ReferenceAssess, ALongReadingScoresAsItsPartsDo) {
    const std::vector<std::pair<const char*, const char*>> parts = {
        {"fox.wav", "the quick brown fox jumps over the lazy dog"},
        {"stitch.wav", "a stitch in time saves nine"},
        {"shells.wav", "she sells sea shells by the sea shore"},
        {"traffic.wav", "turn left at the next traffic light"},
    };
    Audio reading;
    std::string text;
    const std::vector<std::int16_t> pause(kSampleRate / 2, 0);
    // Ten rounds of the four readings: about 100 s of audio and 290 words.
    for (int round = 0; round < 10; ++round)
        for (const auto& [wave, words] : parts) {
            const Audio part = speech(wave);
            reading.samples.insert(reading.samples.end(), part.samples.begin(), part.samples.end());
            reading.samples.insert(reading.samples.end(), pause.begin(), pause.end());
            text += (text.empty() ? "" : " ") + std::string(words);
        }
    const SentenceScore score = backEnd->assess(reading, text);
    expectWordList(score, reading, wordsOf(text));
    EXPECT_GE(score.score, kRightAtLeast);
    // The last round's words lie in the last tenth of the audio.
    EXPECT_GT(score.words.back().start, 0.9 * reading.seconds());
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ReferenceRecognise, testing::ValuesIn(kBackEnds), backEndName);
INSTANTIATE_TEST_SUITE_P(BackEnds, ReferenceAssess, testing::ValuesIn(kBackEnds), backEndName);

}  // namespace
}  // namespace vokt::reference
