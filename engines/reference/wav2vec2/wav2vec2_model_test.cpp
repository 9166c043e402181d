// The real model (facebook/wav2vec2-base-960h from the hub's cache, or the
// folder VOKT_WAV2VEC2_TEST_MODEL names) against transformers' Wav2Vec2ForCTC, whose
// log-probabilities bench/wav2vec2_reference.py stored in testdata/: fp32
// within 1e-3 and the same best label on 99.5 % of frames; int8's deviation
// reported; 70 s of audio in windows against one pass; the real files
// spoiled, each refused with a clear error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <vokt/reference/hub/model_locator.h>
#include <vokt/reference/operation_error.h>
#include <vokt/reference/wav2vec2/wav2vec2_model.h>
#include <vokt/test/scratch_folder.h>

namespace {

namespace fs = std::filesystem;
using vokt::reference::Emissions;
using vokt::reference::ErrorKind;
using vokt::reference::OperationError;
using vokt::reference::wav2vec2::LoadOptions;
using vokt::reference::wav2vec2::Model;
using vokt::reference::wav2vec2::Precision;
using vokt::reference::wav2vec2::Windowing;

// The folder VOKT_WAV2VEC2_TEST_MODEL names, else the hub model that the
// tests fetch, found in the hub's cache as the engine finds it.
std::string modelFolder() {
    // An empty variable counts as unset, so the lookup then goes to the hub's cache.
    const char* folder = std::getenv("VOKT_WAV2VEC2_TEST_MODEL");
    if (folder != nullptr && *folder != '\0') return folder;
    return vokt::reference::hub::locate(VOKT_TEST_MODEL).folder.string();
}

std::string repositoryPath(const std::string& relative) {
    // The manifest names files from the repository's root; the clips' folder
    // is known to the build.
    const std::string prefix = "engines/reference/e2e/speechocean762/";
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test. A path under the prefix keeps its remainder below the clips' folder; any other path is
    // reduced to its file name in testdata.
    if (relative.rfind(prefix, 0) == 0)
        return std::string(VOKT_SPEECHOCEAN_CLIPS) + "/" + relative.substr(prefix.size());
    return std::string(VOKT_WAV2VEC2_TESTDATA) + "/" + fs::path(relative).filename().string();
}

// The 16-bit samples of a PCM wave file as they lie in it (the fixture was
// made from exactly these; loadWave rescales by 32767/32768).
std::vector<std::int16_t> readWave16(const std::string& path) {
    // A file that cannot be opened yields no bytes and so fails the header check below. Failures
    // here are recorded without stopping the test, and the caller goes on with whatever samples
    // are returned, possibly none.
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Little-endian, whatever the host. The casts to unsigned char keep a byte of 0x80 or more
    // from being sign-extended into the upper bits. Bytes 0x80 0x3E give 0x3E80 = 16000.
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                 << 8);
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        ADD_FAILURE() << path << " is not a wave file";
        return {};
    }
    // The chunks begin after "RIFF", a 4-byte size and "WAVE". Each has a 4-byte name and a 4-byte
    // size before its content, so a header needs 8 bytes to be left.
    std::size_t at = 12;
    bool pcm16 = false;
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.data() + at, 4);
        const std::size_t size = u32(at + 4);
        if (id == "fmt ") {
            // In order: format tag 1 (PCM), one channel, 16000 samples a second, 16 bits a sample.
            // The offsets count from the chunk's header, whose 8 bytes come before the tag.
            pcm16 = u16(at + 8) == 1 && u16(at + 10) == 1 && u32(at + 12) == 16000 && u16(at + 22) == 16;
        } else if (id == "data") {
            // pcm16 starts out false, so a data chunk that comes before any fmt chunk is reported
            // as well.
            if (!pcm16) ADD_FAILURE() << path << " is not 16 kHz mono 16-bit PCM";
            // The size in the header is capped at the bytes really present, so a file cut short
            // gives fewer samples instead of a read past the end. Halving drops an odd last byte.
            const std::size_t count = std::min(size, bytes.size() - at - 8) / 2;
            std::vector<std::int16_t> samples(count);
            for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(u16(at + 8 + 2 * i));
            return samples;
        }
        // Chunks are padded to an even length and the pad byte is not in the size: a chunk of 5
        // bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << path << " has no data chunk";
    return {};
}

