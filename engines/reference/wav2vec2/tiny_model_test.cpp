// The loader and the network on a tiny Wav2Vec2ForCTC of random weights,
// written at test time: both layouts, both precisions, the three ways the
// positional convolution's weight is stored, half-precision files, windows,
// the cache, threads, and each bad folder refused with a clear error.
#include <vokt/reference/wav2vec2/wav2vec2_model.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <vokt/reference/operation_error.h>
#include <vokt/test/scratch_folder.h>

#include "test_model_files.h"

namespace {

namespace fs = std::filesystem;
using vokt::reference::Emissions;
using vokt::reference::ErrorKind;
using vokt::reference::OperationError;
using vokt::reference::wav2vec2::LoadOptions;
using vokt::reference::wav2vec2::Model;
using vokt::reference::wav2vec2::Precision;
using vokt::reference::wav2vec2::Windowing;
using vokt::reference::wav2vec2::test::asDType;
using vokt::reference::wav2vec2::test::floatBytes;
using vokt::reference::wav2vec2::test::floatsOf;
using vokt::reference::wav2vec2::test::RawTensor;
using vokt::reference::wav2vec2::test::safetensorsFile;
using vokt::reference::wav2vec2::test::testSignal;
using vokt::reference::wav2vec2::test::TinyModel;
using vokt::reference::wav2vec2::test::withLength;
using vokt::reference::wav2vec2::test::writeFile;

// Runs the wav2vec2 loader and network end to end on folders written by TinyModel. A test builds a
// model, may change its JSON, tensors or written files, and passes the folder to Model::load
// through the fixture's helpers. Tests of good folders compare emissions with those of another
// load or another way of running the same network; tests of bad ones check the kind and the
// wording of the OperationError. The expected values therefore come from the model itself and from
// its small configuration, not from stored results.
const std::string kPosition = "wav2vec2.encoder.pos_conv_embed.conv.";

// Checks that each frame is a probability distribution in log form: finite, not above 0, and
// summing to 1 once exponentiated. A failed ASSERT leaves this helper only, and the calling test
// goes on. With no frames it passes, so callers check the frame count themselves.
void expectDistributions(const Emissions& e) {
    for (int t = 0; t < e.frames; ++t) {
        double sum = 0;
        for (int k = 0; k < e.labels; ++k) {
            ASSERT_TRUE(std::isfinite(e.at(t, k))) << "frame " << t;
            ASSERT_LE(e.at(t, k), 0.0f);
            sum += std::exp(static_cast<double>(e.at(t, k)));
        }
        ASSERT_NEAR(sum, 1.0, 1e-4) << "frame " << t;
    }
}

// The largest absolute difference over all frames and labels. Callers that expect the same
// arithmetic compare it with exactly 0.0, the others with a bound.
double maxDifference(const Emissions& a, const Emissions& b) {
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.labels, b.labels);
    double worst = 0;
    // The size checks above don't stop the function, so the loop keeps to the shorter of the two.
    for (std::size_t i = 0; i < std::min(a.logProbs.size(), b.logProbs.size()); ++i) {
        worst = std::max(worst, static_cast<double>(std::fabs(a.logProbs[i] - b.logProbs[i])));
    }
    return worst;
}

// GoogleTest builds a new fixture for each test, so the folders and the signal are not shared
// between tests.
class TinyModelTest : public ::testing::Test {
protected:
    // Gives each model a folder of its own, so two loads in one test can't meet the same files by
    // accident. A test that wants the same folder twice keeps the returned path.
    std::string write(const TinyModel& model) {
        folders_.emplace_back(std::make_unique<vokt::test::ScratchFolder>());
        model.write(folders_.back()->path().string());
        return folders_.back()->path().string();
    }
    // Loads with one thread. The folder stays in folders_ after the load, until the test ends.
    std::shared_ptr<const Model> load(const TinyModel& model, Precision precision = Precision::Fp32) {
        return Model::load(write(model), LoadOptions{precision, 1});
    }
    // The refusal of the folder `model` writes: its message, of `kind`.
    std::string refusal(const TinyModel& model, ErrorKind kind = ErrorKind::ModelUnusable) {
        return refusalOf(write(model), kind);
    }
    // Loads with the default options and expects an OperationError. An exception of another type
    // is not caught here and fails the test through GoogleTest.
    std::string refusalOf(const std::string& folder, ErrorKind kind = ErrorKind::ModelUnusable) {
        try {
            Model::load(folder);
        } catch (const OperationError& error) {
            EXPECT_EQ(error.kind(), kind) << error.what();
            return error.what();
        }
        // Reached only when the load threw nothing.
        ADD_FAILURE() << "loaded";
        return "";
    }

