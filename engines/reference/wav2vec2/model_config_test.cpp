// config.json, vocab.json and preprocessor_config.json: what is read, the
// defaults transformers gives absent fields, and each refusal.
#include <vokt/reference/wav2vec2/model_config.h>

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include <vokt/reference/operation_error.h>
#include <vokt/test/scratch_folder.h>

#include "test_model_files.h"

namespace {

using vokt::reference::ErrorKind;
using vokt::reference::OperationError;
using vokt::reference::wav2vec2::FeatureNorm;
using vokt::reference::wav2vec2::ModelConfig;
using vokt::reference::wav2vec2::readModelConfig;
using vokt::reference::wav2vec2::test::TinyModel;
using vokt::reference::wav2vec2::test::writeFile;

// Each test edits the JSON of a small valid model in memory, and the helpers write it out and read
// it back through readModelConfig. GoogleTest builds a new fixture for each test, so edits do not
// carry over from one test to the next, though they do within one.
class ModelConfigFiles : public ::testing::Test {
protected:
    // Overwrites the three files each time, so a change made to one of them on disk is lost at the
    // next read() or refusal(). Other files in the folder are left alone.
    void write() {
        writeFile(scratch_ / "config.json", model_.config.dump());
        writeFile(scratch_ / "vocab.json", model_.vocab.dump());
        writeFile(scratch_ / "preprocessor_config.json", model_.preprocessor.dump());
    }
    ModelConfig read() {
        write();
        return readModelConfig(scratch_.path().string());
    }
    // The refusal's message, checked to be of `kind`.
    std::string refusal(ErrorKind kind = ErrorKind::ModelUnusable) {
        // Written anew for each call, so one test can check several refusals in a row.
        write();
        try {
            readModelConfig(scratch_.path().string());
        } catch (const OperationError& error) {
            // A wrong kind is recorded without ending the function, so the caller still gets the
            // message to compare.
            EXPECT_EQ(error.kind(), kind) << error.what();
            return error.what();
        }
        ADD_FAILURE() << "accepted";
        return "";
    }

    // Assign a new TinyModel between cases when an earlier edit would be refused first.
    TinyModel model_;
    vokt::test::ScratchFolder scratch_;
};

// Looks for `part` anywhere in the message, because the full text holds the scratch folder's path.
// It expects ModelUnusable, refusal()'s default, and works only where the fixture's members can be
// reached.
#define EXPECT_REFUSED(part)                                                        \
    do {                                                                            \
        const std::string message = refusal();                                      \
        EXPECT_NE(message.find(part), std::string::npos) << "message: " << message; \
    } while (false)

TEST_F(ModelConfigFiles, ReadsTheBaseLayout) {
    const ModelConfig c = read();
    EXPECT_EQ(c.convDim, (std::vector<int>{8, 8}));
    EXPECT_EQ(c.convKernel, (std::vector<int>{10, 3}));
    EXPECT_EQ(c.convStride, (std::vector<int>{5, 2}));
    EXPECT_FALSE(c.convBias);
    EXPECT_EQ(c.featureNorm, FeatureNorm::Group);
    EXPECT_EQ(c.hiddenSize, 16);
    EXPECT_EQ(c.numHiddenLayers, 2);
    EXPECT_EQ(c.numAttentionHeads, 2);
    EXPECT_EQ(c.intermediateSize, 32);
    EXPECT_DOUBLE_EQ(c.layerNormEps, 1e-5);
    EXPECT_EQ(c.numConvPosEmbeddings, 4);
    EXPECT_EQ(c.numConvPosEmbeddingGroups, 2);
    EXPECT_FALSE(c.doStableLayerNorm);
    EXPECT_EQ(c.vocabSize, 6);
    EXPECT_EQ(c.padTokenId, 0);
    EXPECT_EQ(c.labels, (std::vector<std::string>{"<pad>", "<s>", "</s>", "<unk>", "|", "A"}));
    // The position of "|" in the labels above.
    EXPECT_EQ(c.wordDelimiterId, 4);
    EXPECT_TRUE(c.doNormalize);
    // The strides 5 and 2 multiplied.
    EXPECT_EQ(c.hopSamples(), 10);
    // From the last layer back: (1 - 1) * 2 + 3 = 3, then (3 - 1) * 5 + 10 = 20.
    EXPECT_EQ(c.receptiveField(), 20);
    // The edges of the frame count: 19 samples are one short of the field, 20 fill it once, 29
    // leave 9 over, and 30 complete the next hop of 10.
    EXPECT_EQ(c.framesFor(19), 0);
    EXPECT_EQ(c.framesFor(20), 1);
    EXPECT_EQ(c.framesFor(29), 1);
    EXPECT_EQ(c.framesFor(30), 2);
    EXPECT_DOUBLE_EQ(c.frameSeconds(), 10.0 / 16000.0);
}

TEST_F(ModelConfigFiles, ReadsTheStableLayerNormLayout) {
    // Replaces the whole model before read() writes it; the three values below are the ones that
    // differ from the base layout's test.
    model_ = TinyModel(true);
    const ModelConfig c = read();
    EXPECT_TRUE(c.doStableLayerNorm);
    EXPECT_EQ(c.featureNorm, FeatureNorm::Layer);
    EXPECT_TRUE(c.convBias);
}

TEST_F(ModelConfigFiles, GivesAbsentFieldsTransformersDefaults) {
    // Only the architecture is given, as it is the one field of config.json without a default.
    model_.config = {{"architectures", {"Wav2Vec2ForCTC"}}};
    model_.vocab = nlohmann::json::object();
    // 32 tokens, to match the default vocab_size. The number keeps the names distinct once the
    // letters start again: 0 gives "A0" and 26 gives "A26".
    for (int i = 0; i < 32; ++i) model_.vocab[std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i)] = i;
    model_.preprocessor = nlohmann::json::object();
    const ModelConfig c = read();
    EXPECT_EQ(c.convDim, (std::vector<int>(7, 512)));
    EXPECT_EQ(c.hopSamples(), 320);
    EXPECT_EQ(c.receptiveField(), 400);
    // (16000 - 400) / 320 is 48 after rounding down, plus the first frame.
    EXPECT_EQ(c.framesFor(16000), 49);
    EXPECT_DOUBLE_EQ(c.frameSeconds(), 0.02);
    EXPECT_EQ(c.hiddenSize, 768);
    EXPECT_EQ(c.numHiddenLayers, 12);
    EXPECT_EQ(c.numConvPosEmbeddings, 128);
    EXPECT_EQ(c.numConvPosEmbeddingGroups, 16);
    EXPECT_EQ(c.vocabSize, 32);
    EXPECT_EQ(c.wordDelimiterId, -1);  // no "|" in this vocabulary
    EXPECT_EQ(c.samplingRate, 16000);
}