// Reinterprets the file's bytes as values of T in the host's byte order, so T must be trivially
// copyable. Bytes that do not fill a last value are dropped: 10 bytes give two floats. A missing
// file gives an empty vector, which callers catch by comparing sizes before they index.
template <typename T>
std::vector<T> readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// When reference.json is missing or malformed, parse throws, and googletest reports the exception
// as a failure of the running test.
nlohmann::json manifest() {
    std::ifstream in(std::string(VOKT_WAV2VEC2_TESTDATA) + "/reference.json");
    return nlohmann::json::parse(in);
}

// Of equal maxima the first wins, so a tie goes to the lowest label.
int argmax(const float* row, int labels) { return static_cast<int>(std::max_element(row, row + labels) - row); }

// Running totals over frames: values counts single labels and frames counts rows, so mean() is per
// label and agreement() per frame. With nothing added both are 0, which makes a lower bound on
// agreement fail when no frame was compared, while upper bounds on the differences would pass.
struct Deviation {
    double maxAbs = 0;
    double sumAbs = 0;
    long long values = 0;
    long long frames = 0;
    long long sameBest = 0;
    double mean() const { return values ? sumAbs / static_cast<double>(values) : 0; }
    double agreement() const { return frames ? static_cast<double>(sameBest) / static_cast<double>(frames) : 0; }
    // Takes one frame. Both rows must hold the given number of labels. The difference is formed in
    // double so that the subtraction adds no float rounding of its own.
    void add(const float* got, const float* want, int labels) {
        for (int k = 0; k < labels; ++k) {
            const double d = std::fabs(static_cast<double>(got[k]) - want[k]);
            maxAbs = std::max(maxAbs, d);
            sumAbs += d;
        }
        values += labels;
        frames += 1;
        sameBest += argmax(got, labels) == argmax(want, labels);
    }
};

std::ostream& operator<<(std::ostream& out, const Deviation& d) {
    return out << "max |diff| " << d.maxAbs << ", mean " << d.mean() << ", best label the same on " << d.sameBest
               << " of " << d.frames << " frames (" << 100.0 * d.agreement() << " %)";
}

// Every clip of the fixture against the model, in one precision.
Deviation againstTransformers(const Model& model, bool perClipLimit) {
    // The checks in this function are EXPECT because googletest's ASSERT macros work only in
    // functions returning void. A clip that fails them does not end the run, and the others are
    // still compared.
    const nlohmann::json reference = manifest();
    Deviation all;
    for (const auto& clip : reference.at("clips")) {
        const std::vector<std::int16_t> samples = readWave16(repositoryPath(clip.at("wave")));
        EXPECT_EQ(samples.size(), clip.at("samples").get<std::size_t>());
        const std::vector<float> want =
            readRaw<float>(std::string(VOKT_WAV2VEC2_TESTDATA) + "/" + clip.at("logprobs").get<std::string>());
        const Emissions got = model.logProbabilities(samples);
        const int frames = clip.at("frames").get<int>();
        EXPECT_EQ(got.frames, frames) << clip.at("name");
        EXPECT_EQ(got.labels, 32);
        EXPECT_DOUBLE_EQ(got.frameSeconds, 0.02);
        // The rows are read by index below, so a clip with the wrong number of frames or stored
        // values is left out of the totals; a wrong frame count has already been recorded as a
        // failure.
        if (got.frames != frames || want.size() != static_cast<std::size_t>(frames) * 32) continue;
        Deviation one;
        for (int t = 0; t < frames; ++t) {
            one.add(got.row(t), want.data() + static_cast<std::size_t>(t) * 32, 32);
            all.add(got.row(t), want.data() + static_cast<std::size_t>(t) * 32, 32);
        }
        std::cout << "  " << clip.at("name").get<std::string>() << ": " << one << "\n";
        // Only fp32 is held to this limit; int8 passes false and is judged by its totals.
        if (perClipLimit) {
            EXPECT_LE(one.maxAbs, 1e-3) << clip.at("name");
        }
    }
    return all;
}