    // Held by pointer, so growing the vector moves the pointers and leaves the folders themselves
    // in place.
    std::vector<std::unique_ptr<vokt::test::ScratchFolder>> folders_;
    // The count follows from a field of 10 + (3 - 1) * 5 = 20 samples and a hop of 5 * 2 = 10:
    // (4000 - 20) / 10 + 1 = 399.
    const std::vector<std::int16_t> signal_ = testSignal(4000);  // 0.25 s: 399 frames of the tiny model
};

TEST_F(TinyModelTest, EmitsDistributionsInBothLayoutsAndPrecisions) {
    for (const bool stable : {false, true}) {
        for (const Precision precision : {Precision::Fp32, Precision::Int8}) {
            SCOPED_TRACE(std::string(stable ? "stable layer norm" : "base") +
                         (precision == Precision::Int8 ? ", int8" : ", fp32"));
            const auto model = load(TinyModel(stable), precision);
            const Emissions e = model->logProbabilities(signal_);
            EXPECT_EQ(e.frames, 399);
            EXPECT_EQ(e.labels, 6);
            // The hop of 10 samples at 16 kHz, which is 0.625 ms.
            EXPECT_DOUBLE_EQ(e.frameSeconds, 10.0 / 16000.0);
            expectDistributions(e);
            EXPECT_EQ(model->labels().size(), 6u);
            // The blank is the configuration's pad_token_id, and the word delimiter below is the
            // place of "|" in the vocabulary.
            EXPECT_EQ(model->blank(), 0);
            EXPECT_EQ(model->wordDelimiter(), 4);
            EXPECT_EQ(model->config().doStableLayerNorm, stable);
            EXPECT_NE(model->description().find(precision == Precision::Int8 ? "int8" : "fp32"), std::string::npos);
        }
    }
}

TEST_F(TinyModelTest, Int8StaysNearFp32) {
    const TinyModel tiny;
    const Emissions fp32 = load(tiny)->logProbabilities(signal_);
    const Emissions int8 = load(tiny, Precision::Int8)->logProbabilities(signal_);
    double sum = 0;
    // A mean over all frames and labels and not a maximum: rounding weights to 8 bits may move
    // single values further than the bound allows on average.
    for (std::size_t i = 0; i < fp32.logProbs.size(); ++i) sum += std::fabs(fp32.logProbs[i] - int8.logProbs[i]);
    EXPECT_LT(sum / static_cast<double>(fp32.logProbs.size()), 0.05);
}

TEST_F(TinyModelTest, TakesTheThreeStoragesOfThePositionalWeight) {
    TinyModel tiny;
    const Emissions reference = load(tiny)->logProbabilities(signal_);

    // torch's parametrizations: original0 is g, original1 is v.
    TinyModel parametrized = tiny;
    // Only the names change and the bytes stay, so the network must come out the same and the
    // difference must be exactly 0.
    parametrized.tensor(kPosition + "weight_g")->name = kPosition + "parametrizations.weight.original0";
    parametrized.tensor(kPosition + "weight_v")->name = kPosition + "parametrizations.weight.original1";
    EXPECT_EQ(maxDifference(load(parametrized)->logProbabilities(signal_), reference), 0.0);

    // Folded: weight = g * v / |v|, the norm over all but dim 2.
    const std::vector<float> g = floatsOf(*tiny.tensor(kPosition + "weight_g"));
    std::vector<float> v = floatsOf(*tiny.tensor(kPosition + "weight_v"));
    const int kernel = 4;
    // The weight is {16, 8, 4} in row-major order, so the values of kernel position k lie at k, k
    // + 4, k + 8 and so on, 128 of the 512. Each such slice is scaled to the length g[k].
    for (int k = 0; k < kernel; ++k) {
        double norm = 0;
        for (std::size_t i = static_cast<std::size_t>(k); i < v.size(); i += kernel) norm += double(v[i]) * v[i];
        norm = std::sqrt(norm);
        for (std::size_t i = static_cast<std::size_t>(k); i < v.size(); i += kernel) {
            v[i] = static_cast<float>(g[static_cast<std::size_t>(k)] * v[i] / norm);
        }
    }
    TinyModel folded = tiny;
    // The gain has to go, since it is already multiplied into the folded weight. The shape stays
    // that of weight_v.
    folded.remove(kPosition + "weight_g");
    folded.tensor(kPosition + "weight_v")->name = kPosition + "weight";
    folded.tensor(kPosition + "weight")->bytes = floatBytes(v);
    // A bound instead of 0, because the test and the loader may round the norm and the division
    // differently.
    EXPECT_LT(maxDifference(load(folded)->logProbabilities(signal_), reference), 1e-4);
}

