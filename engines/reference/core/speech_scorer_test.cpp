#include <vokt/reference/speech_scorer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <vokt/reference/engine_error.h>

// The folder where the speech fixture (e2e/make_speech_fixtures.sh) put its
// espeak-ng recordings.
#ifndef VOKT_TEST_SPEECH
#error "VOKT_TEST_SPEECH names the speech fixture folder"
#endif

namespace vokt::reference {
namespace {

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
EngineError errorOf(Call&& call) {
    try {
        call();
    } catch (const EngineError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return EngineError(ErrorKind::DecoderFailed, "");
}

struct RecogCase {
    const char* wave;
    std::size_t line;
};

void PrintTo(const RecogCase& c, std::ostream* os) { *os << c.wave; }

class ReferenceRecogniseTest : public testing::TestWithParam<RecogCase> {};

// The fixture's list, as the tester shows it: punctuation, capitals, a blank
// line, and two sentences that nobody said.
TEST_P(ReferenceRecogniseTest, PicksTheSpokenCandidateOfFive) {
    SpeechScorer scorer(Settings{});
    const auto lines = readCandidateList(kSpeech + "/candidates.txt");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(scorer.recognise(speech(GetParam().wave), lines), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(ReferenceSpeechScorer, ReferenceRecogniseTest,
                         testing::Values(RecogCase{"fox.wav", 0}, RecogCase{"shells.wav", 1},
                                         RecogCase{"stitch.wav", 3}, RecogCase{"fox-stereo-float.wav", 0}),
                         [](const testing::TestParamInfo<RecogCase>& info) {
                             std::string name = info.param.wave;
                             return name.substr(0, name.find('.')) == "fox-stereo-float"
                                        ? std::string("stereo")
                                        : name.substr(0, name.find('.'));
                         });

struct NearCase {
    const char* wave;
    const char* spoken;
    std::vector<std::string> others;  // each a word or a sentence away from it
};

void PrintTo(const NearCase& c, std::ostream* os) { *os << c.wave; }

class ReferenceNearCandidatesTest : public testing::TestWithParam<NearCase> {};

// A candidate that leaves a word of the reading out, at either end or inside,
// or says one word as another, must not win: the silence around and between
// words cannot take the place of a word that was said. Nor can a part of a
// reading of several sentences win over the whole.
TEST_P(ReferenceNearCandidatesTest, TheSpokenSentenceWins) {
    SpeechScorer scorer(Settings{});
    std::vector<CandidateLine> lines;
    for (const std::string& other : GetParam().others) lines.push_back({static_cast<int>(lines.size()) + 1, other});
    const std::size_t spoken = lines.size() / 2;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(spoken), {0, GetParam().spoken});
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].number = static_cast<int>(i) + 1;
    EXPECT_EQ(scorer.recognise(speech(GetParam().wave), lines), spoken);
}

INSTANTIATE_TEST_SUITE_P(
    ReferenceSpeechScorer, ReferenceNearCandidatesTest,
    testing::Values(NearCase{"fox.wav",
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
                              "a stitch in time saves nine"}}),
    [](const testing::TestParamInfo<NearCase>& info) {
        const std::string name = info.param.wave;
        return name.substr(0, name.find('.'));
    });

TEST(ReferenceRecognise, SentencesThatDifferInCaseAndPunctuationAnswerTheFirst) {
    SpeechScorer scorer(Settings{});
    const auto lines = listOf(
        {"she sells sea shells by the sea shore", "A stitch, in time, saves nine!", "a stitch in time saves nine"});
    EXPECT_EQ(scorer.recognise(speech("stitch.wav"), lines), 1u);
}

// A word in another script has no English pronunciation at all.
const std::string kRussianDog = "\xD1\x81\xD0\xBE\xD0\xB1\xD0\xB0\xD0\xBA\xD0\xB0";

TEST(ReferenceRecognise, CandidatesWithUnknownWordsAreSkipped) {
    SpeechScorer scorer(Settings{});
    const auto lines = listOf({"the quick brown fox jumps over the lazy " + kRussianDog, "a stitch in time saves nine",
                               "she sells sea shells by the sea shore"});
    EXPECT_EQ(scorer.recognise(speech("fox.wav"), lines), 2u);
}

TEST(ReferenceRecognise, AudioTooShortForAnyCandidateStillGetsAnAnswer) {
    SpeechScorer scorer(Settings{});
    Audio tiny = speech("stitch.wav");
    tiny.samples.resize(kSampleRate / 5);
    const auto lines = listOf({"the quick brown fox jumps over the lazy dog", "a stitch in time saves nine"});
    EXPECT_EQ(scorer.recognise(tiny, lines), 1u);
}

TEST(ReferenceRecognise, ListsWithoutAUsableSentenceAreRefused) {
    SpeechScorer scorer(Settings{});
    const Audio audio = speech("fox.wav");
    const EngineError none = errorOf([&] { scorer.recognise(audio, listOf({"", "  ", "...", "--"})); });
    EXPECT_EQ(none.kind(), ErrorKind::NoCandidates);
    EXPECT_NE(std::string(none.what()).find("no sentence to choose from"), std::string::npos) << none.what();

    const EngineError unknown = errorOf([&] {
        scorer.recognise(audio, listOf({"", "the lazy " + kRussianDog, "\xE4\xB8\xAD\xE6\x96\x87"}));
    });
    EXPECT_EQ(unknown.kind(), ErrorKind::UnknownWord);
    EXPECT_NE(std::string(unknown.what()).find("\"" + kRussianDog + "\" in line 2"), std::string::npos)
        << unknown.what();
}

TEST(ReferenceAssess, RightSentenceHighOneWordChangedBetweenWrongSentenceLow) {
    SpeechScorer scorer(Settings{});
    const Audio audio = speech("fox.wav");
    const double right = scorer.assess(audio, "The quick brown fox jumps over the lazy dog.");
    const double changed = scorer.assess(audio, "the quick brown fox jumps over the lazy cat");
    const double wrong = scorer.assess(audio, "she sells sea shells by the sea shore");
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
TEST(ReferenceAssess, SilenceScoresNearZero) {
    SpeechScorer scorer(Settings{});
    EXPECT_LE(scorer.assess(speech("silence.wav"), "a stitch in time saves nine"), 2);
}

TEST(ReferenceAssess, SentencesWithoutWordsOrWithUnknownWordsAreRefused) {
    SpeechScorer scorer(Settings{});
    const Audio audio = speech("fox.wav");
    EXPECT_EQ(errorOf([&] { scorer.assess(audio, " ... "); }).kind(), ErrorKind::EmptySentence);
    const EngineError unknown = errorOf([&] { scorer.assess(audio, "the quick brown fax " + kRussianDog + " over"); });
    EXPECT_EQ(unknown.kind(), ErrorKind::UnknownWord);
    EXPECT_NE(
        std::string(unknown.what()).find("the word \"" + kRussianDog + "\" is not in the pronunciation dictionary"),
        std::string::npos)
        << unknown.what();
}

// Words the dictionary lacks are read from their spelling, in both calls.
TEST(ReferenceRecognise, CandidatesWithNewWordsAreRecognised) {
    SpeechScorer scorer(Settings{});
    const auto lines =
        listOf({"doctor okonkwo will see you now", "doctor johnson will see you now", "a stitch in time saves nine"});
    EXPECT_EQ(scorer.recognise(speech("okonkwo.wav"), lines), 0u);
}

struct ChangeCase {
    const char* wave;
    const char* exact;
    const char* changed;  // one word different
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.changed; }

class ReferenceWrongWordTest : public testing::TestWithParam<ChangeCase> {};

// A word of n read as another costs at least half of its share, 100/n; a
// name the dictionary lacks is assessed like any other word.
TEST_P(ReferenceWrongWordTest, CostsItsShare) {
    SpeechScorer scorer(Settings{});
    const Audio audio = speech(GetParam().wave);
    const Assessment exact = scorer.analyse(audio, GetParam().exact);
    const Assessment changed = scorer.analyse(audio, GetParam().changed);
    const double share = 100.0 / static_cast<double>(exact.wordAccuracy.size());
    EXPECT_GE(exact.score, kRightAtLeast);
    EXPECT_GE(exact.score - changed.score, share / 2) << exact.score << " against " << changed.score;
}

INSTANTIATE_TEST_SUITE_P(ReferenceSpeechScorer, ReferenceWrongWordTest,
                         testing::Values(ChangeCase{"fox.wav", "the quick brown fox jumps over the lazy dog",
                                                    "the quick brown cat jumps over the lazy dog"},
                                         ChangeCase{"shells.wav", "she sells sea shells by the sea shore",
                                                    "she sells sea shells by the blue shore"},
                                         ChangeCase{"okonkwo.wav", "doctor okonkwo will see you now",
                                                    "doctor johnson will see you now"},
                                         ChangeCase{"hello.wav", "hello world", "hello garden"}));

// Each word of a two-word sentence is half of its score, so a word that the
// model fits less well in this voice must not cost it as if it were wrong.
TEST(ReferenceAssess, AShortSentenceReadAsWrittenScoresHigh) {
    SpeechScorer scorer(Settings{});
    EXPECT_GE(scorer.assess(speech("hello.wav"), "Hello world"), 85);
}

// Silence around a reading costs nothing; speech that the sentence does not
// account for, or a sentence only half read, costs its share.
TEST(ReferenceAssess, SilenceAroundTheReadingIsFreeExtraSpeechAndAHalfReadingAreNot) {
    SpeechScorer scorer(Settings{});
    const char* stitch = "a stitch in time saves nine";
    const char* fox = "the quick brown fox jumps over the lazy dog";
    const double alone = scorer.assess(speech("stitch.wav"), stitch);
    EXPECT_NEAR(scorer.assess(speech("stitch-padded.wav"), stitch), alone, 3.0);
    // Three sentences read for one: about a third of the speech is its own,
    // and the rest is not what was asked for. Today 6.5; 20 leaves room for
    // the own third to count for a little more, and is below what lifting
    // the score as a whole gives (25 at 20 + 0.8 x score).
    EXPECT_LE(scorer.assess(speech("three.wav"), stitch), 20);
    // Half of the audio: half of the words never said. Today 24.9; at most
    // 35 allows ten points for words half heard, and fails 20 + 0.8 x score
    // (40).
    EXPECT_LE(scorer.assess(speech("fox-half.wav"), fox), 35);
}

// A synthesiser writes exact zeros in the pauses between words, a recording
// never does: the reading scores as it does with the faint noise of any
// recording in those pauses (one step of dither on every sample). Before
// the pauses were dithered this reading scored 10.6, and 85 dithered.
TEST(ReferenceAssess, PausesOfDigitalSilenceScoreAsARecordingsPausesDo) {
    SpeechScorer scorer(Settings{});
    const char* text = "turn left at the next traffic light";
    const Audio synthesised = speech("traffic.wav");
    Audio recorded = synthesised;
    std::uint32_t state = 12345;
    for (std::int16_t& sample : recorded.samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(
            std::clamp(sample + static_cast<int>(state >> 31) - static_cast<int>((state >> 30) & 1u), -32768, 32767));
    }
    const double dithered = scorer.assess(recorded, text);
    EXPECT_GE(dithered, 80);
    EXPECT_NEAR(scorer.assess(synthesised, text), dithered, 5.0);
}

// Two readings with a pause between them, assessed against the two
// sentences as one. Aligned with pruning, as long audio is, the score is
// that of the exhaustive alignment, and a word read wrong costs its share.
TEST(ReferenceAssess, LongAudioIsAlignedWithPruningAndScoresTheSame) {
    const std::string text = "she sells sea shells by the sea shore a stitch in time saves nine";
    std::string changed = text;
    changed.replace(changed.find("the sea shore"), 7, "the blue");
    ScorerOptions prune;
    prune.pruneFromFrames = 250;
    SpeechScorer whole(Settings{});
    SpeechScorer pruned(Settings{}, prune);
    const Audio audio = speech("two.wav");
    const Assessment once = whole.analyse(audio, text);
    const Assessment cut = pruned.analyse(audio, text);
    EXPECT_NEAR(cut.score, once.score, 1.0);
    EXPECT_GE(cut.score, kRightAtLeast);
    const Assessment wrong = pruned.analyse(audio, changed);
    EXPECT_LE(wrong.wordAccuracy[6], kWrongWordAtMost);
    EXPECT_GE(cut.score - wrong.score, 50.0 / static_cast<double>(cut.wordAccuracy.size()));
}

// Three readings against their three sentences as one text, aligned in
// windows of a few words and looped in windows of 3 s as long audio is:
// every word scores as when both searches take all the audio at once, and a
// word read wrong is found in its own place, whichever window it falls in.
TEST(ReferenceAssess, LongTextAlignedInWindowsScoresWordForWordAsAWhole) {
    const std::string text = "she sells sea shells by the sea shore a stitch in time saves nine "
                             "the quick brown fox jumps over the lazy dog";
    ScorerOptions windows;
    windows.pruneFromFrames = 250;
    windows.windowWords = 4;
    windows.loopWindowFrames = 300;
    SpeechScorer whole(Settings{});
    SpeechScorer windowed(Settings{}, windows);
    const Audio audio = speech("three.wav");
    const Assessment once = whole.analyse(audio, text);
    const Assessment parts = windowed.analyse(audio, text);
    EXPECT_GE(parts.score, kRightAtLeast);
    ASSERT_EQ(parts.wordAccuracy.size(), once.wordAccuracy.size());
    EXPECT_NEAR(parts.score, once.score, 1.0);
    for (std::size_t i = 0; i < once.wordAccuracy.size(); ++i)
        EXPECT_NEAR(parts.wordAccuracy[i], once.wordAccuracy[i], 5.0) << "word " << i;
    for (const std::size_t wrong : {std::size_t{6}, std::size_t{17}}) {
        std::istringstream in(text);
        std::string changed;
        std::size_t k = 0;
        for (std::string word; in >> word; ++k) changed += (k ? " " : "") + (k == wrong ? std::string("garden") : word);
        const Assessment miss = windowed.analyse(audio, changed);
        EXPECT_LE(miss.wordAccuracy[wrong], kWrongWordAtMost) << changed;
        EXPECT_GE(parts.score - miss.score, 50.0 / static_cast<double>(parts.wordAccuracy.size())) << changed;
    }
}

TEST(ReferenceModel, MissingModelOrDictionaryIsNamed) {
    Settings noModel;
    noModel.model = "/nonexistent/model";
    SpeechScorer withoutModel(noModel);
    const EngineError model = errorOf([&] { withoutModel.assess(speech("fox.wav"), "a stitch"); });
    EXPECT_EQ(model.kind(), ErrorKind::ModelMissing);
    EXPECT_NE(std::string(model.what()).find("\"/nonexistent/model\""), std::string::npos) << model.what();

    Settings noDictionary;
    noDictionary.dictionary = "/nonexistent/words.dict";
    SpeechScorer withoutDictionary(noDictionary);
    const EngineError dictionary = errorOf([&] { withoutDictionary.assess(speech("fox.wav"), "a stitch"); });
    EXPECT_EQ(dictionary.kind(), ErrorKind::ModelMissing);
    EXPECT_NE(std::string(dictionary.what()).find("\"/nonexistent/words.dict\""), std::string::npos)
        << dictionary.what();
}

}  // namespace
}  // namespace vokt::reference
