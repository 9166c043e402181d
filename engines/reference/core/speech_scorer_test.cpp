#include "speech_scorer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_error.h"

// The folder where the speech fixture (e2e/make_speech_fixtures.sh) put its
// espeak-ng recordings.
#ifndef VOKT_TEST_SPEECH
#error "VOKT_TEST_SPEECH names the speech fixture folder"
#endif

namespace vokt::reference {
namespace {

const std::string kSpeech = VOKT_TEST_SPEECH;

Audio speech(const std::string& name) { return loadWave(kSpeech + "/" + name); }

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
                             return name.substr(0, name.find('.')) == "fox-stereo-float" ? std::string("stereo")
                                                                                          : name.substr(0, name.find('.'));
                         });

TEST(ReferenceRecognise, SentencesThatDifferInCaseAndPunctuationAnswerTheFirst) {
    SpeechScorer scorer(Settings{});
    const auto lines = listOf({"she sells sea shells by the sea shore", "A stitch, in time, saves nine!",
                               "a stitch in time saves nine"});
    EXPECT_EQ(scorer.recognise(speech("stitch.wav"), lines), 1u);
}

TEST(ReferenceRecognise, CandidatesWithUnknownWordsAreSkipped) {
    SpeechScorer scorer(Settings{});
    const auto lines = listOf({"the quick brown fox jumps over the lazy dogz", "a stitch in time saves nine",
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

    const EngineError unknown = errorOf([&] { scorer.recognise(audio, listOf({"", "the lazy dogz", "xyzzy"})); });
    EXPECT_EQ(unknown.kind(), ErrorKind::UnknownWord);
    EXPECT_NE(std::string(unknown.what()).find("\"dogz\" in line 2"), std::string::npos) << unknown.what();
}

TEST(ReferenceAssess, RightSentenceHighOneWordChangedBetweenWrongSentenceLow) {
    SpeechScorer scorer(Settings{});
    const Audio audio = speech("fox.wav");
    const double right = scorer.assess(audio, "The quick brown fox jumps over the lazy dog.");
    const double changed = scorer.assess(audio, "the quick brown fox jumps over the lazy cat");
    const double wrong = scorer.assess(audio, "she sells sea shells by the sea shore");
    // A clear reading passes, whatever the voice; the figures across voices
    // are the benchmark's business.
    EXPECT_GE(right, 50);
    EXPECT_LT(changed, right);
    EXPECT_GT(changed, wrong);
    EXPECT_LE(wrong, 30);
}

TEST(ReferenceAssess, SilenceScoresLow) {
    SpeechScorer scorer(Settings{});
    EXPECT_LE(scorer.assess(speech("silence.wav"), "a stitch in time saves nine"), 30);
}

TEST(ReferenceAssess, SentencesWithoutWordsOrWithUnknownWordsAreRefused) {
    SpeechScorer scorer(Settings{});
    const Audio audio = speech("fox.wav");
    EXPECT_EQ(errorOf([&] { scorer.assess(audio, " ... "); }).kind(), ErrorKind::EmptySentence);
    const EngineError unknown = errorOf([&] { scorer.assess(audio, "the quick brown fax jumpz over"); });
    EXPECT_EQ(unknown.kind(), ErrorKind::UnknownWord);
    EXPECT_NE(std::string(unknown.what()).find("the word \"jumpz\" is not in the pronunciation dictionary"),
              std::string::npos)
        << unknown.what();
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