TEST_F(TinyModelTest, TakesHalfPrecisionFiles) {
    const TinyModel tiny;
    const Emissions reference = load(tiny)->logProbabilities(signal_);
    for (const char* dtype : {"F16", "BF16"}) {
        TinyModel half = tiny;
        for (RawTensor& t : half.tensors) t = asDType(t, dtype);
        // The values are exact in either: the same network.
        EXPECT_EQ(maxDifference(load(half)->logProbabilities(signal_), reference), 0.0) << dtype;
    }
}

TEST_F(TinyModelTest, StitchesWindowsIntoOneSequence) {
    const auto model = load(TinyModel());
    // (16000 - 20) / 10 + 1 = 1599 frames, several times the window of 300 below, so the result
    // has to be joined from several windows.
    const std::vector<std::int16_t> longer = testSignal(16000, 7);  // 1599 frames
    const Emissions whole = model->logProbabilities(longer, Windowing::onePass());
    const Emissions windows = model->logProbabilities(longer, Windowing{300, 60});
    // The counts are asserted first, since stitching that loses or repeats a frame at a seam would
    // shift all the frames after it.
    ASSERT_EQ(windows.frames, 1599);
    ASSERT_EQ(whole.frames, 1599);
    expectDistributions(windows);
    // Far from every seam and edge, the tiny network (a context of a few
    // frames through its positional convolution, all of it through
    // attention) agrees with one pass nearly.
    EXPECT_LT(maxDifference(windows, whole), 5.0);
    // A clip of one window is the one pass, to the bit.
    const Emissions short1 = model->logProbabilities(signal_, Windowing{400, 60});
    const Emissions short2 = model->logProbabilities(signal_, Windowing::onePass());
    EXPECT_EQ(maxDifference(short1, short2), 0.0);
    // The default windowing has to take this short clip in one pass too.
    EXPECT_EQ(maxDifference(model->logProbabilities(signal_), short2), 0.0);
}

TEST_F(TinyModelTest, SharesTheWeightsOfOneFolder) {
    const std::string folder = write(TinyModel());
    const auto a = Model::load(folder);
    // The trailing slash spells the same folder differently and must still find the weights
    // already loaded. The thread count belongs to the handle and must not split the sharing.
    const auto b = Model::load(folder + "/", LoadOptions{Precision::Fp32, 2});
    // config() returns a reference, so equal addresses mean that both handles stand on the same
    // loaded data.
    EXPECT_EQ(&a->config(), &b->config());
    EXPECT_EQ(a->options().threads, 1);
    EXPECT_EQ(b->options().threads, 2);
    // Int8 needs weights of its own. The handle `a` is still alive, so its address can't have been
    // reused for the new configuration.
    EXPECT_NE(&Model::load(folder, LoadOptions{Precision::Int8, 1})->config(), &a->config());
    // Files replaced: read again.
    TinyModel other;
    // Replaces one digit by another: config.json keeps its length and the other files get the same
    // bytes as before. File sizes alone therefore can't tell the loader that the folder changed.
    other.config["pad_token_id"] = 3;
    other.write(folder);
    const auto c = Model::load(folder);
    EXPECT_NE(&c->config(), &a->config());
    EXPECT_EQ(c->blank(), 3);
    // The older handle keeps what it loaded, although its files have been overwritten.
    EXPECT_EQ(a->blank(), 0);
}

