// What the wav2vec2 unit tests write: safetensors files from named tensors,
// and a tiny Wav2Vec2ForCTC of random weights (a folder like the hub's, with
// every tensor the loader reads) that the tests then spoil one way at a time.
#ifndef VOKT_REFERENCE_WAV2VEC2_TEST_MODEL_FILES_H
#define VOKT_REFERENCE_WAV2VEC2_TEST_MODEL_FILES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vokt::reference::wav2vec2::test {

// Builds wav2vec2 model folders in memory and writes them to disk, so tests can damage a model
// before a loader sees it. TinyModel fills a list of RawTensor and three JSON documents from a
// fixed random sequence, and its write() turns the list into one safetensors file through
// safetensorsFile and withLength. Tests change the public JSON and tensors between construction
// and write(). Nothing here checks that shape, dtype and bytes agree, which is what lets a test
// make them disagree. asDType re-encodes a tensor in 16 bits, and testSignal makes audio to feed
// the network.
struct RawTensor {
    std::string name;
    // Goes into the header as it stands, so a test can claim a type that the bytes were not
    // written in.
    std::string dtype = "F32";
    std::vector<std::int64_t> shape;
    // The raw element data, row-major. Its length alone decides the tensor's offsets in the file;
    // the shape plays no part in them.
    std::string bytes;
};

// Truncating matters because tests write over files in a folder already in use: a shorter file
// must not keep the tail of the longer one. The folder has to exist, as a stream creates files but
// not directories.
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The 8-byte little-endian length, the header, the data.
inline std::string withLength(const std::string& header, const std::string& data = "") {
    std::string out(8, '\0');
    const auto size = static_cast<std::uint64_t>(header.size());
    // The shift binds tighter than the mask, so byte i is bits 8i to 8i+7 of the size. A header of
    // 300 bytes (0x12C) gives 0x2C, 0x01 and six zeros, whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i) & 0xFF);
    return out + header + data;
}

// A well-formed file: the tensors' bytes one after the other, in order, the
// header padded with blanks to a multiple of 8 as the format's writer does.
inline std::string safetensorsFile(const std::vector<RawTensor>& tensors,
                                   const nlohmann::json& metadata = nlohmann::json()) {
    // Made an object from the start, so that a file with no tensors still has the header {} and
    // not null.
    nlohmann::json header = nlohmann::json::object();
    if (!metadata.is_null()) header["__metadata__"] = metadata;
    std::string data;
    for (const RawTensor& t : tensors) {
        // Offsets count from the start of the data section, not of the file, so they don't depend
        // on the length of the header. Two tensors of 320 and 768 bytes get [0, 320] and [320,
        // 1088].
        const auto begin = static_cast<std::uint64_t>(data.size());
        data += t.bytes;
        // Keyed by name: a second tensor of the same name replaces the first one's entry, while
        // the bytes of both stay in the data.
        header[t.name] = {
            {"dtype", t.dtype}, {"shape", t.shape}, {"data_offsets", {begin, static_cast<std::uint64_t>(data.size())}}};
    }
    std::string text = header.dump();
    while ((8 + text.size()) % 8 != 0) text += ' ';
    return withLength(text, data);
}

// The product of the dimensions: {8, 1, 10} gives 80, an empty shape 1, and a zero dimension 0.
inline std::int64_t elementsOf(const std::vector<std::int64_t>& shape) {
    std::int64_t n = 1;
    for (const std::int64_t d : shape) n *= d;
    return n;
}