TEST_F(ModelConfigFiles, TakesTheWordDelimiterOfTheTokenizer) {
    // write() does not touch this file, so it can be put in place before read(). "A" has the id 5
    // in the small vocabulary, where "|" would have given 4.
    writeFile(scratch_ / "tokenizer_config.json", R"({"word_delimiter_token": "A"})");
    EXPECT_EQ(read().wordDelimiterId, 5);
}

TEST_F(ModelConfigFiles, RefusesAnUnknownArchitecture) {
    model_.config["architectures"] = {"HubertForCTC", "Wav2Vec2ForPreTraining"};
    EXPECT_REFUSED("has an unknown architecture (HubertForCTC, Wav2Vec2ForPreTraining): this engine runs "
                   "Wav2Vec2ForCTC models only");
    // An empty list is present but matches nothing, which gives another message than the missing
    // key below.
    model_.config["architectures"] = nlohmann::json::array();
    EXPECT_REFUSED("unknown architecture (none named)");
    model_.config.erase("architectures");
    EXPECT_REFUSED("names no architecture");
    // The architecture has to be right again, or its refusal would come before the one for
    // model_type.
    model_.config["architectures"] = {"Wav2Vec2ForCTC"};
    model_.config["model_type"] = "hubert";
    EXPECT_REFUSED("unknown architecture: model_type \"hubert\", not \"wav2vec2\"");
}

