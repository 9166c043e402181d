// The built tester, run as a process, with the reference engine loaded
// through the runtime's registry: every dialogue compared byte for byte, with
// each acoustic back end that the engine's model setting chooses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <vokt/reference/hub/cache_folders.h>
#include <vokt/reference/settings.h>
#include <vokt/test/process.h>
#include <vokt/test/scratch_folder.h>
#include <vokt/test/transcripts.h>

#ifndef VOKT_E2E_TESTER
#error "VOKT_E2E_TESTER, VOKT_E2E_REGISTRY, VOKT_E2E_SPEECH and VOKT_E2E_WORK come from the build"
#endif

namespace vokt::reference::e2e {
namespace {

const std::string kSpeech = VOKT_E2E_SPEECH;
const std::string kList = kSpeech + "/candidates.txt";

std::string speech(const std::string& name) { return kSpeech + "/" + name; }

using test::ProcessResult;
using vokt::e2e::answerIn;
using vokt::e2e::assessOpening;
using vokt::e2e::assessTranscript;
using vokt::e2e::kAnyAnswer;
using vokt::e2e::recogOpening;
using vokt::e2e::recogTranscript;
using vokt::e2e::recordAndAssessOpening;
using vokt::e2e::recordAndAssessTranscript;
using vokt::e2e::recordAndRecogOpening;
using vokt::e2e::recordAndRecogTranscript;
using Environment = std::map<std::string, std::optional<std::string>>;

// The engine's acoustic back ends, each chosen as an operator chooses it:
// the neural model by the default setting, PocketSphinx by its model folder.
struct BackEndCase {
    const char* name;
    std::optional<std::string> model;  // VOKT_REFERENCE_MODEL, or none for the default
    // What a sentence read as written scores at least, and one that was not
    // read at most, on these synthetic readings.
    double rightAtLeast;
    double wrongAtMost;
};

void PrintTo(const BackEndCase& c, std::ostream* os) { *os << c.name; }

// PocketSphinx's levels are the engine's own tests' (server/
// back_end_contract_test.cpp says why the margins are what they are): today
// the tester prints 96.7-99.9 for a sentence read as written and below 0.01
// for one that was not read. The neural model prints 89.7 (shells.wav), 93.3
// (okonkwo.wav) and 96.5 (from the capture device) for the sentence as read,
// and 0.09 for the one not read: its limit leaves it 9.7 points, and a score
// lifted for everyone (20 + 0.8 x score, say) still fails the wrong one's.
const BackEndCase kCtc{"CTC", std::nullopt, 80, 15};
const BackEndCase kPocketSphinx{"PocketSphinx", kPocketSphinxModel, 85, 15};
const std::vector<BackEndCase> kBackEnds = {kCtc, kPocketSphinx};

std::string backEndName(const testing::TestParamInfo<BackEndCase>& info) { return info.param.name; }

// The tester's environment for `backEnd`, with `more` on top.
Environment on(const BackEndCase& backEnd, Environment more = {}) {
    more.emplace(kModelVariable, backEnd.model);
    return more;
}

// Runs the tester with standard input at its end. `environment` is added to
// (and overrides) this process's environment, and a variable that it maps to
// none is removed; the engine has its default model unless `environment`
// names another. `shellFirst`, when given, is run by the shell that then
// becomes the tester (to set a limit, say).
ProcessResult tester(const std::vector<std::string>& args, Environment environment = {},
                     const std::string& shellFirst = {}) {
    test::ProcessSpec spec;
    if (!shellFirst.empty()) spec.argv = {"/bin/sh", "-c", shellFirst + "; exec \"$0\" \"$@\""};
    spec.argv.push_back(VOKT_E2E_TESTER);
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    environment.emplace("COMRT_REGISTRY", VOKT_E2E_REGISTRY);
    environment.emplace(kModelVariable, std::nullopt);
    // The test HOME's .asoundrc makes ALSA's default device read the
    // fixture's raw speech; no one's own ALSA settings come in. The model
    // cache stays the one this process's own environment names, which would
    // otherwise move with HOME.
    environment.emplace("HF_HUB_CACHE", hub::userCacheFolder().string());
    environment.emplace("HOME", kSpeech + "/home");
    spec.environment.insert(environment.begin(), environment.end());
    spec.input = test::Input::Bytes;
    spec.captureDirectory = VOKT_E2E_WORK;
    std::filesystem::create_directories(spec.captureDirectory);
    // A guard against a hang: decoding under a sanitizer is slow.
    spec.timeout = std::chrono::minutes(10);
    return test::runProcess(spec);
}

// The lines of candidates.txt, as the tester lists them.
const std::vector<std::string> kLines = {"The quick brown fox jumps over the lazy dog.",
                                         "She sells sea shells, by the sea shore!",
                                         "",
                                         "A STITCH IN TIME SAVES NINE",
                                         "We will meet again next summer",
                                         "Turn off the lights when you go to bed",
                                         ""};
const std::string kEntries = vokt::e2e::listing(kLines);

// A score as the tester prints it.
bool isScore(const std::optional<std::string>& text) {
    return text && std::regex_match(*text, std::regex("[0-9.e+-]+"));
}

struct RecogCase {
    const char* name;
    const char* wave;
    const char* line;
};

void PrintTo(const RecogCase& c, std::ostream* os) { *os << c.name; }

class ReferenceRecogE2E : public testing::TestWithParam<std::tuple<BackEndCase, RecogCase>> {};

TEST_P(ReferenceRecogE2E, AnswersTheSpokenLineAsItStandsInTheList) {
    const auto& [backEnd, c] = GetParam();
    const std::string wav = speech(c.wave);
    const ProcessResult run = tester({"Recog", wav, kList}, on(backEnd));
    EXPECT_EQ(run.out, recogTranscript(wav, kList, kEntries, c.line));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Reference, ReferenceRecogE2E,
    testing::Combine(testing::ValuesIn(kBackEnds),
                     testing::Values(RecogCase{"Fox", "fox.wav", "The quick brown fox jumps over the lazy dog."},
                                     RecogCase{"Shells", "shells.wav", "She sells sea shells, by the sea shore!"},
                                     RecogCase{"Stitch", "stitch.wav", "A STITCH IN TIME SAVES NINE"},
                                     RecogCase{"StereoFloat44k", "fox-stereo-float.wav",
                                               "The quick brown fox jumps over the lazy dog."})),
    [](const testing::TestParamInfo<ReferenceRecogE2E::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// The score as printed, and the transcript around it checked byte for byte.
double assessedScore(const BackEndCase& backEnd, const std::string& wav, const std::string& sentence) {
    const ProcessResult run = tester({"Assess", wav, sentence}, on(backEnd));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::optional<std::string> score = answerIn(assessTranscript(wav, sentence, kAnyAnswer), run.out);
    if (!isScore(score)) {
        ADD_FAILURE() << run.out;
        return -1;
    }
    return std::stod(*score);
}

class ReferenceAssessE2E : public testing::TestWithParam<BackEndCase> {};

TEST_P(ReferenceAssessE2E, RightSentenceScoresHighAndWrongOneLow) {
    const std::string wav = speech("shells.wav");
    const double right = assessedScore(GetParam(), wav, "She sells sea shells by the sea shore.");
    const double wrong = assessedScore(GetParam(), wav, "We will meet again next summer");
    EXPECT_GE(right, GetParam().rightAtLeast);
    EXPECT_LE(wrong, GetParam().wrongAtMost);
    EXPECT_GT(right, wrong + 30);
}

// A name that PocketSphinx's dictionary lacks is read from its spelling (the
// neural model reads every word from its letters). The other name costs
// PocketSphinx 16.5 points and the neural model 28.7; the limit is half of
// the word's share.
TEST_P(ReferenceAssessE2E, ANameOutsideTheDictionaryIsAssessed) {
    const std::string wav = speech("okonkwo.wav");
    const double right = assessedScore(GetParam(), wav, "Doctor Okonkwo will see you now.");
    const double otherName = assessedScore(GetParam(), wav, "Doctor Johnson will see you now.");
    EXPECT_GE(right, GetParam().rightAtLeast);
    EXPECT_GE(right - otherName, 100.0 / 6 / 2);
}

INSTANTIATE_TEST_SUITE_P(Reference, ReferenceAssessE2E, testing::ValuesIn(kBackEnds), backEndName);

class ReferenceRecordE2E : public testing::TestWithParam<BackEndCase> {};

TEST_P(ReferenceRecordE2E, RecordAndRecogRecordsFromTheDefaultDevice) {
    const ProcessResult run = tester({"RecordAndRecog", "4", kList}, on(GetParam()));
    EXPECT_EQ(run.out, recordAndRecogTranscript(kList, kEntries, "4", "She sells sea shells, by the sea shore!"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_P(ReferenceRecordE2E, RecordAndAssessRecordsFromTheNamedDevice) {
    const std::string sentence = "she sells sea shells by the sea shore";
    const ProcessResult run =
        tester({"RecordAndAssess", "4.5", sentence}, on(GetParam(), {{"VOKT_REFERENCE_CAPTURE_DEVICE", "testmic"}}));
    const std::optional<std::string> score = answerIn(recordAndAssessTranscript(sentence, "4.5", kAnyAnswer), run.out);
    ASSERT_TRUE(isScore(score)) << run.out << run.err;
    EXPECT_GE(std::stod(*score), GetParam().rightAtLeast);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Reference, ReferenceRecordE2E, testing::ValuesIn(kBackEnds), backEndName);

// Each failure: the dialogue stops after its prompt, stderr carries the
// operation, the engine's description and the HRESULT, and the exit status
// is 1. A failure that every back end gives runs the engine's default model;
// one whose words are a back end's own is a row for each back end, named
// after it, with that back end's model in its environment.
struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    Environment environment;
    std::string description;  // a part of the engine's description
    const char* hresult;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReferenceFailureE2E : public testing::TestWithParam<FailureCase> {};

TEST_P(ReferenceFailureE2E, ReportsWhatToDo) {
    const FailureCase& c = GetParam();
    const ProcessResult run = tester(c.args, c.environment);
    EXPECT_EQ(run.status, 1);
    const std::string operation = c.args[0];
    // The opening's last line, the prompt, is the same whatever the arguments.
    const std::string opening = operation == "RecordAndAssess"  ? recordAndAssessOpening("", "")
                                : operation == "RecordAndRecog" ? recordAndRecogOpening("", "", "")
                                : operation == "Assess"         ? assessOpening("", "")
                                                                : recogOpening("", "", "");
    const std::string prompt = opening.substr(opening.rfind('\n', opening.size() - 2) + 1);
    ASSERT_GE(run.out.size(), prompt.size());
    EXPECT_EQ(run.out.substr(run.out.size() - prompt.size()), prompt) << run.out;
    // The failure is stderr's last line (the tester may warn before it, as
    // it does about a list it cannot show).
    ASSERT_FALSE(run.err.empty());
    const std::size_t lineStart = run.err.rfind('\n', run.err.size() - 2);
    const std::string last = run.err.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    const std::string expectedStart = "vokt-tester: " + operation + " failed: ";
    const std::string expectedEnd = " (HRESULT " + std::string(c.hresult) + ")\n";
    EXPECT_EQ(last.rfind(expectedStart, 0), 0u) << run.err;
    ASSERT_GE(last.size(), expectedEnd.size()) << run.err;
    EXPECT_EQ(last.substr(last.size() - expectedEnd.size()), expectedEnd) << run.err;
    EXPECT_NE(last.find(c.description), std::string::npos) << run.err;
}

const std::string kFox = kSpeech + "/fox.wav";
const Environment kOnPocketSphinx = on(kPocketSphinx);

INSTANTIATE_TEST_SUITE_P(
    Reference, ReferenceFailureE2E,
    testing::Values(
        FailureCase{"MissingWave",
                    {"Recog", "/nonexistent/x.wav", kList},
                    {},
                    "the wave file \"/nonexistent/x.wav\" does not exist",
                    "0x80070002"},
        FailureCase{"WaveIsAFolder", {"Assess", kSpeech, "hello"}, {}, "is a folder, not a wave file", "0x80070005"},
        FailureCase{"NotAWave", {"Recog", kList, kList}, {}, "is not a wave file", "0x8007000B"},
        FailureCase{"WaveCutShort",
                    {"Assess", kSpeech + "/fox-cut.wav", "the quick brown fox jumps over the lazy dog"},
                    {},
                    "holds fewer samples than its header says (15989 of 32000)",
                    "0x8007000B"},
        FailureCase{"EmptyAudio", {"Assess", kSpeech + "/empty.wav", "hello"}, {}, "holds no audio", "0x8007000D"},
        FailureCase{"MissingList",
                    {"Recog", kFox, "/nonexistent/list.txt"},
                    {},
                    "the candidate list \"/nonexistent/list.txt\" does not exist",
                    "0x80070002"},
        FailureCase{"BlankList",
                    {"Recog", kFox, kSpeech + "/blank-candidates.txt"},
                    {},
                    "holds no sentence to choose from",
                    "0x80070057"},
        // A word that the model cannot say: not in PocketSphinx's
        // pronunciation dictionary, or of letters that the neural model has
        // none of.
        FailureCase{
            "PocketSphinx_OnlyUnknownWords",
            {"Recog", kFox, kSpeech + "/unknown-candidates.txt"},
            kOnPocketSphinx,
            "the word \"\xD1\x81\xD0\xBE\xD0\xB1\xD0\xB0\xD0\xBA\xD0\xB0\" in line 1 of the candidate list is not in "
            "the pronunciation dictionary",
            "0x80070057"},
        FailureCase{
            "CTC_OnlyUnknownWords",
            {"Recog", kFox, kSpeech + "/unknown-candidates.txt"},
            on(kCtc),
            "the word \"\xD1\x81\xD0\xBE\xD0\xB1\xD0\xB0\xD0\xBA\xD0\xB0\" in line 1 of the candidate list holds a "
            "character that the acoustic model has no letter for; write it in Latin letters, and numbers as "
            "words; no other line is a usable candidate",
            "0x80070057"},
        FailureCase{"EmptySentence", {"Assess", kFox, " ?! "}, {}, "holds no word to assess", "0x80070057"},
        FailureCase{"PocketSphinx_UnknownWord",
                    {"Assess", kFox, "the quick brown fox \xE4\xB8\xAD\xE6\x96\x87"},
                    kOnPocketSphinx,
                    "the word \"\xE4\xB8\xAD\xE6\x96\x87\" is not in the pronunciation dictionary",
                    "0x80070057"},
        FailureCase{"CTC_UnknownWord",
                    {"Assess", kFox, "the quick brown fox \xE4\xB8\xAD\xE6\x96\x87"},
                    on(kCtc),
                    "the word \"\xE4\xB8\xAD\xE6\x96\x87\" holds a character that the acoustic model has no letter "
                    "for; write it in Latin letters, and numbers as words",
                    "0x80070057"},
        FailureCase{"ZeroRecordTime", {"RecordAndAssess", "0", "hello"}, {}, "recording time 0 s", "0x80070057"},
        FailureCase{"RecordTimeTooLong", {"RecordAndRecog", "601", kList}, {}, "recording time 601 s", "0x80070057"},
        FailureCase{
            "InfiniteRecordTime", {"RecordAndAssess", "1e999", "hello"}, {}, "recording time inf s", "0x80070057"},
        FailureCase{"NoCaptureDevice",
                    {"RecordAndAssess", "2", "hello"},
                    {{"VOKT_REFERENCE_CAPTURE_DEVICE", "nosuchmic"}},
                    "there is no capture device \"nosuchmic\"",
                    "0x8007048F"},
        // A model folder that is not there, and a model of the hub that was
        // never fetched: the operator is told how to fetch it.
        FailureCase{"ModelMissing",
                    {"Assess", kFox, "hello"},
                    {{"VOKT_REFERENCE_MODEL", "/nonexistent/model"}},
                    "the acoustic model folder \"/nonexistent/model\" does not exist",
                    "0x80070003"},
        FailureCase{"HubModelNotFetched",
                    {"Assess", kFox, "hello"},
                    {{"VOKT_REFERENCE_MODEL", "vokt-test/no-such-model"}},
                    "the model vokt-test/no-such-model is not in the model cache (searched " +
                        hub::userCacheFolder().string() + ", ",
                    "0x80070003"},
        FailureCase{"HubModelNotFetchedSaysHowToFetchIt",
                    {"Recog", kFox, kList},
                    {{"VOKT_REFERENCE_MODEL", "vokt-test/no-such-model"}},
                    "fetch it with \"vokt-model fetch vokt-test/no-such-model\"",
                    "0x80070003"},
        // A UTF-16 list is listed as its bytes by the tester, and refused by
        // the engine, which would read no word in it.
        FailureCase{"Utf16List",
                    {"Recog", kFox, kSpeech + "/candidates-utf16.txt"},
                    {},
                    "candidates-utf16.txt\" is saved as UTF-16 (little-endian), which the engine does not read; save "
                    "it as UTF-8",
                    "0x8007000B"},
        FailureCase{"Utf16ListBeforeRecording",
                    {"RecordAndRecog", "2", kSpeech + "/candidates-utf16.txt"},
                    {},
                    "is saved as UTF-16 (little-endian)",
                    "0x8007000B"},
        // No speech, from a file or the microphone, is no reading to score
        // and no candidate to choose.
        FailureCase{"RecogOfSilence",
                    {"Recog", speech("silence.wav"), kList},
                    {},
                    "no speech was found in the recording \"" + speech("silence.wav") +
                        "\": its peak level is -90.3 "
                        "dBFS (sample value 1 of 32767)",
                    "0x8007000D"},
        FailureCase{"AssessOfDigitalSilence",
                    {"Assess", speech("digital-silence.wav"), "hello world"},
                    {},
                    "no speech was found in the recording \"" + speech("digital-silence.wav") +
                        "\": its peak level is 0 (digital silence)",
                    "0x8007000D"},
        FailureCase{"AssessOfSilence",
                    {"Assess", speech("silence.wav"), "a stitch in time saves nine"},
                    {},
                    "no speech was found in the recording",
                    "0x8007000D"},
        FailureCase{"AssessOfHiss",
                    {"Assess", speech("hiss.wav"), "hello world"},
                    {},
                    "no speech was found in the recording \"" + speech("hiss.wav") +
                        "\": its peak level is -48.9 "
                        "dBFS (sample value 118 of 32767)",
                    "0x8007000D"},
        FailureCase{"RecogOfHiss",
                    {"Recog", speech("hiss.wav"), kList},
                    {},
                    "no speech was found in the recording",
                    "0x8007000D"},
        FailureCase{"RecordAndAssessMuted",
                    {"RecordAndAssess", "2", "hello world"},
                    {{"VOKT_REFERENCE_CAPTURE_DEVICE", "mutedmic"}},
                    "no speech was found in the recording: its peak level is 0 (digital silence)",
                    "0x8007000D"},
        FailureCase{"RecordAndRecogMuted",
                    {"RecordAndRecog", "2", kList},
                    {{"VOKT_REFERENCE_CAPTURE_DEVICE", "mutedmic"}},
                    "no speech was found in the recording: its peak level is 0 (digital silence)",
                    "0x8007000D"},
        FailureCase{"PocketSphinx_DictionaryMissing",
                    {"Recog", kFox, kList},
                    on(kPocketSphinx, {{"VOKT_REFERENCE_DICT", "/nonexistent/words.dict"}}),
                    "\"/nonexistent/words.dict\" does not exist",
                    "0x80070003"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Speech read 30 dB quieter is still speech, and scored as such: 99.8 by
// PocketSphinx and 93.4 by the neural model today.
class ReferenceQuietE2E : public testing::TestWithParam<BackEndCase> {};

TEST_P(ReferenceQuietE2E, QuietSpeechIsRecognisedAndAssessed) {
    const std::string wav = speech("shells-quiet.wav");
    const ProcessResult run = tester({"Recog", wav, kList}, on(GetParam()));
    EXPECT_EQ(run.out, recogTranscript(wav, kList, kEntries, "She sells sea shells, by the sea shore!"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_GE(assessedScore(GetParam(), wav, "She sells sea shells by the sea shore."), 50);
}

INSTANTIATE_TEST_SUITE_P(Reference, ReferenceQuietE2E, testing::ValuesIn(kBackEnds), backEndName);

// Notepad's UTF-8 starts with a byte-order mark: the tester lists it as it
// stands, and the engine answers the first line without it.
class ReferenceListE2E : public testing::TestWithParam<BackEndCase> {};

TEST_P(ReferenceListE2E, AByteOrderMarkIsNoPartOfTheAnswer) {
    const std::string list = kSpeech + "/candidates-bom.txt";
    std::vector<std::string> lines = kLines;
    lines[0] = "\xEF\xBB\xBF" + lines[0];
    const std::string wav = speech("fox.wav");
    const ProcessResult run = tester({"Recog", wav, list}, on(GetParam()));
    EXPECT_EQ(run.out,
              recogTranscript(wav, list, vokt::e2e::listing(lines), "The quick brown fox jumps over the lazy dog."));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Reference, ReferenceListE2E, testing::ValuesIn(kBackEnds), backEndName);

// Senone scores are kept in a temporary file, written by PocketSphinx as it
// scores the frames; it crashes when such a write fails. Where the folder
// lacks room, or fills up meanwhile, the score must be the one that plenty of
// room gives. The neural back end keeps no file: these run PocketSphinx.
const std::string kLongReading = "She sells sea shells by the sea shore. A stitch in time saves nine.";

ProcessResult keepingScores(Environment environment = {}, const std::string& shellFirst = {}) {
    return tester({"Assess", speech("three.wav"), kLongReading}, on(kPocketSphinx, std::move(environment)), shellFirst);
}

const ProcessResult& roomyRun() {
    static const ProcessResult run = keepingScores();
    return run;
}

void expectTheRoomyScore(const ProcessResult& run) {
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(isScore(answerIn(assessTranscript(speech("three.wav"), kLongReading, kAnyAnswer), roomyRun().out)))
        << roomyRun().out << roomyRun().err;
    EXPECT_EQ(run.out, roomyRun().out);
}

// A file size limit: beyond it a write ends the process (SIGXFSZ), or fails
// when that signal is ignored. 200 blocks (100 KiB in /bin/sh's 512-byte
// blocks, 200 KiB in 1024-byte ones) hold a fifth of a second of scores at
// most.
TEST(ReferenceKeptScoresE2E, AFileSizeLimitBelowTheScoresGivesTheSameScore) {
    for (const char* limit : {"ulimit -f 200", "trap '' XFSZ; ulimit -f 200"}) {
        SCOPED_TRACE(limit);
        expectTheRoomyScore(keepingScores({}, limit));
    }
}

// A small file system of the test's own, mounted in a mount namespace of
// this test process (and so of the tester that it runs); none where the
// process may not mount.
class SmallFolder {
public:
    explicit SmallFolder(const char* size) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        std::filesystem::create_directories(VOKT_E2E_WORK);
        scratch_ = std::make_unique<test::ScratchFolder>(VOKT_E2E_WORK);
        path_ = *scratch_ / "tmp";
        std::filesystem::create_directory(path_);
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) path_.clear();
    }
    ~SmallFolder() {
        if (!path_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallFolder(const SmallFolder&) = delete;
    SmallFolder& operator=(const SmallFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::unique_ptr<test::ScratchFolder> scratch_;
    std::string path_;
};

TEST(ReferenceKeptScoresE2E, AFolderWithoutRoomGivesTheSameScore) {
    const SmallFolder folder("1m");
    if (folder.path().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    expectTheRoomyScore(keepingScores({{"TMPDIR", folder.path()}}));
}

// The folder has room when the utterance starts and none a moment later:
// another program fills it as soon as the engine's folder for the
// utterance's file is gone, which is when the utterance has started.
TEST(ReferenceKeptScoresE2E, AFolderThatFillsUpDuringTheUtteranceGivesTheSameScore) {
    const SmallFolder folder("160m");
    if (folder.path().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Creations too, so that the two removals of the same folder are two
    // events (the same event twice in a row comes as one).
    ASSERT_GE(::inotify_add_watch(watch, folder.path().c_str(), IN_CREATE | IN_DELETE), 0);
    const std::string stop = folder.path() + "/stop";
    bool filled = false;
    std::thread filler([&] {
        int folders = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len ? event->name : "";
                if (name == "stop" && (event->mask & IN_DELETE)) return;
                // The first folder goes once the keeping decoder is made, the
                // second once the utterance has started.
                if ((event->mask & IN_DELETE) && (event->mask & IN_ISDIR) && name.rfind("vokt-reference-", 0) == 0 &&
                    ++folders == 2) {
                    // Block by block until none is left, whatever the engine
                    // takes meanwhile.
                    const int fd = ::open((folder.path() + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                    off_t size = 0;
                    int error = 0;
                    for (const off_t block : {off_t{1} << 20, off_t{4096}}) {
                        while (fd >= 0 && (error = ::posix_fallocate(fd, size, block)) == 0) size += block;
                    }
                    filled = error == ENOSPC;
                    if (fd >= 0) ::close(fd);
                }
            }
        }
    });
    const ProcessResult run = keepingScores({{"TMPDIR", folder.path()}});
    std::filesystem::create_directory(stop);
    std::filesystem::remove(stop);
    filler.join();
    ::close(watch);
    EXPECT_TRUE(filled);
    expectTheRoomyScore(run);
}

// The same speech as a corpus through vokt-eval: two workers, each loading
// the model once, answer every item as the tester does.
class ReferenceEvalE2E : public testing::TestWithParam<BackEndCase> {};

TEST_P(ReferenceEvalE2E, ACorpusRunsThroughTheWorkers) {
    std::filesystem::create_directories(VOKT_E2E_WORK);
    const test::ScratchFolder scratch(VOKT_E2E_WORK);
    const std::string work = scratch.path().string();
    {
        std::ofstream manifest(work + "/manifest.tsv");
        manifest << "operation\taudio\ttext\texpected\tvoice\n"
                 << "Recog\t" << speech("fox.wav") << "\t" << kList
                 << "\tThe quick brown fox jumps over the lazy dog.\tfox\n"
                 << "Recog\t" << speech("shells.wav") << "\t" << kList
                 << "\tShe sells sea shells, by the sea shore!\tshells\n"
                 << "Recog\t" << speech("stitch.wav") << "\t" << kList << "\tA STITCH IN TIME SAVES NINE\tstitch\n"
                 << "Assess\t" << speech("shells.wav") << "\tShe sells sea shells by the sea shore.\texact\tshells\n";
    }
    test::ProcessSpec spec;
    spec.argv = {VOKT_E2E_EVAL,    "--out", work + "/out.jsonl", "-j", "2",
                 "--min-accuracy", "1",     "--max-failed",      "0",  work + "/manifest.tsv"};
    spec.environment["COMRT_REGISTRY"] = VOKT_E2E_REGISTRY;
    spec.environment[kModelVariable] = GetParam().model;
    spec.environment["HF_HUB_CACHE"] = hub::userCacheFolder().string();
    spec.environment["HOME"] = kSpeech + "/home";
    spec.input = test::Input::Closed;
    spec.captureDirectory = work;
    spec.timeout = std::chrono::minutes(10);
    const ProcessResult run = test::runProcess(spec);
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("Recog accuracy: 100.0% (3 of 3 matched)"), std::string::npos) << run.out;
    std::ifstream results(work + "/out.jsonl");
    int lines = 0;
    for (std::string line; std::getline(results, line);) {
        ++lines;
        EXPECT_NE(line.find("\"status\":\"ok\""), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 4);
}

INSTANTIATE_TEST_SUITE_P(Reference, ReferenceEvalE2E, testing::ValuesIn(kBackEnds), backEndName);

}  // namespace
}  // namespace vokt::reference::e2e
