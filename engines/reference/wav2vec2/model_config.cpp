/*
 * Turns the JSON files of a model folder into one ModelConfig, or throws at the first thing it
 * cannot accept. readJson gives a parsed tree, and Fields wraps that tree together with its path,
 * so that a refusal can name the file and the key. config.json is read first, because the
 * vocabulary is checked against its vocab_size and the word delimiter is then looked up among the
 * labels. The ranges enforced while reading are what let hopSamples and receptiveField multiply
 * without overflow checks of their own.
 */
#include <vokt/reference/wav2vec2/model_config.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include <vokt/reference/operation_error.h>

namespace vokt::reference::wav2vec2 {

namespace {

using nlohmann::json;

// Far above any published model, low enough that no product of them
// overflows an int or asks for absurd memory before the weights are checked.
constexpr int kMaxConvLayers = 32;
// Bounds the convolution widths, hidden_size and the number of positional groups.
constexpr int kMaxChannels = 16384;
// Bounds the strides as well as the kernels, the positional one included.
constexpr int kMaxKernel = 4096;
constexpr int kMaxLayers = 256;
constexpr int kMaxHeads = 256;
constexpr int kMaxIntermediate = 65536;
constexpr int kMaxVocabulary = 1000000;
// Bounds the product of all strides, which the bound on a single stride does not: two strides of
// 4096 already give 2^24.
constexpr int kMaxHop = 1 << 20;
// Limits what readJson copies into memory before parsing.
constexpr std::streamoff kMaxJsonFile = 16 * 1024 * 1024;

// An empty folder gives the bare file name, which is then relative to the working directory.
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// A stat that fails for whatever reason counts as absence. A directory of that name counts as
// there, and readJson then refuses it.
bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Looks at the path before opening it, so that a file that is not there (ModelMissing) is told
// apart from one that is there and unusable.
json readJson(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // ENOTDIR means that a part of the path before the last is itself a plain file, so the
        // model file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR) {
            throw OperationError(ErrorKind::ModelMissing, "the model file " + quoted(path) + " is not there");
        }
        throw OperationError(ErrorKind::ModelUnusable,
                             "the model file " + quoted(path) + " cannot be examined: " + std::strerror(errno));
    }
    // stat follows symbolic links, so a link to a regular file passes. A named pipe is stopped
    // here, before an open that could wait for a writer.
    if (!S_ISREG(info.st_mode)) {
        throw OperationError(ErrorKind::ModelUnusable, "the model file " + quoted(path) + " is not a regular file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw OperationError(errno == EACCES ? ErrorKind::AccessDenied : ErrorKind::ModelUnusable,
                             "the model file " + quoted(path) + " cannot be read: " + std::strerror(errno));
    }
    std::ostringstream text;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The size is checked before the contents are copied, so an oversized file costs no memory.
    if (size > kMaxJsonFile) {
        throw OperationError(ErrorKind::ModelUnusable, "the model file " + quoted(path) + " is too large (" +
                                                           std::to_string(size) + " bytes) for a configuration");
    }
    in.seekg(0);
    text << in.rdbuf();
    if (in.bad()) {
        throw OperationError(ErrorKind::ModelUnusable, "the model file " + quoted(path) + " cannot be read");
    }
    try {
        // An empty file gets this far and is refused by the parser as invalid JSON. When a name is
        // repeated within an object, the parser keeps the last value.
        return json::parse(text.str());
    } catch (const json::exception& error) {
        throw OperationError(ErrorKind::ModelUnusable,
                             "the model file " + quoted(path) + " is not valid JSON (" + error.what() + ")");
    }
}

// One JSON file's fields, each checked and reported with the file's name.
class Fields {
public:
    // Keeps a reference to `object`, not a copy, so the parsed tree must outlive this object. Once
    // construction succeeds, the other methods can look up keys without asking again whether they
    // have an object.
    Fields(const json& object, std::string path) : object_(object), path_(std::move(path)) {
        if (!object_.is_object()) fail("is not a JSON object");
    }

    // `what` continues a sentence whose subject is the file, so it starts with a verb.
    // [[noreturn]] lets callers go on after the check as if the bad case were gone.
    [[noreturn]] void fail(const std::string& what) const {
        throw OperationError(ErrorKind::ModelUnusable, "the model file " + quoted(path_) + " " + what);
    }
    // `what` finishes the sentence, as in: has a "hidden_size" that is 0, outside 1 to 16384.
    [[noreturn]] void bad(const std::string& key, const std::string& what) const {
        fail("has a \"" + key + "\" that " + what);
    }