// Each case starts from a fresh model with a single field changed, so the refusal can only come
// from that field. Most parts include the key or the values, to tell apart refusals that share
// their wording.
TEST_F(ModelConfigFiles, RefusesWhatItCannotRun) {
    const auto refusedWith = [&](const char* key, const nlohmann::json& value, const std::string& part) {
        TinyModel fresh;
        model_ = fresh;
        model_.config[key] = value;
        EXPECT_REFUSED(part);
    };
    refusedWith("feat_extract_norm", "batch",
                "\"feat_extract_norm\" that is \"batch\", neither \"group\" nor \"layer\"");
    refusedWith("hidden_act", "relu", "\"hidden_act\" that is \"relu\", not gelu");
    refusedWith("feat_extract_activation", "gelu_new", "not gelu");
    refusedWith("add_adapter", true, "models with an adapter after the encoder are not supported");
    // 16 is not a multiple of 3, nor of 5 in the next case.
    refusedWith("num_attention_heads", 3, "that its num_attention_heads (3) does not divide");
    refusedWith("num_conv_pos_embedding_groups", 5, "num_conv_pos_embedding_groups does not divide");
    // Three kernels against the two entries of conv_dim.
    refusedWith("conv_kernel", {10, 3, 3}, "conv_dim, conv_kernel and conv_stride of different lengths");
    refusedWith("num_feat_extract_layers", 3, "\"num_feat_extract_layers\" that does not match");
    refusedWith("hidden_size", 0, "\"hidden_size\" that is 0, outside 1 to");
    refusedWith("hidden_size", 16.5, "\"hidden_size\" that is not a whole number");
    refusedWith("hidden_size", -16, "outside 1 to");
    refusedWith("hidden_size", "16", "not a whole number");
    // Refused as a single value, whereas in the next case each stride is at its limit and only
    // their product, 2^24, is too large.
    refusedWith("conv_stride", {5, 100000}, "outside 1 to 4096");
    refusedWith("conv_stride", {4096, 4096}, "a hop between frames of more than 2^20 samples");
    refusedWith("conv_dim", nlohmann::json::array(), "is not a list of 1 to 32 numbers");
    refusedWith("layer_norm_eps", 0, "not a number between 0 and 1");
    refusedWith("conv_bias", "no", "\"conv_bias\" that is not true or false");
    // The first id past the end: six labels have the ids 0 to 5.
    refusedWith("pad_token_id", 6, "\"pad_token_id\" that is 6, outside 0 to 5");
    // config.json is consistent in itself here; the mismatch shows only once the vocabulary is
    // counted.
    refusedWith("vocab_size", 7, "vocab.json\" holds 6 tokens, but config.json's vocab_size is 7");
}

TEST_F(ModelConfigFiles, RefusesABadVocabulary) {
    // Moves "A" from 5 onto the id of "|". There are still six tokens, so the count passes and the
    // repeated id is what gets refused.
    model_.vocab["A"] = 4;
    EXPECT_REFUSED("vocab.json\" gives the id 4 twice");
    model_ = TinyModel();
    model_.vocab["A"] = 9;
    EXPECT_REFUSED("gives the token \"A\" the id 9, outside 0 to 5");
    model_ = TinyModel();
    model_.vocab["A"] = "five";
    EXPECT_REFUSED("gives the token \"A\" no number");
    model_ = TinyModel();
    // A vocabulary nested under a language has one entry at the top, so it fails on the count
    // before its value is looked at.
    model_.vocab = {{"en", model_.vocab}};
    EXPECT_REFUSED("holds 1 tokens");
}

TEST_F(ModelConfigFiles, RefusesAnInputItCannotFeed) {
    model_.preprocessor["sampling_rate"] = 8000;
    EXPECT_REFUSED("preprocessor_config.json\" has a \"sampling_rate\" that is 8000: the engine feeds 16000 Hz");
    // The sampling rate is checked before feature_size, so the old edit would hide the new one.
    model_ = TinyModel();
    model_.preprocessor["feature_size"] = 80;
    EXPECT_REFUSED("\"feature_size\" that is not 1");
}

TEST_F(ModelConfigFiles, SaysWhichFileIsMissingOrNotJson) {
    // Calls write() and then readModelConfig directly, since read() and refusal() would put the
    // removed file back.
    write();
    std::filesystem::remove(scratch_ / "preprocessor_config.json");
    try {
        readModelConfig(scratch_.path().string());
        ADD_FAILURE() << "read";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ModelMissing);
        EXPECT_NE(std::string(error.what()).find("preprocessor_config.json\" is not there"), std::string::npos);
    }
    try {
        // The folder itself is absent; the message names config.json because that is the first
        // file read.
        readModelConfig(scratch_ / "no such folder");
        ADD_FAILURE() << "read";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ModelMissing);
        EXPECT_NE(std::string(error.what()).find("no such folder/config.json\" is not there"), std::string::npos);
    }
    // preprocessor_config.json is still gone, but config.json is parsed first, so its error is the
    // one reported.
    writeFile(scratch_ / "config.json", "{\"architectures\": [");
    try {
        readModelConfig(scratch_.path().string());
        ADD_FAILURE() << "read";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ModelUnusable);
        EXPECT_NE(std::string(error.what()).find("config.json\" is not valid JSON"), std::string::npos);
    }
    // Valid JSON of the wrong type: it passes the parser and is refused when Fields is
    // constructed.
    writeFile(scratch_ / "config.json", "[1, 2]");
    try {
        readModelConfig(scratch_.path().string());
        ADD_FAILURE() << "read";
    } catch (const OperationError& error) {
        EXPECT_NE(std::string(error.what()).find("config.json\" is not a JSON object"), std::string::npos);
    }
}

}  // namespace
