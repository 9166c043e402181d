#include <vokt/reference/pocketsphinx/decoder.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vokt/reference/pocketsphinx/pocketsphinx_back_end.h>
#include <vokt/reference/settings.h>

#include "pronunciation_dictionary.h"

// The folder where the speech fixture (e2e/make_speech_fixtures.sh) put its
// espeak-ng recordings.
#ifndef VOKT_TEST_SPEECH
#error "VOKT_TEST_SPEECH names the speech fixture folder"
#endif

namespace vokt::reference::pocketsphinx {
namespace {

const std::string kSpeech = VOKT_TEST_SPEECH;

std::vector<std::vector<Pronunciation>> pronunciationsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    const PronunciationDictionary dictionary = PronunciationDictionary::load(
        debianModelSettings().dictionary, std::set<std::string>(words.begin(), words.end()));
    std::vector<std::vector<Pronunciation>> pronunciations;
    for (const std::string& word : words) {
        const std::vector<Pronunciation>* found = dictionary.find(word);
        if (!found) ADD_FAILURE() << word << " is not in the dictionary";
        pronunciations.push_back(found ? *found : std::vector<Pronunciation>{});
    }
    return pronunciations;
}

void expectSameSegments(const std::optional<Decoding>& got, const std::optional<Decoding>& want) {
    ASSERT_TRUE(want.has_value());
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->segments.size(), want->segments.size());
    for (std::size_t i = 0; i < want->segments.size(); ++i) {
        const Segment& a = got->segments[i];
        const Segment& b = want->segments[i];
        EXPECT_EQ(a.word, b.word) << "segment " << i;
        EXPECT_EQ(a.firstFrame, b.firstFrame) << "segment " << i;
        EXPECT_EQ(a.lastFrame, b.lastFrame) << "segment " << i;
        EXPECT_EQ(a.acoustic, b.acoustic) << "segment " << i;
        EXPECT_EQ(a.wordIndex, b.wordIndex) << "segment " << i;
    }
}

struct Reading {
    const char* wave;
    const char* text;
};

// The phone loop and the alignment read from kept senone scores are the
// ones scored from the features, phone for phone, frame for frame and to
// the last unit of score, the alignment pruned or not. Two
// utterances of other lengths in a row on one decoder: the second must read
// its own scores, not the first's.
TEST(ReferenceDecoder, SearchesOverKeptScoresAreTheSearchesOverTheFeatures) {
    Decoder decoder(debianModelSettings().model, SearchMode::Exhaustive);
    for (const Reading& reading :
         {Reading{"two.wav", "she sells sea shells by the sea shore a stitch in time saves nine"},
          Reading{"fox.wav", "the quick brown fox jumps over the lazy dog"}}) {
        SCOPED_TRACE(reading.wave);
        const Features features = decoder.features(loadWave(kSpeech + "/" + reading.wave));
        const FrameSpan all{0, features.frames()};
        const SenoneScores scores = decoder.scoreFrames(features, all);
        ASSERT_TRUE(scores.kept());
        EXPECT_EQ(scores.span().count, features.frames());
        expectSameSegments(decoder.decodePhones(scores, all), decoder.decodePhones(features));
        const auto pronunciations = pronunciationsOf(reading.text);
        for (bool pruned : {false, true}) {
            SCOPED_TRACE(pruned ? "pruned" : "exhaustive");
            expectSameSegments(decoder.alignPhones(scores, pronunciations, pruned),
                               decoder.alignPhones(features, all, pronunciations, pruned));
        }
    }
}

}  // namespace
}  // namespace vokt::reference::pocketsphinx