// Joins the manifest's clips in their listed order, starting over as often as needed, and cuts the
// result to the exact sample count. For a total of 100, clips of 40 and 30 grow to 40, 70 and 110,
// then are cut to 100. Order and length matter because the stored frame count and best labels
// belong to this very audio.
std::vector<std::int16_t> longClip() {
    const nlohmann::json recipe = manifest().at("long");
    std::vector<std::vector<std::int16_t>> clips;
    for (const auto& name : recipe.at("clips")) {
        clips.push_back(readWave16(std::string(VOKT_SPEECHOCEAN_CLIPS) + "/" + name.get<std::string>() + ".WAV"));
    }
    const auto total = recipe.at("samples").get<std::size_t>();
    std::vector<std::int16_t> samples;
    while (samples.size() < total) {
        for (const auto& clip : clips) {
            samples.insert(samples.end(), clip.begin(), clip.end());
            if (samples.size() >= total) break;
        }
    }
    samples.resize(total);
    return samples;
}

class Wav2Vec2Model : public ::testing::Test {};

TEST_F(Wav2Vec2Model, Fp32MatchesTransformers) {
    const auto model = Model::load(modelFolder(), LoadOptions{Precision::Fp32, 1});
    std::cout << model->description() << "\n";
    const Deviation all = againstTransformers(*model, true);
    std::cout << "fp32 against transformers: " << all << "\n";
    EXPECT_LE(all.maxAbs, 1e-3);
    // Also guards against an empty comparison: with every clip left out, the largest difference
    // would be 0 and pass, but the agreement would be 0 too and fail here.
    EXPECT_GE(all.agreement(), 0.995);
}

TEST_F(Wav2Vec2Model, Int8DeviationFromTransformers) {
    const auto model = Model::load(modelFolder(), LoadOptions{Precision::Int8, 1});
    std::cout << model->description() << "\n";
    const Deviation all = againstTransformers(*model, false);
    // Reported, not held to fp32's bounds: the scoring-level checks of int8
    // come with the scorer. This only catches a broken int8 path.
    std::cout << "int8 against transformers (fp32): " << all << "\n";
    // Recorded properties go into googletest's XML or JSON report, so the numbers can be followed
    // without reading the console output.
    RecordProperty("int8_max_abs", std::to_string(all.maxAbs));
    RecordProperty("int8_mean_abs", std::to_string(all.mean()));
    RecordProperty("int8_argmax_agreement", std::to_string(all.agreement()));
    EXPECT_GE(all.agreement(), 0.9);
}

TEST_F(Wav2Vec2Model, EmitsDistributionsOverItsLabels) {
    const auto model = Model::load(modelFolder());
    // Stops the test on a mismatch, since labels 0 and 4 are indexed below.
    ASSERT_EQ(model->labels().size(), 32u);
    EXPECT_EQ(model->blank(), 0);
    EXPECT_EQ(model->labels()[0], "<pad>");
    EXPECT_EQ(model->wordDelimiter(), 4);
    EXPECT_EQ(model->labels()[4], "|");
    // With a frame every 320 samples, each seeing 400, one second gives (16000 - 400) / 320 + 1 =
    // 49 frames, the division rounding down.
    EXPECT_EQ(model->config().framesFor(16000), 49);
    const std::vector<std::int16_t> samples = readWave16(std::string(VOKT_SPEECHOCEAN_CLIPS) + "/004820119.WAV");
    const Emissions emissions = model->logProbabilities(samples);
    ASSERT_EQ(emissions.frames, model->config().framesFor(static_cast<long long>(samples.size())));
    for (int t = 0; t < emissions.frames; ++t) {
        double sum = 0;
        // The values are natural logarithms, so their exponentials over one frame's labels must
        // add up to 1.
        for (int k = 0; k < emissions.labels; ++k) sum += std::exp(static_cast<double>(emissions.at(t, k)));
        ASSERT_NEAR(sum, 1.0, 1e-4) << "frame " << t;
    }
}