    // An explicit null counts as an absent key, so the readers below return their fallback for it
    // instead of refusing the type.
    bool has(const std::string& key) const { return object_.contains(key) && !object_.at(key).is_null(); }

    // The range applies to values from the file only; a fallback is returned unchecked.
    int integer(const std::string& key, int fallback, int low, int high) const {
        if (!has(key)) return fallback;
        return integerValue(object_.at(key), key, low, high);
    }
    bool boolean(const std::string& key, bool fallback) const {
        if (!has(key)) return fallback;
        if (!object_.at(key).is_boolean()) bad(key, "is not true or false");
        return object_.at(key).get<bool>();
    }
    // Both ends are excluded: 1e-5 passes, 0 and 1 are refused.
    double positive(const std::string& key, double fallback) const {
        if (!has(key)) return fallback;
        const json& value = object_.at(key);
        if (!value.is_number() || !(value.get<double>() > 0) || !(value.get<double>() < 1)) {
            bad(key, "is not a number between 0 and 1");
        }
        return value.get<double>();
    }
    std::string text(const std::string& key, const std::string& fallback) const {
        if (!has(key)) return fallback;
        if (!object_.at(key).is_string()) bad(key, "is not a string");
        return object_.at(key).get<std::string>();
    }
    // An empty list is refused rather than replaced by the fallback, so a configuration that was
    // read has at least one convolution.
    std::vector<int> integers(const std::string& key, const std::vector<int>& fallback, int low, int high) const {
        if (!has(key)) return fallback;
        const json& value = object_.at(key);
        if (!value.is_array() || value.empty() || value.size() > static_cast<std::size_t>(kMaxConvLayers)) {
            bad(key, "is not a list of 1 to " + std::to_string(kMaxConvLayers) + " numbers");
        }
        std::vector<int> out;
        for (const json& item : value) out.push_back(integerValue(item, key, low, high));
        return out;
    }

private:
    int integerValue(const json& value, const std::string& key, int low, int high) const {
        // The JSON type decides, not the value: 16.0 is parsed as a floating-point number and
        // refused, as 16.5 and "16" are.
        if (!value.is_number_integer()) bad(key, "is not a whole number");
        const auto number = value.get<long long>();
        // Compared as long long, before the narrowing to int could change the value. A number from
        // 2^63 up turns negative in the conversion above and so falls below `low`, which is 0 or 1
        // in every call.
        if (number < low || number > high) {
            bad(key,
                "is " + std::to_string(number) + ", outside " + std::to_string(low) + " to " + std::to_string(high));
        }
        return static_cast<int>(number);
    }

    const json& object_;
    std::string path_;
};

// `config` must be the same tree that `fields` wraps. `path` is the folder and serves the messages
// about the model as a whole, while `fields` reports on config.json.
void readArchitecture(const Fields& fields, const json& config, const std::string& path) {
    if (!fields.has("architectures")) fields.fail("names no architecture (\"architectures\" is missing)");
    const json& list = config.at("architectures");
    if (!list.is_array()) fields.bad("architectures", "is not a list");
    std::string names;
    bool found = false;
    for (const json& item : list) {
        if (!item.is_string()) fields.bad("architectures", "holds something other than names");
        const auto& name = item.get_ref<const std::string&>();
        // The loop goes on after a match, so that every entry is checked to be a string; the names
        // gathered are used only when none matches.
        found = found || name == "Wav2Vec2ForCTC";
        names += (names.empty() ? "" : ", ") + name;
    }
    if (!found) {
        throw OperationError(ErrorKind::ModelUnusable, "the model in " + quoted(path) +
                                                           " has an unknown architecture (" +
                                                           (names.empty() ? std::string("none named") : names) +
                                                           "): this engine runs Wav2Vec2ForCTC models only");
    }
    // A missing model_type is accepted, since the architecture has already matched.
    const std::string type = fields.text("model_type", "wav2vec2");
    if (type != "wav2vec2") {
        throw OperationError(ErrorKind::ModelUnusable, "the model in " + quoted(path) +
                                                           " has an unknown architecture: " + "model_type " +
                                                           quoted(type) + ", not \"wav2vec2\"");
    }
}