TEST_F(TinyModelTest, CallsFromManyThreadsAgreeWithOneAtATime) {
    for (const Precision precision : {Precision::Fp32, Precision::Int8}) {
        const auto model = load(TinyModel(), precision);
        std::vector<std::vector<std::int16_t>> clips;
        // Clips of 2000, 2700, 3400 and 4100 samples, so that calls with different buffer sizes
        // run side by side.
        for (unsigned i = 0; i < 4; ++i) clips.push_back(testSignal(2000 + 700 * i, i));
        std::vector<Emissions> want;
        // Computed one after the other before the threads start, as the reference for them.
        for (const auto& clip : clips) want.push_back(model->logProbabilities(clip));
        // Sized before the threads start: each writes its own element, and the vector must not
        // reallocate under them.
        std::vector<Emissions> got(8);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Captures i by value, because the loop changes it while the thread runs. Eight
            // threads on four clips mean that each clip is also run twice at once.
            threads.emplace_back([&, i] { got[i] = model->logProbabilities(clips[i % clips.size()]); });
        }
        for (auto& thread : threads) thread.join();
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(maxDifference(got[i], want[i % clips.size()]), 0.0);
    }
}

TEST_F(TinyModelTest, SaysWhenTheAudioIsShorterThanAFrame) {
    const auto model = load(TinyModel());
    // 19 is the longest clip that is still too short, as one frame needs 20 samples. The call
    // after the loop takes the other side of the limit and gets one frame.
    for (const std::size_t samples : {0u, 1u, 19u}) {
        try {
            model->logProbabilities(std::vector<std::int16_t>(samples, 100));
            ADD_FAILURE() << samples << " samples";
        } catch (const OperationError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::EmptyAudio);
            EXPECT_NE(std::string(error.what()).find("fewer than the 20 of one frame"), std::string::npos);
        }
    }
    EXPECT_EQ(model->logProbabilities(std::vector<std::int16_t>(20, 100)).frames, 1);
    // A constant clip has no variance, and the tiny model asks for normalised input, so a division
    // by the deviation could give NaN. expectDistributions would catch it.
    expectDistributions(model->logProbabilities(std::vector<std::int16_t>(400, 0)));  // digital silence
}

// The text after << is evaluated only on failure, so a failing check writes or loads the folder a
// second time to print its message.
#define EXPECT_CONTAINS(text, part) EXPECT_NE(std::string(text).find(part), std::string::npos) << (text)

TEST_F(TinyModelTest, RefusesAMissingFile) {
    vokt::test::ScratchFolder empty;
    // The folder itself doesn't exist, and the message must name config.json in it.
    EXPECT_CONTAINS(refusalOf(empty / "absent", ErrorKind::ModelMissing), "absent/config.json\" is not there");
    for (const char* name : {"vocab.json", "preprocessor_config.json", "model.safetensors"}) {
        // A new folder for each name, so that one file at a time is missing.
        const std::string folder = write(TinyModel());
        fs::remove(fs::path(folder) / name);
        EXPECT_CONTAINS(refusalOf(folder, ErrorKind::ModelMissing), std::string(name) + "\" is not there");
    }
}

TEST_F(TinyModelTest, RefusesATruncatedFile) {
    const std::string folder = write(TinyModel());
    const fs::path file = fs::path(folder) / "model.safetensors";
    // The 5578 floats take 22312 bytes, far more than the header, so half the file still holds the
    // whole header and the cut falls in the data. The message can then name a tensor.
    fs::resize_file(file, fs::file_size(file) / 2);
    EXPECT_CONTAINS(refusalOf(folder), "model.safetensors\" is truncated: tensor \"");
    // Five bytes are fewer than the 8 of the length field, so there is no header to read at all.
    fs::resize_file(file, 5);
    EXPECT_CONTAINS(refusalOf(folder), "model.safetensors\" is truncated: it holds 5 bytes");
}