TEST_F(Wav2Vec2Model, LoadingTheFolderAgainSharesTheWeights) {
    const auto first = Model::load(modelFolder());
    // The trailing slash spells the same folder differently, and the thread count differs too;
    // neither may cause a second copy.
    const auto second = Model::load(modelFolder() + "/", LoadOptions{Precision::Fp32, 2});
    // Compares addresses, not contents: one config object means one shared load. All three models
    // stay alive until the end of the test, so an address cannot have been reused, and the
    // inequality below does mean separate objects.
    EXPECT_EQ(&first->config(), &second->config());
    EXPECT_EQ(second->options().threads, 2);
    const auto int8 = Model::load(modelFolder(), LoadOptions{Precision::Int8, 1});
    EXPECT_NE(&first->config(), &int8->config());
}

// 70 s: windows of 25 s overlapping by 4 s, stitched, against one pass over
// the whole clip (C++ and transformers'). The network's output depends on
// how much context it sees: transformers' own windows of this length agree
// with its one pass on about 95 % of the frames' best labels, and so do
// ours. What must hold is that the seams are no worse than the rest and that
// the one pass is transformers'.
TEST_F(Wav2Vec2Model, LongAudioInWindowsAgreesWithOnePass) {
    const auto model = Model::load(modelFolder());
    const std::vector<std::int16_t> samples = longClip();
    const nlohmann::json recipe = manifest().at("long");
    const Emissions stitched = model->logProbabilities(samples);
    const Emissions whole = model->logProbabilities(samples, Windowing::onePass());
    // Frame and label counts are settled before any row is read, because the loops below index
    // both results with the same t.
    ASSERT_EQ(stitched.frames, recipe.at("frames").get<int>());
    ASSERT_EQ(stitched.frames, model->config().framesFor(static_cast<long long>(samples.size())));
    ASSERT_EQ(whole.frames, stitched.frames);
    ASSERT_EQ(stitched.labels, 32);
    ASSERT_EQ(stitched.logProbs.size(), static_cast<std::size_t>(stitched.frames) * 32);
    for (int t = 0; t < stitched.frames; ++t) {
        // Each row must still be a distribution after stitching. A row left at zeros, for
        // instance, would add up to 32 instead of 1.
        double sum = 0;
        for (int k = 0; k < stitched.labels; ++k) sum += std::exp(static_cast<double>(stitched.at(t, k)));
        ASSERT_NEAR(sum, 1.0, 1e-4) << "frame " << t;
    }

    // Where the seams are: the middle of each overlap of the windows' plan.
    const Windowing windowing;
    const long long frames = stitched.frames;
    const long long step = windowing.windowFrames - windowing.overlapFrames;
    const long long count = (frames - windowing.overlapFrames + step - 1) / step;
    // Guarantees at least two seams to judge, and keeps count - 1, the divisor below, above zero.
    ASSERT_GE(count, 3);
    const long long length = (frames + (count - 1) * windowing.overlapFrames + count - 1) / count;
    std::vector<long long> seams;
    for (long long k = 0; k + 1 < count; ++k) {
        const long long start = k * (frames - length) / (count - 1);
        const long long next = (k + 1) * (frames - length) / (count - 1);
        seams.push_back((next + start + length) / 2);
    }
    Deviation nearSeams, awayFromSeams, overall;
    for (int t = 0; t < stitched.frames; ++t) {
        // Starts at a value no real distance reaches. A frame lasts 0.02 s, so fewer than 50
        // frames from a seam is within 1 s: around a seam at 924 that is frames 875 to 973.
        long long distance = frames;
        for (const long long seam : seams) distance = std::min(distance, std::llabs(t - seam));
        (distance < 50 ? nearSeams : awayFromSeams).add(stitched.row(t), whole.row(t), 32);
        overall.add(stitched.row(t), whole.row(t), 32);
    }
    std::cout << seams.size() << " seams; within 1 s of one: " << nearSeams << "\n";
    std::cout << "farther: " << awayFromSeams << "\n";
    std::cout << "all frames: " << overall << "\n";
    EXPECT_GE(overall.agreement(), 0.93);
    EXPECT_LE(overall.mean(), 1.0);
    // The seams are judged against the other frames of the same run, not against a fixed figure:
    // if 95 % agree away from them, at least 90 % must agree near them.
    EXPECT_GE(nearSeams.agreement(), awayFromSeams.agreement() - 0.05);
    EXPECT_LE(nearSeams.mean(), awayFromSeams.mean() + 0.5);

    // transformers' one pass, best labels only.
    const std::vector<std::uint8_t> best =
        readRaw<std::uint8_t>(std::string(VOKT_WAV2VEC2_TESTDATA) + "/" + recipe.at("argmax").get<std::string>());
    // One byte holds the best label of one frame, so the file's size must equal the frame count
    // before best[t] is read.
    ASSERT_EQ(best.size(), static_cast<std::size_t>(frames));
    long long sameWhole = 0;
    for (int t = 0; t < stitched.frames; ++t) sameWhole += argmax(whole.row(t), 32) == best[t];
    std::cout << "one pass, best label as transformers' one pass: " << sameWhole << " of " << frames << "\n";
    EXPECT_GE(static_cast<double>(sameWhole) / static_cast<double>(frames), 0.995);
}