// Fills the network's part of `config`. Some fields bound or divide others, so the order matters:
// hidden_size and the head count come before their division, vocab_size before pad_token_id.
void readNetwork(ModelConfig& config, const Fields& fields) {
    // Absent fields take the defaults of transformers' Wav2Vec2Config, which
    // is what the reference implementation does with them.
    config.convDim = fields.integers("conv_dim", {512, 512, 512, 512, 512, 512, 512}, 1, kMaxChannels);
    config.convKernel = fields.integers("conv_kernel", {10, 3, 3, 3, 3, 2, 2}, 1, kMaxKernel);
    config.convStride = fields.integers("conv_stride", {5, 2, 2, 2, 2, 2, 2}, 1, kMaxKernel);
    // receptiveField indexes convStride with the positions of convKernel, so unequal lengths would
    // read past the end.
    if (config.convKernel.size() != config.convDim.size() || config.convStride.size() != config.convDim.size()) {
        fields.fail("gives conv_dim, conv_kernel and conv_stride of different lengths");
    }
    // The fallback is the length of conv_dim, so the comparison can fail only when the file gives
    // a count itself.
    const int layers =
        fields.integer("num_feat_extract_layers", static_cast<int>(config.convDim.size()), 1, kMaxConvLayers);
    if (layers != static_cast<int>(config.convDim.size())) {
        fields.bad("num_feat_extract_layers", "does not match the length of conv_dim");
    }
    long long hop = 1;
    for (const int stride : config.convStride) {
        hop *= stride;
        // Tested after each factor: the product before is at most 2^20 and a stride at most 2^12,
        // so `hop` stays within 2^32 here, and the hop that is accepted fits the int of
        // hopSamples.
        if (hop > kMaxHop) fields.bad("conv_stride", "makes a hop between frames of more than 2^20 samples");
    }
    config.convBias = fields.boolean("conv_bias", false);
    const std::string norm = fields.text("feat_extract_norm", "group");
    if (norm == "group") {
        config.featureNorm = FeatureNorm::Group;
    } else if (norm == "layer") {
        config.featureNorm = FeatureNorm::Layer;
    } else {
        fields.bad("feat_extract_norm", "is " + quoted(norm) + ", neither \"group\" nor \"layer\"");
    }
    const std::string convActivation = fields.text("feat_extract_activation", "gelu");
    if (convActivation != "gelu") fields.bad("feat_extract_activation", "is " + quoted(convActivation) + ", not gelu");

    config.hiddenSize = fields.integer("hidden_size", 768, 1, kMaxChannels);
    config.numHiddenLayers = fields.integer("num_hidden_layers", 12, 1, kMaxLayers);
    config.numAttentionHeads = fields.integer("num_attention_heads", 12, 1, kMaxHeads);
    config.intermediateSize = fields.integer("intermediate_size", 3072, 1, kMaxIntermediate);
    // Each head takes an equal share of the hidden size: 768 over 12 heads is 64 each.
    if (config.hiddenSize % config.numAttentionHeads != 0) {
        fields.fail("gives a hidden_size (" + std::to_string(config.hiddenSize) + ") that its num_attention_heads (" +
                    std::to_string(config.numAttentionHeads) + ") does not divide");
    }
    const std::string activation = fields.text("hidden_act", "gelu");
    if (activation != "gelu") fields.bad("hidden_act", "is " + quoted(activation) + ", not gelu");
    config.layerNormEps = fields.positive("layer_norm_eps", 1e-5);
    config.numConvPosEmbeddings = fields.integer("num_conv_pos_embeddings", 128, 1, kMaxKernel);
    config.numConvPosEmbeddingGroups = fields.integer("num_conv_pos_embedding_groups", 16, 1, kMaxChannels);
    // A grouped convolution needs its channels to split evenly: 768 in 16 groups is 48 each.
    if (config.hiddenSize % config.numConvPosEmbeddingGroups != 0) {
        fields.fail("gives a hidden_size that its num_conv_pos_embedding_groups does not divide");
    }
    config.doStableLayerNorm = fields.boolean("do_stable_layer_norm", false);
    if (fields.boolean("add_adapter", false)) {
        fields.bad("add_adapter", "is true: models with an adapter after the encoder are not supported");
    }
    config.vocabSize = fields.integer("vocab_size", 32, 1, kMaxVocabulary);
    // The blank must be one of the labels, so its upper limit is the vocab_size just read.
    config.padTokenId = fields.integer("pad_token_id", 0, 0, config.vocabSize - 1);
}

