#include <vokt/reference/pocketsphinx/pocketsphinx_back_end.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <vokt/reference/operation_error.h>

// The folder where the speech fixture (e2e/make_speech_fixtures.sh) put its
// espeak-ng recordings.
#ifndef VOKT_TEST_SPEECH
#error "VOKT_TEST_SPEECH names the speech fixture folder"
#endif

// What holds of the PocketSphinx back end only: its options, its settings,
// its frames. What every back end does is server/back_end_contract_test.cpp.
namespace vokt::reference::pocketsphinx {
namespace {

const std::string kSpeech = VOKT_TEST_SPEECH;

Audio speech(const std::string& name) { return loadWave(kSpeech + "/" + name); }

// As in the contract's readings: a sentence read as written scores 90-99
// today, a word read as another 0.0-0.6.
constexpr double kRightAtLeast = 85;
constexpr double kWrongWordAtMost = 10;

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

// A word in another script has no English pronunciation at all.
const std::string kRussianDog = "\xD1\x81\xD0\xBE\xD0\xB1\xD0\xB0\xD0\xBA\xD0\xB0";

TEST(ReferenceAssess, AnUnknownWordIsNamedAsMissingFromTheDictionary) {
    PocketSphinxBackEnd backEnd(debianModelSettings());
    const Audio audio = speech("fox.wav");
    const OperationError unknown =
        errorOf([&] { backEnd.assess(audio, "the quick brown fax " + kRussianDog + " over"); });
    EXPECT_EQ(unknown.kind(), ErrorKind::UnknownWord);
    EXPECT_NE(
        std::string(unknown.what()).find("the word \"" + kRussianDog + "\" is not in the pronunciation dictionary"),
        std::string::npos)
        << unknown.what();
}

// Two readings with a pause between them, assessed against the two
// sentences as one. Aligned with pruning, as long audio is, the score is
// that of the exhaustive alignment, and a word read wrong costs its share.
TEST(ReferenceAssess, LongAudioIsAlignedWithPruningAndScoresTheSame) {
    const std::string text = "she sells sea shells by the sea shore a stitch in time saves nine";
    std::string changed = text;
    changed.replace(changed.find("the sea shore"), 7, "the blue");
    PocketSphinxOptions prune;
    prune.pruneFromFrames = 250;
    PocketSphinxBackEnd whole(debianModelSettings());
    PocketSphinxBackEnd pruned(debianModelSettings(), prune);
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
    PocketSphinxOptions windows;
    windows.pruneFromFrames = 250;
    windows.windowWords = 4;
    windows.loopWindowFrames = 300;
    PocketSphinxBackEnd whole(debianModelSettings());
    PocketSphinxBackEnd windowed(debianModelSettings(), windows);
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

// What crosses the seam is the analysis itself: the score to the last digit,
// each word's accuracy, and its time from its phones' 10 ms frames.
TEST(ReferenceAssess, WordScoresAreTheAnalysisInSeconds) {
    PocketSphinxBackEnd backEnd(debianModelSettings());
    const char* text = "The quick brown fox jumps over the lazy dog.";
    const Audio audio = speech("fox.wav");
    const Assessment analysis = backEnd.analyse(audio, text);
    const SentenceScore score = backEnd.assess(audio, text);
    EXPECT_EQ(score.score, analysis.score);
    ASSERT_EQ(score.words.size(), analysis.wordAccuracy.size());
    for (std::size_t w = 0; w < score.words.size(); ++w) {
        SCOPED_TRACE("word " + std::to_string(w));
        int first = -1, last = -1;
        for (const PhoneResult& phone : analysis.phones) {
            if (phone.word != static_cast<int>(w)) continue;
            if (first < 0) first = phone.firstFrame;
            last = phone.lastFrame;
        }
        ASSERT_GE(first, 0);
        EXPECT_EQ(score.words[w].score, analysis.wordAccuracy[w]);
        EXPECT_DOUBLE_EQ(score.words[w].start, first / 100.0);
        EXPECT_DOUBLE_EQ(score.words[w].end, std::min((last + 1) / 100.0, audio.seconds()));
        EXPECT_EQ(score.words[w].heard, "");
    }
}

TEST(ReferenceModel, DescriptionNamesTheModelAndTheDictionary) {
    EXPECT_EQ(PocketSphinxBackEnd(debianModelSettings()).description(),
              "PocketSphinx en-us at /usr/share/pocketsphinx/model/en-us/en-us, dictionary "
              "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict");
    Settings other = debianModelSettings();
    other.model = "/opt/models/en-in/";
    other.dictionary = "/opt/models/words.dict";
    EXPECT_EQ(PocketSphinxBackEnd(other).description(),
              "PocketSphinx en-in at /opt/models/en-in/, dictionary /opt/models/words.dict");
}

TEST(ReferenceModel, MissingModelOrDictionaryIsNamed) {
    Settings noModel = debianModelSettings();
    noModel.model = "/nonexistent/model";
    PocketSphinxBackEnd withoutModel(noModel);
    const OperationError model = errorOf([&] { withoutModel.assess(speech("fox.wav"), "a stitch"); });
    EXPECT_EQ(model.kind(), ErrorKind::ModelMissing);
    EXPECT_NE(std::string(model.what()).find("\"/nonexistent/model\""), std::string::npos) << model.what();

    Settings noDictionary = debianModelSettings();
    noDictionary.dictionary = "/nonexistent/words.dict";
    PocketSphinxBackEnd withoutDictionary(noDictionary);
    const OperationError dictionary = errorOf([&] { withoutDictionary.assess(speech("fox.wav"), "a stitch"); });
    EXPECT_EQ(dictionary.kind(), ErrorKind::ModelMissing);
    EXPECT_NE(std::string(dictionary.what()).find("\"/nonexistent/words.dict\""), std::string::npos)
        << dictionary.what();
}

}  // namespace
}  // namespace vokt::reference::pocketsphinx
