// What a wav2vec2 CTC model folder says of its network: config.json (the
// architecture and its sizes), vocab.json (the labels) and
// preprocessor_config.json (the input). Both layouts of the published models
// are taken: the base one (post-norm transformer layers, group norm in the
// first convolution) and the "stable layer norm" one of the large models
// (pre-norm layers, layer norm in every convolution); anything else is
// refused with a clear OperationError(ModelUnusable).
#ifndef VOKT_REFERENCE_WAV2VEC2_MODEL_CONFIG_H
#define VOKT_REFERENCE_WAV2VEC2_MODEL_CONFIG_H

#include <string>
#include <vector>

namespace vokt::reference::wav2vec2 {

enum class FeatureNorm {
    Group,  // "group": a group norm of one channel per group after the first convolution only
    Layer,  // "layer": a layer norm over the channels after every convolution
};

struct ModelConfig {
    // The convolutional feature encoder, layer by layer.
    std::vector<int> convDim, convKernel, convStride;
    bool convBias = false;
    FeatureNorm featureNorm = FeatureNorm::Group;

    // The transformer.
    int hiddenSize = 0;
    int numHiddenLayers = 0;
    int numAttentionHeads = 0;
    int intermediateSize = 0;
    double layerNormEps = 1e-5;
    int numConvPosEmbeddings = 0;  // the positional convolution's kernel
    int numConvPosEmbeddingGroups = 0;
    bool doStableLayerNorm = false;  // pre-norm layers and a final layer norm

    // The CTC head and its labels.
    int vocabSize = 0;
    int padTokenId = 0;               // the CTC blank
    std::vector<std::string> labels;  // token strings by id, vocabSize of them
    std::string wordDelimiter = "|";  // from tokenizer_config.json when it names one
    int wordDelimiterId = -1;         // its id, or -1 when the vocabulary lacks it

    // The input.
    bool doNormalize = true;  // each clip to zero mean and unit variance
    int samplingRate = 16000;

    // Samples between frames (the product of the strides: 320 for 20 ms).
    int hopSamples() const;
    // Samples that one frame sees (400 for wav2vec2).
    int receptiveField() const;
    // Frames that `samples` samples give: floor((samples - field) / hop) + 1.
    long long framesFor(long long samples) const;
    double frameSeconds() const { return static_cast<double>(hopSamples()) / samplingRate; }
};

// Reads and checks the three files in `folder`. Throws OperationError:
// ModelMissing when one is not there, ModelUnusable when one is not what the
// engine can run ("unknown architecture" when config.json names no
// Wav2Vec2ForCTC).
ModelConfig readModelConfig(const std::string& folder);

}  // namespace vokt::reference::wav2vec2

#endif