TEST_F(Wav2Vec2Model, CallsFromManyThreadsAgreeWithOneAtATime) {
    for (const Precision precision : {Precision::Fp32, Precision::Int8}) {
        const auto model = Model::load(modelFolder(), LoadOptions{precision, 1});
        const std::vector<std::int16_t> a = readWave16(std::string(VOKT_SPEECHOCEAN_CLIPS) + "/004820119.WAV");
        const std::vector<std::int16_t> b = readWave16(std::string(VOKT_SPEECHOCEAN_CLIPS) + "/000560016.WAV");
        // The expected results are computed one after the other, before any thread exists.
        const Emissions wantA = model->logProbabilities(a);
        const Emissions wantB = model->logProbabilities(b);
        // Sized in advance, so each thread writes an element of its own and the vector never
        // reallocates under them.
        std::vector<Emissions> got(4);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // i is captured by value because the loop goes on changing it. The rest is captured by
            // reference, which holds because the threads are joined within this scope. Threads 0
            // and 2 take a, 1 and 3 take b, so different inputs overlap on one model.
            threads.emplace_back([&, i] { got[i] = model->logProbabilities(i % 2 ? b : a); });
        }
        // Joining has to come before the checks: got may not be read while it is written, and an
        // ASSERT that returned early would destroy joinable threads, which ends the process.
        for (auto& thread : threads) thread.join();
        for (std::size_t i = 0; i < got.size(); ++i) {
            const Emissions& want = i % 2 ? wantB : wantA;
            ASSERT_EQ(got[i].frames, want.frames);
            double worst = 0;
            for (std::size_t k = 0; k < want.logProbs.size(); ++k) {
                worst = std::max(worst, static_cast<double>(std::fabs(got[i].logProbs[k] - want.logProbs[k])));
            }
            EXPECT_LE(worst, 1e-5) << "thread " << i;
        }
    }
}