TEST_F(TinyModelTest, RefusesAWrongShapeNamingTheTensor) {
    TinyModel tiny;
    RawTensor& t = *tiny.tensor("wav2vec2.encoder.layers.1.feed_forward.output_dense.weight");
    // Both shapes have 512 elements, so the offsets still fit and only a comparison with the
    // configuration can find the fault.
    t.shape = {32, 16};  // transposed: the same bytes
    EXPECT_CONTAINS(refusal(tiny), "holds tensor \"wav2vec2.encoder.layers.1.feed_forward.output_dense.weight\" of "
                                   "shape [32, 16], but the configuration asks for [16, 32]");
    TinyModel wider;
    // Here the file is unchanged and the configuration is the one that differs. The tensor named
    // is the one in layer 0, the first that the new width touches.
    wider.config["intermediate_size"] = 48;
    EXPECT_CONTAINS(refusal(wider), "\"wav2vec2.encoder.layers.0.feed_forward.intermediate_dense.weight\" of shape "
                                    "[32, 16], but the configuration asks for [48, 16]");
    TinyModel gain;
    gain.tensor(kPosition + "weight_g")->shape = {4, 1, 1};
    EXPECT_CONTAINS(refusal(gain), "weight_g\" of shape [4, 1, 1], but the configuration asks for [1, 1, 4]");
}

TEST_F(TinyModelTest, RefusesAMissingTensor) {
    TinyModel tiny;
    tiny.remove("lm_head.bias");
    EXPECT_CONTAINS(refusal(tiny), "has no tensor \"lm_head.bias\", which the configuration needs");
    TinyModel position;
    // Both parts go, since the weight may be stored under several names; the message then speaks
    // of the weight and not of one tensor.
    position.remove(kPosition + "weight_g");
    position.remove(kPosition + "weight_v");
    EXPECT_CONTAINS(refusal(position), "has no weight of the positional convolution");
    TinyModel layers;
    // The file holds layers 0 and 1. The expected text stops after "layers.2." and so leaves open
    // which tensor of that layer is looked up first.
    layers.config["num_hidden_layers"] = 3;
    EXPECT_CONTAINS(refusal(layers), "has no tensor \"wav2vec2.encoder.layers.2.");
}

TEST_F(TinyModelTest, RefusesWeightsThatAreNotFiniteFloats) {
    TinyModel tiny;
    RawTensor& bias = *tiny.tensor("lm_head.bias");
    std::vector<float> values = floatsOf(bias);
    values[2] = std::numeric_limits<float>::quiet_NaN();
    bias.bytes = floatBytes(values);
    EXPECT_CONTAINS(refusal(tiny), "holds tensor \"lm_head.bias\" with values that are not finite");
    TinyModel integers;
    RawTensor& b = *integers.tensor("lm_head.bias");
    // I32 also takes four bytes an element, so size and offsets stay right and the type is the
    // only thing to refuse.
    b.dtype = "I32";
    EXPECT_CONTAINS(refusal(integers), "holds tensor \"lm_head.bias\" as I32, not as floating point");
}

TEST_F(TinyModelTest, RefusesAnUnknownArchitectureOrACorruptFile) {
    TinyModel hubert;
    hubert.config["architectures"] = {"HubertForCTC"};
    EXPECT_CONTAINS(refusal(hubert), "has an unknown architecture (HubertForCTC)");
    const std::string folder = write(TinyModel());
    // The length and the JSON are valid, but the entry is an array where the format wants an
    // object with dtype, shape and offsets.
    writeFile(folder + "/model.safetensors", withLength(R"({"a": [1, 2, 3]})"));
    EXPECT_CONTAINS(refusalOf(folder), "model.safetensors\" has a corrupt header");
    // A well-formed file with no tensors: {} padded to 8 characters and no data. The refusal names
    // the first convolution's weight.
    writeFile(folder + "/model.safetensors", safetensorsFile({}));
    EXPECT_CONTAINS(refusalOf(folder), "has no tensor \"wav2vec2.feature_extractor.conv_layers.0.conv.weight\"");
}

}  // namespace