// Inverts the file's map from token to id into a list indexed by id. The count equals vocab_size,
// the ids are in range and none repeats, so together these checks leave no id without a label.
// Needs config.vocabSize to be set.
void readVocabulary(ModelConfig& config, const std::string& path) {
    const json vocabulary = readJson(path);
    const Fields fields(vocabulary, path);
    // Comes before the ids are looked at, so a vocabulary nested by language is reported by its
    // count.
    if (vocabulary.size() != static_cast<std::size_t>(config.vocabSize)) {
        fields.fail("holds " + std::to_string(vocabulary.size()) + " tokens, but config.json's vocab_size is " +
                    std::to_string(config.vocabSize));
    }
    config.labels.assign(static_cast<std::size_t>(config.vocabSize), std::string());
    std::vector<bool> seen(static_cast<std::size_t>(config.vocabSize), false);
    for (const auto& item : vocabulary.items()) {
        if (!item.value().is_number_integer()) fields.fail("gives the token " + quoted(item.key()) + " no number");
        const auto id = item.value().get<long long>();
        if (id < 0 || id >= config.vocabSize) {
            fields.fail("gives the token " + quoted(item.key()) + " the id " + std::to_string(id) + ", outside 0 to " +
                        std::to_string(config.vocabSize - 1));
        }
        if (seen[static_cast<std::size_t>(id)]) fields.fail("gives the id " + std::to_string(id) + " twice");
        seen[static_cast<std::size_t>(id)] = true;
        config.labels[static_cast<std::size_t>(id)] = item.key();
    }
}

}  // namespace

// With the default strides: 5 * 2^6 = 320.
int ModelConfig::hopSamples() const {
    int hop = 1;
    for (const int stride : convStride) hop *= stride;
    return hop;
}

int ModelConfig::receptiveField() const {
    // Back from one output frame through each layer: k + (field - 1) * s.
    long long field = 1;
    // With the default kernels and strides, from the last layer to the first, the field grows 1,
    // 2, 4, 9, 19, 39, 79, 400; the last step is (79 - 1) * 5 + 10.
    for (std::size_t i = convKernel.size(); i-- > 0;) field = (field - 1) * convStride[i] + convKernel[i];
    // Within the limits on layers, kernels and hop the field stays below 2^37: no overflow in long
    // long, but possibly too much for an int, hence the cap.
    return static_cast<int>(std::min<long long>(field, std::numeric_limits<int>::max()));
}

long long ModelConfig::framesFor(long long samples) const {
    const long long field = receptiveField();
    // Needed because integer division rounds towards zero: with a field of 400 and a hop of 320,
    // 399 samples would give -1 / 320 + 1 = 1 frame.
    if (samples < field) return 0;
    return (samples - field) / hopSamples() + 1;
}

ModelConfig readModelConfig(const std::string& folder) {
    ModelConfig config;
    const std::string configPath = joinPath(folder, "config.json");
    const json network = readJson(configPath);
    const Fields fields(network, configPath);
    // Runs before any size is read, so another kind of model is refused by its name and not by
    // some field that differs.
    readArchitecture(fields, network, folder);
    readNetwork(config, fields);

    readVocabulary(config, joinPath(folder, "vocab.json"));
    const std::string tokenizerPath = joinPath(folder, "tokenizer_config.json");
    // This file is optional; without it the delimiter stays "|".
    if (fileExists(tokenizerPath)) {
        const json tokenizer = readJson(tokenizerPath);
        config.wordDelimiter = Fields(tokenizer, tokenizerPath).text("word_delimiter_token", "|");
    }
    // The labels must be filled by now. A delimiter that is not among them is no error and gives
    // -1.
    const auto delimiter = std::find(config.labels.begin(), config.labels.end(), config.wordDelimiter);
    config.wordDelimiterId =
        delimiter == config.labels.end() ? -1 : static_cast<int>(delimiter - config.labels.begin());

    const std::string preprocessorPath = joinPath(folder, "preprocessor_config.json");
    // This file must exist, although each field read from it has a default.
    const json preprocessor = readJson(preprocessorPath);
    const Fields input(preprocessor, preprocessorPath);
    config.doNormalize = input.boolean("do_normalize", true);
    // The wide range lets an ordinary other rate, such as 8000, reach the test below, whose
    // message says which rate is needed.
    config.samplingRate = input.integer("sampling_rate", 16000, 1, 1000000);
    if (config.samplingRate != 16000) {
        input.bad("sampling_rate", "is " + std::to_string(config.samplingRate) + ": the engine feeds 16000 Hz");
    }
    if (input.integer("feature_size", 1, 1, 1000000) != 1) input.bad("feature_size", "is not 1 (one raw waveform)");
    return config;
}

}  // namespace vokt::reference::wav2vec2