// The real files, one spoiled at a time, in a folder of links to the rest.
class Wav2Vec2ModelFiles : public Wav2Vec2Model {
protected:
    void SetUp() override {
        Wav2Vec2Model::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be looked for
        // here before the model's files are used.
        if (IsSkipped()) return;
        for (const char* name : {"config.json", "vocab.json", "preprocessor_config.json", "model.safetensors"}) {
            fs::create_symlink(fs::path(modelFolder()) / name, scratch_.path() / name);
        }
    }
    // The link is removed first because opening it for writing would follow it and overwrite the
    // real model's file. The temporary stream closes at the end of its statement, so the file is
    // complete before a load reads it.
    void replace(const std::string& name, const std::string& bytes) {
        fs::remove(scratch_.path() / name);
        std::ofstream(scratch_ / name, std::ios::binary) << bytes;
    }
    // Read from the real folder, so each test starts from the unspoiled configuration and changes
    // one entry.
    nlohmann::json config() {
        std::ifstream in(fs::path(modelFolder()) / "config.json");
        return nlohmann::json::parse(in);
    }
    // Loads the spoiled folder and hands back the refusal. Any other type of exception passes
    // through and fails the test.
    OperationError loadError() {
        try {
            Model::load(scratch_.path().string());
        } catch (const OperationError& error) {
            std::cout << "  " << error.what() << "\n";
            return error;
        }
        ADD_FAILURE() << "the spoiled folder loaded";
        // Reached only when the load succeeded. The tests expect ModelUnusable or ModelMissing, so
        // this kind fails their check as well.
        return OperationError(ErrorKind::DecoderFailed, "");
    }
    vokt::test::ScratchFolder scratch_;
};

TEST_F(Wav2Vec2ModelFiles, ATruncatedSafetensorsFile) {
    std::ifstream in(fs::path(modelFolder()) / "model.safetensors", std::ios::binary);
    // Keeps the first 1 MiB (1048576 bytes), so the file still begins like the real one and lacks
    // its end.
    std::string head(1 << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    replace("model.safetensors", head);
    const OperationError error = loadError();
    EXPECT_EQ(error.kind(), ErrorKind::ModelUnusable);
    EXPECT_NE(std::string(error.what()).find("model.safetensors\" is truncated"), std::string::npos) << error.what();
}

TEST_F(Wav2Vec2ModelFiles, AWrongShape) {
    nlohmann::json spoiled = config();
    // The weights stay as they are, with 3072 rows in this layer, so only the comparison of the
    // configuration with the tensors' shapes can notice the change.
    spoiled["intermediate_size"] = 3000;
    replace("config.json", spoiled.dump());
    const OperationError error = loadError();
    EXPECT_EQ(error.kind(), ErrorKind::ModelUnusable);
    EXPECT_NE(std::string(error.what())
                  .find("\"wav2vec2.encoder.layers.0.feed_forward.intermediate_dense.weight\" of shape [3072, 768], "
                        "but the configuration asks for [3000, 768]"),
              std::string::npos)
        << error.what();
}

TEST_F(Wav2Vec2ModelFiles, AnUnknownArchitecture) {
    nlohmann::json spoiled = config();
    spoiled["architectures"] = {"HubertForCTC"};
    replace("config.json", spoiled.dump());
    const OperationError error = loadError();
    EXPECT_EQ(error.kind(), ErrorKind::ModelUnusable);
    EXPECT_NE(std::string(error.what()).find("unknown architecture (HubertForCTC)"), std::string::npos) << error.what();
}

TEST_F(Wav2Vec2ModelFiles, AMissingFile) {
    // Nothing is put back between the rounds: in the second both files are gone and the error must
    // name vocab.json. The order of the list therefore matters, as the reverse would expect
    // model.safetensors to be named while vocab.json is missing too.
    for (const char* name : {"model.safetensors", "vocab.json"}) {
        fs::remove(scratch_.path() / name);
        const OperationError error = loadError();
        EXPECT_EQ(error.kind(), ErrorKind::ModelMissing);
        EXPECT_NE(std::string(error.what()).find(std::string(name) + "\" is not there"), std::string::npos)
            << error.what();
    }
}

}  // namespace