// Copies the floats in the machine's own byte order, which is the file's order on a little-endian
// machine.
inline std::string floatBytes(const std::vector<float>& values) {
    std::string bytes(values.size() * 4, '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The inverse of floatBytes. It reads four bytes to a value whatever dtype says, so it is meant
// for tensors still in F32.
inline std::vector<float> floatsOf(const RawTensor& t) {
    std::vector<float> values(t.bytes.size() / 4);
    std::memcpy(values.data(), t.bytes.data(), values.size() * 4);
    return values;
}

// F16 and BF16 encodings of floats that each represents exactly (the tiny
// model's values are multiples of 1/1024 below 1/4 in magnitude).
inline std::uint16_t halfBits(float value) {
    // Zero has no implicit leading one and an exponent field of 0, which the rebiasing below would
    // turn into -112. Negative zero comes out as plain zero.
    if (value == 0.0f) return 0;
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const std::uint32_t sign = bits >> 31;
    // Moves the exponent from a bias of 127 to one of 15. For 0.25 the field is 125, so the result
    // is 13 and the half is 13 << 10 = 0x3400. It holds for normal halves, with a result from 1 to
    // 30; the smallest nonzero magnitude the tiny model makes, 1/1024, gives 5.
    const int exponent = static_cast<int>(bits >> 23 & 0xFF) - 127 + 15;
    // Drops the low 13 mantissa bits without rounding, which loses nothing as long as they are
    // zero.
    const std::uint32_t mantissa = bits >> 13 & 0x3FF;
    return static_cast<std::uint16_t>(sign << 15 | static_cast<std::uint32_t>(exponent) << 10 | mantissa);
}

// Returns a copy with each F32 value in two bytes. "F16" goes through halfBits; another name takes
// the BF16 path but is still written to the header as given.
inline RawTensor asDType(const RawTensor& t, const std::string& dtype) {
    RawTensor out = t;
    out.dtype = dtype;
    const std::vector<float> values = floatsOf(t);
    out.bytes.assign(values.size() * 2, '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint16_t bits;
        if (dtype == "F16") {
            bits = halfBits(values[i]);
        } else {
            std::uint32_t full;
            std::memcpy(&full, &values[i], 4);
            // BF16 is the upper half of an F32: 1.0 is 0x3F800000 and becomes 0x3F80.
            bits = static_cast<std::uint16_t>(full >> 16);
        }
        std::memcpy(&out.bytes[i * 2], &bits, 2);
    }
    return out;
}

// A Wav2Vec2ForCTC of a few thousand weights: two convolutions of 8
// channels (a hop of 10 samples, a field of 20), two layers of 16, two heads,
// six labels.
class TinyModel {
public:
    // Two models built with the same flag are identical, since the generator starts from the same
    // state. The flag picks a layout: without it one norm follows the first convolution and the
    // convolutions have no bias; with it both convolutions have a bias and a norm. The shapes
    // below repeat the numbers in config by hand, so a change to one needs the other.
    explicit TinyModel(bool stableLayerNorm = false) {
        config = {{"architectures", {"Wav2Vec2ForCTC"}},
                  {"model_type", "wav2vec2"},
                  {"conv_dim", {8, 8}},
                  {"conv_kernel", {10, 3}},
                  {"conv_stride", {5, 2}},
                  {"conv_bias", stableLayerNorm},
                  {"feat_extract_norm", stableLayerNorm ? "layer" : "group"},
                  {"feat_extract_activation", "gelu"},
                  {"num_feat_extract_layers", 2},
                  {"hidden_size", 16},
                  {"num_hidden_layers", 2},
                  {"num_attention_heads", 2},
                  {"intermediate_size", 32},
                  {"hidden_act", "gelu"},
                  {"layer_norm_eps", 1e-5},
                  {"num_conv_pos_embeddings", 4},
                  {"num_conv_pos_embedding_groups", 2},
                  {"do_stable_layer_norm", stableLayerNorm},
                  {"vocab_size", 6},
                  {"pad_token_id", 0}};
        vocab = {{"<pad>", 0}, {"<s>", 1}, {"</s>", 2}, {"<unk>", 3}, {"|", 4}, {"A", 5}};
        preprocessor = {{"do_normalize", true}, {"feature_size", 1}, {"sampling_rate", 16000}};

        const bool layerNorm = stableLayerNorm;
        add("wav2vec2.feature_extractor.conv_layers.0.conv.weight", {8, 1, 10}, 0.25f);
        add("wav2vec2.feature_extractor.conv_layers.1.conv.weight", {8, 8, 3}, 0.2f);
        if (layerNorm) {
            for (int i = 0; i < 2; ++i) {
                const std::string prefix = "wav2vec2.feature_extractor.conv_layers." + std::to_string(i) + ".";
                add(prefix + "conv.bias", {8}, 0.05f);
                add(prefix + "layer_norm.weight", {8}, 0.1f, 1.0f);
                add(prefix + "layer_norm.bias", {8}, 0.05f);
            }
        } else {
            add("wav2vec2.feature_extractor.conv_layers.0.layer_norm.weight", {8}, 0.1f, 1.0f);
            add("wav2vec2.feature_extractor.conv_layers.0.layer_norm.bias", {8}, 0.05f);
        }
        add("wav2vec2.feature_projection.layer_norm.weight", {8}, 0.1f, 1.0f);
        add("wav2vec2.feature_projection.layer_norm.bias", {8}, 0.05f);
        add("wav2vec2.feature_projection.projection.weight", {16, 8}, 0.24f);
        add("wav2vec2.feature_projection.projection.bias", {16}, 0.05f);
        // One gain for each of the 4 kernel positions. weight_v beside it has 8 input channels
        // because the 16 hidden ones are split into 2 groups.
        add("wav2vec2.encoder.pos_conv_embed.conv.weight_g", {1, 1, 4}, 0.1f, 0.5f);
        add("wav2vec2.encoder.pos_conv_embed.conv.weight_v", {16, 8, 4}, 0.24f);
        add("wav2vec2.encoder.pos_conv_embed.conv.bias", {16}, 0.05f);
        add("wav2vec2.encoder.layer_norm.weight", {16}, 0.1f, 1.0f);
        add("wav2vec2.encoder.layer_norm.bias", {16}, 0.05f);
        for (int l = 0; l < 2; ++l) {
            const std::string prefix = "wav2vec2.encoder.layers." + std::to_string(l) + ".";
            for (const char* projection : {"q_proj", "k_proj", "v_proj", "out_proj"}) {
                add(prefix + "attention." + projection + ".weight", {16, 16}, 0.24f);
                add(prefix + "attention." + projection + ".bias", {16}, 0.05f);
            }
            add(prefix + "layer_norm.weight", {16}, 0.1f, 1.0f);
            add(prefix + "layer_norm.bias", {16}, 0.05f);
            add(prefix + "feed_forward.intermediate_dense.weight", {32, 16}, 0.24f);
            add(prefix + "feed_forward.intermediate_dense.bias", {32}, 0.05f);
            add(prefix + "feed_forward.output_dense.weight", {16, 32}, 0.17f);
            add(prefix + "feed_forward.output_dense.bias", {16}, 0.05f);
            add(prefix + "final_layer_norm.weight", {16}, 0.1f, 1.0f);
            add(prefix + "final_layer_norm.bias", {16}, 0.05f);
        }
        add("lm_head.weight", {6, 16}, 0.24f);
        add("lm_head.bias", {6}, 0.05f);
        // What the pretraining head leaves in published files, which the
        // loader must pass over.
        add("wav2vec2.masked_spec_embed", {16}, 0.2f);
    }

    // The pointer goes into the vector, so remove() or a copy assigned over the tensors makes it
    // stale. It is null when no tensor has the name.
    RawTensor* tensor(const std::string& name) {
        for (RawTensor& t : tensors) {
            if (t.name == name) return &t;
        }
        return nullptr;
    }
    void remove(const std::string& name) {
        tensors.erase(
            std::remove_if(tensors.begin(), tensors.end(), [&](const RawTensor& t) { return t.name == name; }),
            tensors.end());
    }

    void write(const std::string& folder) const {
        writeFile(folder + "/config.json", config.dump(2));
        writeFile(folder + "/vocab.json", vocab.dump());
        writeFile(folder + "/preprocessor_config.json", preprocessor.dump(2));
        writeFile(folder + "/model.safetensors", safetensorsFile(tensors, {{"format", "pt"}}));
    }

    nlohmann::json config, vocab, preprocessor;
    std::vector<RawTensor> tensors;

private:
    // Values exact in F16 and BF16 alike: k/1024 with |k| < 256 about 0,
    // k/128 about `centre`.
    void add(const std::string& name, std::vector<std::int64_t> shape, float spread, float centre = 0.0f) {
        std::vector<float> values(static_cast<std::size_t>(elementsOf(shape)));
        for (float& v : values) {
            // One generator runs through all the tensors in the order of the add() calls, so
            // adding or moving a call changes the values of the tensors after it. The product
            // wraps modulo 2^64.
            state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
            // The top 53 bits fill a double exactly, giving a value in [0, 1) that is then
            // stretched to [-1, 1).
            const double unit = static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
            if (centre == 0.0f) {
                // The clamp matters for a spread of 0.25, where a draw of -1 would give -256; 255
                // is the largest step count that stays below 1/4 and fits the 8 significant bits
                // of BF16.
                v = static_cast<float>(std::clamp(std::round(spread * unit * 1024.0), -255.0, 255.0) / 1024.0);
            } else {
                // With centre 1 and spread 0.1, a draw of 0.5 gives 1.05 * 128 = 134.4, so
                // 134/128. The counts stay below 256 and so fit 8 significant bits too.
                v = static_cast<float>(std::round((centre + spread * unit) * 128.0) / 128.0);
            }
        }
        tensors.push_back(RawTensor{name, "F32", std::move(shape), floatBytes(values)});
    }

    std::uint64_t state_ = 42;
};

// A test signal: a few tones and a little noise, 16-bit.
inline std::vector<std::int16_t> testSignal(std::size_t samples, unsigned seed = 1) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<std::int16_t> out(samples);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < samples; ++i) {
        state = state * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / 16000.0;
        const double noise = (static_cast<double>(state >> 8) / static_cast<double>(1u << 24) - 0.5) * 0.1;
        const double v = 0.3 * std::sin(2 * kPi * 220 * t) + 0.2 * std::sin(2 * kPi * 1250 * t + seed) + noise;
        // The tones and noise reach at most 0.3 + 0.2 + 0.05 = 0.55, and the 3 Hz envelope stays
        // within 0 to 1, so the result is at most about 18022 and fits 16 bits without clipping.
        out[i] = static_cast<std::int16_t>(std::lround(v * 32767.0 * (0.5 + 0.5 * std::sin(2 * kPi * 3 * t))));
    }
    return out;
}

}  // namespace vokt::reference::wav2vec2::test

#endif
