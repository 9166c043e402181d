#include <vokt/reference/wav2vec2/wav2vec2_model.h>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/stat.h>

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <ATen/core/dispatch/Dispatcher.h>
#include <ATen/core/stack.h>
#include <c10/core/InferenceMode.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include <vokt/reference/operation_error.h>
#include <vokt/reference/wav2vec2/safetensors.h>

#include "window_plan.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "safetensors data is little-endian, read as it lies");

namespace vokt::reference::wav2vec2 {

namespace {

// The feature encoder's first layers give 512 channels at 3,200 frames a
// second: 6.5 MB a second of audio, twice over while the group norm runs. In
// fp32, windows of up to kWholeWindowFrames (15 s: at most 200 MB) run them
// over the whole window at once, as transformers does, to the bit. Longer
// windows, and int8, where the bits are not the point, run the encoder in
// pieces of kEncoderChunkFrames (1 s: about 10 MB at a time, and faster, the
// pieces staying in cache); the features then differ from the whole window's
// in the last bits, the log-probabilities by up to about 2e-3.
constexpr long long kWholeWindowFrames = 750;
constexpr long long kEncoderChunkFrames = 50;
// Attention scores of at most this many bytes at a time: heads are taken in
// groups small enough for it.
constexpr long long kScoreBytes = 32LL << 20;
// The feature extractor's variance floor (zero_mean_unit_var_norm).
constexpr double kNormalizeEps = 1e-7;
// nn.GroupNorm's and nn.LayerNorm's default, used by the convolutions.
constexpr double kConvNormEps = 1e-5;

std::string errorText(const c10::Error& error) { return error.what_without_backtrace(); }

// The number of threads, for libtorch and OpenBLAS together.
//
// Debian's libtorch runs its intra-op work on an OpenMP (libgomp) pool and
// calls OpenBLAS (the pthread build) for matrix products, and OpenBLAS keeps a
// pool of its own, one thread per core by default. Left at their defaults,
// both pools start a thread per core and spin against each other: one 5 s
// pass then took 2.4 to 6.9 s against 0.76 s with both at one thread. So both
// are set to the same count, OpenBLAS through its own function when it is the
// BLAS in the process (found with dlsym, so that another BLAS still links).
// The inter-op pool serves only TorchScript's forks, which this code never
// makes: one thread, set once, before any parallel work (libtorch refuses it
// later).
constexpr int kPrimitiveCacheCapacity = 8;
void boundPrimitiveCache();

void useThreads(int threads) {
    boundPrimitiveCache();
    static std::once_flag interop;
    std::call_once(interop, [] {
        try {
            at::set_num_interop_threads(1);
        } catch (const c10::Error&) {
            // Already set, or parallel work has started: nothing to do.
        }
    });
    // libtorch keeps the count per thread, applied lazily from a global one:
    // set it whenever this thread's differs.
    if (at::get_num_threads() != threads) at::set_num_threads(threads);
    using SetThreads = void (*)(int);
    static const auto openblasSetThreads =
        reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    static std::atomic<int> blasThreads{0};
    if (openblasSetThreads != nullptr && blasThreads.exchange(threads) != threads) openblasSetThreads(threads);
}

// oneDNN, which runs libtorch's int8 products and its convolutions, keeps
// every primitive it builds in a process-wide cache, one for each shape of
// input: each recording of a new length adds its own, and a worker that
// hears a corpus of recordings of every length grew from 340 to 790 MB over
// 80 of them. Building a primitive anew costs nothing that was measurable
// against the pass itself, so the cache is kept to the few shapes that one
// recording's windows use (found with dlsym, so that a libtorch without
// oneDNN still links).
void boundPrimitiveCache() {
    static std::once_flag once;
    std::call_once(once, [] {
        using SetCapacity = int (*)(int);
        if (const auto setCapacity =
                reinterpret_cast<SetCapacity>(::dlsym(RTLD_DEFAULT, "dnnl_set_primitive_cache_capacity")))
            setCapacity(kPrimitiveCacheCapacity);
    });
}

// quantized::linear_prepack and quantized::linear_dynamic, reached through
// the dispatcher: the packed weights' C++ type (PackedLinearWeightsOnednn)
// cannot be compiled from Debian's headers (OnednnUtils.h needs ideep.hpp,
// which is not shipped), so the operators are called boxed and the packed
// weights held as an IValue.
struct QuantizedOps {
    c10::OperatorHandle prepack;
    c10::OperatorHandle linearDynamic;

    static const QuantizedOps& get() {
        static const QuantizedOps ops{c10::Dispatcher::singleton().findSchemaOrThrow("quantized::linear_prepack", ""),
                                      c10::Dispatcher::singleton().findSchemaOrThrow("quantized::linear_dynamic", "")};
        return ops;
    }
};

// A linear layer, fp32 or int8.
//
// int8: the weights prepacked, one scale per output channel; the
// activations quantized by linear_dynamic with one scale for the whole
// matrix, after each row (frame) is divided by its largest magnitude, which
// is multiplied back into the product with the bias. That makes the scale in
// effect one per frame: frames of loud and of quiet activations no longer
// share one step. On the fixture's clips it halves the deviation from fp32
// (mean |log p| 0.85 to 0.39, the best label the same on 98 % of frames
// rather than 96 %), for no measurable time.
struct Linear {
    at::Tensor weight;  // fp32: [out, in]
    at::Tensor bias;    // [out]
    c10::IValue packed;
    bool quantized = false;

    at::Tensor operator()(const at::Tensor& x) const {
        if (!quantized) return at::linear(x, weight, bias);
        const at::Tensor scale = x.abs().amax({1}, true).clamp_min(1e-30f);
        torch::jit::Stack stack{x / scale, packed, false};
        QuantizedOps::get().linearDynamic.callBoxed(&stack);
        return at::addcmul(bias, stack.at(0).toTensor(), scale);
    }
};

Linear fp32Linear(at::Tensor weight, at::Tensor bias) {
    Linear linear;
    linear.weight = std::move(weight);
    linear.bias = std::move(bias);
    return linear;
}

// Symmetric int8, one scale per output channel (its largest magnitude over
// 127), so that no row is quantized on another's range.
Linear int8Linear(const at::Tensor& weight, const at::Tensor& bias) {
    const auto& ops = QuantizedOps::get();
    const at::Tensor scales = (weight.abs().amax({1}) / 127.0).clamp_min(1e-12).to(at::kDouble);
    const at::Tensor zeroPoints = at::zeros({weight.size(0)}, at::kLong);
    const at::Tensor quantized = at::quantize_per_channel(weight, scales, zeroPoints, 0, at::kQInt8);
    torch::jit::Stack stack{quantized, c10::optional<at::Tensor>()};
    ops.prepack.callBoxed(&stack);
    Linear linear;
    linear.bias = bias;
    linear.packed = stack.at(0);
    linear.quantized = true;
    // oneDNN's packed weights (PackedLinearWeightsOnednn in libtorch 1.13)
    // are a reordered copy; the int8 tensor that they were made from is kept
    // beside them only for unpack(), which nothing here calls. Its storage,
    // shared with `quantized`, is released: the int8 weights then take their
    // size once in memory rather than twice (85 MB less for the base model).
    // Only for oneDNN, the engine whose code this was checked against.
    if (at::globalContext().qEngine() == at::QEngine::ONEDNN) {
        quantized.storage().unsafeGetStorageImpl()->reset();
    }
    return linear;
}

struct EncoderLayer {
    Linear q, k, v;  // fp32: as stored, q scaled after its product as transformers does it
    Linear qkv;      // int8: q, k and v in one product, q's weights already scaled
    Linear out;
    Linear intermediate;
    Linear output;
    at::Tensor attentionNormWeight, attentionNormBias;  // layer_norm
    at::Tensor finalNormWeight, finalNormBias;          // final_layer_norm
};

// The weights are read and converted through temporaries of a few MB each,
// which glibc keeps in its heap once freed (its mmap threshold rises with
// the first large blocks freed): handed back after each layer, they cost
// no more than one layer's worth at the peak of a load.
void releaseFreedMemory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::vector<std::int64_t> dims(std::initializer_list<long long> values) {
    return std::vector<std::int64_t>(values.begin(), values.end());
}

// Reads the weights of one file, each checked against the shape that the
// configuration asks for, into fp32 tensors of their own.
class WeightReader {
public:
    explicit WeightReader(const std::string& path) : file_(path) {}

    const std::string& path() const { return file_.path(); }
    bool has(const std::string& name) const { return file_.find(name) != nullptr; }

    at::Tensor take(const std::string& name, const std::vector<std::int64_t>& shape) const {
        const TensorEntry* entry = file_.find(name);
        if (entry == nullptr) fail("has no tensor " + quoted(name) + ", which the configuration needs");
        if (entry->shape != shape) {
            fail("holds tensor " + quoted(name) + " of shape " + shapeText(entry->shape) +
                 ", but the configuration asks for " + shapeText(shape));
        }
        at::ScalarType type;
        switch (entry->dtype) {
            case DType::F32:
                type = at::kFloat;
                break;
            case DType::F16:
                type = at::kHalf;
                break;
            case DType::BF16:
                type = at::kBFloat16;
                break;
            default:
                fail("holds tensor " + quoted(name) + " as " + dtypeName(entry->dtype) +
                     ", not as floating point (F32, F16 or BF16)");
        }
        at::Tensor tensor = at::empty(shape, at::TensorOptions().dtype(type));
        file_.read(*entry, tensor.data_ptr());
        if (type != at::kFloat) tensor = tensor.to(at::kFloat);
        if (!at::isfinite(tensor).all().item<bool>()) {
            fail("holds tensor " + quoted(name) + " with values that are not finite");
        }
        return tensor;
    }

    // A linear layer's weight [out, in] and bias [out], in that order.
    std::pair<at::Tensor, at::Tensor> takeLinear(const std::string& name, long long out, long long in) const {
        at::Tensor weight = take(name + ".weight", dims({out, in}));
        return {std::move(weight), take(name + ".bias", dims({out}))};
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw OperationError(ErrorKind::ModelUnusable, "the model file " + quoted(file_.path()) + " " + what);
    }

private:
    SafetensorsFile file_;
};

}  // namespace

struct Model::Weights {
    std::string folder;
    ModelConfig config;
    Precision precision = Precision::Fp32;

    std::vector<at::Tensor> convWeight, convBias;          // bias undefined without conv_bias
    std::vector<at::Tensor> convNormWeight, convNormBias;  // group: the first layer's only; layer: every layer's
    at::Tensor projectionNormWeight, projectionNormBias;
    Linear projection;
    at::Tensor positionWeight, positionBias;  // weight norm folded
    at::Tensor encoderNormWeight, encoderNormBias;
    std::vector<EncoderLayer> layers;
    double scaling = 1.0;  // head_dim^-0.5, of the attention's queries
    Linear head;

    void load(const WeightReader& reader);

    // The group norm of the first convolution as an affine map per channel,
    // its statistics those of `samples` samples at `x`.
    struct GroupNormMap {
        at::Tensor scale, shift;  // [1, channels, 1]
    };
    GroupNormMap groupNormMap(const float* x, long long samples) const;

    // The stages of one window: `x` holds its normalised samples. With a
    // group norm map (the clip's, for a clip of several windows), the
    // encoder runs in pieces and normalises with it; without one, with the
    // window's own statistics.
    at::Tensor features(const float* x, long long samples, const GroupNormMap* group) const;  // [frames, conv_dim[-1]]
    at::Tensor attention(const at::Tensor& h, const EncoderLayer& layer) const;
    at::Tensor encode(at::Tensor h) const;  // [frames, hidden] -> [frames, hidden]
    at::Tensor logProbabilities(const float* x, long long samples, const GroupNormMap* group) const;  // [frames, vocab]
};

void Model::Weights::load(const WeightReader& reader) {
    const ModelConfig& c = config;
    const long long hidden = c.hiddenSize;
    const std::string base = "wav2vec2.";
    const bool int8 = precision == Precision::Int8;

    for (std::size_t i = 0; i < c.convDim.size(); ++i) {
        const std::string prefix = base + "feature_extractor.conv_layers." + std::to_string(i) + ".";
        const long long in = i == 0 ? 1 : c.convDim[i - 1];
        convWeight.push_back(reader.take(prefix + "conv.weight", dims({c.convDim[i], in, c.convKernel[i]})));
        convBias.push_back(c.convBias ? reader.take(prefix + "conv.bias", dims({c.convDim[i]})) : at::Tensor());
        if (c.featureNorm == FeatureNorm::Layer || i == 0) {
            convNormWeight.push_back(reader.take(prefix + "layer_norm.weight", dims({c.convDim[i]})));
            convNormBias.push_back(reader.take(prefix + "layer_norm.bias", dims({c.convDim[i]})));
        }
    }
    const long long features = c.convDim.back();
    projectionNormWeight = reader.take(base + "feature_projection.layer_norm.weight", dims({features}));
    projectionNormBias = reader.take(base + "feature_projection.layer_norm.bias", dims({features}));
    {
        auto [weight, bias] = reader.takeLinear(base + "feature_projection.projection", hidden, features);
        projection = fp32Linear(weight, bias);
    }

    // The positional convolution, stored with weight norm over dim 2 (the
    // kernel): weight = g * v / |v|, the norm over the other two dimensions.
    // Old checkpoints name the parts weight_g and weight_v, those saved with
    // torch's parametrizations original0 and original1; a folded weight is
    // taken as it is.
    const std::string position = base + "encoder.pos_conv_embed.conv.";
    const auto positionShape = dims({hidden, hidden / c.numConvPosEmbeddingGroups, c.numConvPosEmbeddings});
    const auto gainShape = dims({1, 1, c.numConvPosEmbeddings});
    if (reader.has(position + "weight_v") || reader.has(position + "weight_g")) {
        const at::Tensor direction = reader.take(position + "weight_v", positionShape);
        positionWeight = at::_weight_norm(direction, reader.take(position + "weight_g", gainShape), 2);
    } else if (reader.has(position + "parametrizations.weight.original1")) {
        const at::Tensor direction = reader.take(position + "parametrizations.weight.original1", positionShape);
        positionWeight =
            at::_weight_norm(direction, reader.take(position + "parametrizations.weight.original0", gainShape), 2);
    } else if (reader.has(position + "weight")) {
        positionWeight = reader.take(position + "weight", positionShape);
    } else {
        reader.fail("has no weight of the positional convolution (" + quoted(position + "weight_v") + " and " +
                    quoted(position + "weight_g") + ", or their parametrizations)");
    }
    positionWeight = positionWeight.contiguous();
    positionBias = reader.take(position + "bias", dims({hidden}));
    encoderNormWeight = reader.take(base + "encoder.layer_norm.weight", dims({hidden}));
    encoderNormBias = reader.take(base + "encoder.layer_norm.bias", dims({hidden}));

    scaling = 1.0 / std::sqrt(static_cast<double>(hidden / c.numAttentionHeads));
    for (int l = 0; l < c.numHiddenLayers; ++l) {
        const std::string prefix = base + "encoder.layers." + std::to_string(l) + ".";
        const auto take = [&](const std::string& name, std::vector<std::int64_t> shape) {
            return reader.take(prefix + name, shape);
        };
        const auto linear = [&](const std::string& name, long long out, long long in) {
            auto [weight, bias] = reader.takeLinear(prefix + name, out, in);
            return int8 ? int8Linear(weight, bias) : fp32Linear(weight, bias);
        };
        EncoderLayer layer;
        auto [q, qb] = reader.takeLinear(prefix + "attention.q_proj", hidden, hidden);
        auto [k, kb] = reader.takeLinear(prefix + "attention.k_proj", hidden, hidden);
        auto [v, vb] = reader.takeLinear(prefix + "attention.v_proj", hidden, hidden);
        if (int8) {
            // One product for the three; scaling q's weights and bias instead
            // of its output is the same product.
            layer.qkv = int8Linear(at::cat({q * scaling, k, v}), at::cat({qb * scaling, kb, vb}));
        } else {
            // Three products, as transformers makes them: one of three
            // times the width rounds differently in OpenBLAS.
            layer.q = fp32Linear(q, qb);
            layer.k = fp32Linear(k, kb);
            layer.v = fp32Linear(v, vb);
        }
        layer.out = linear("attention.out_proj", hidden, hidden);
        layer.intermediate = linear("feed_forward.intermediate_dense", c.intermediateSize, hidden);
        layer.output = linear("feed_forward.output_dense", hidden, c.intermediateSize);
        layer.attentionNormWeight = take("layer_norm.weight", dims({hidden}));
        layer.attentionNormBias = take("layer_norm.bias", dims({hidden}));
        layer.finalNormWeight = take("final_layer_norm.weight", dims({hidden}));
        layer.finalNormBias = take("final_layer_norm.bias", dims({hidden}));
        layers.push_back(std::move(layer));
        releaseFreedMemory();
    }
    auto [headWeight, headBias] = reader.takeLinear("lm_head", c.vocabSize, hidden);
    head = fp32Linear(headWeight, headBias);
}

Model::Weights::GroupNormMap Model::Weights::groupNormMap(const float* x, long long samples) const {
    // Group norm normalises each channel of the first convolution over time.
    // That convolution's output y_t = w . p_t + b is linear in the input
    // patches p_t, so its mean and variance per channel follow from the
    // patches' mean m and covariance S: w . m + b and w' S w, found here in
    // double, without the convolution's output (6.5 MB a second of audio).
    const ModelConfig& c = config;
    const int k = c.convKernel[0];
    const int s = c.convStride[0];
    const long long count = (samples - k) / s + 1;
    std::vector<double> mean(static_cast<std::size_t>(k), 0.0);
    std::vector<double> moment(static_cast<std::size_t>(k) * k, 0.0);
    for (long long t = 0; t < count; ++t) {
        const float* p = x + t * s;
        for (int i = 0; i < k; ++i) {
            const double pi = p[i];
            mean[i] += pi;
            for (int j = i; j < k; ++j) moment[i * k + j] += pi * p[j];
        }
    }
    at::Tensor covariance = at::empty({k, k}, at::kDouble);
    auto* cov = covariance.data_ptr<double>();
    for (int i = 0; i < k; ++i) mean[i] /= static_cast<double>(count);
    for (int i = 0; i < k; ++i) {
        for (int j = i; j < k; ++j) {
            cov[i * k + j] = cov[j * k + i] = moment[i * k + j] / static_cast<double>(count) - mean[i] * mean[j];
        }
    }
    const at::Tensor w = convWeight[0].reshape({c.convDim[0], k}).to(at::kDouble);
    at::Tensor channelMean = at::mv(w, at::from_blob(mean.data(), {k}, at::kDouble));
    if (convBias[0].defined()) channelMean = channelMean + convBias[0].to(at::kDouble);
    const at::Tensor variance = (at::mm(w, covariance) * w).sum(1).clamp_min(0.0);
    const at::Tensor scale = convNormWeight[0].to(at::kDouble) / at::sqrt(variance + kConvNormEps);
    return GroupNormMap{scale.to(at::kFloat).reshape({1, -1, 1}),
                        (convNormBias[0].to(at::kDouble) - channelMean * scale).to(at::kFloat).reshape({1, -1, 1})};
}

at::Tensor Model::Weights::features(const float* x, long long samples, const GroupNormMap* group) const {
    const ModelConfig& c = config;
    const auto layers = static_cast<int>(c.convDim.size());
    const long long frames = c.framesFor(samples);
    // from_blob does not take a const pointer; nothing writes through it.
    float* input = const_cast<float*>(x);
    const auto normalize = [&](at::Tensor& h, int i) {
        if (c.featureNorm == FeatureNorm::Layer) {
            h = at::layer_norm(h.transpose(1, 2), {c.convDim[i]}, convNormWeight[i], convNormBias[i], kConvNormEps)
                    .transpose(1, 2);
        } else if (i == 0) {
            h.mul_(group->scale).add_(group->shift);
        }
    };

    if (group == nullptr && precision == Precision::Fp32 && frames <= kWholeWindowFrames) {
        // As transformers runs it, operator for operator: to the bit the same
        // on the same libtorch and thread count.
        at::Tensor h = at::from_blob(input, {1, 1, samples}, at::kFloat);
        for (int i = 0; i < layers; ++i) {
            h = at::conv1d(h, convWeight[i], convBias[i], {c.convStride[i]});
            if (c.featureNorm == FeatureNorm::Group && i == 0) {
                h = at::group_norm(h, c.convDim[0], convNormWeight[0], convNormBias[0], kConvNormEps);
            } else {
                normalize(h, i);
            }
            at::gelu_(h);
        }
        return h[0].t();
    }

    // Piece by piece: each piece runs every layer on the samples that its
    // frames see.
    GroupNormMap own;
    if (c.featureNorm == FeatureNorm::Group && group == nullptr) {
        own = groupNormMap(x, samples);
        group = &own;
    }
    const int hop = c.hopSamples();
    const int field = c.receptiveField();
    at::Tensor out = at::empty({frames, c.convDim.back()}, at::kFloat);
    for (long long first = 0; first < frames; first += kEncoderChunkFrames) {
        const long long count = std::min(kEncoderChunkFrames, frames - first);
        const long long length = (count - 1) * hop + field;
        at::Tensor h = at::from_blob(input + first * hop, {1, 1, length}, at::kFloat);
        for (int i = 0; i < layers; ++i) {
            h = at::conv1d(h, convWeight[i], convBias[i], {c.convStride[i]});
            normalize(h, i);
            at::gelu_(h);
        }
        out.narrow(0, first, count).copy_(h[0].t());
    }
    return out;
}

at::Tensor Model::Weights::attention(const at::Tensor& h, const EncoderLayer& layer) const {
    const long long frames = h.size(0);
    const long long hidden = config.hiddenSize;
    const long long heads = config.numAttentionHeads;
    const long long width = hidden / heads;
    // Each [heads, frames, width], contiguous, as transformers lays them out.
    const auto byHead = [&](const at::Tensor& x) {
        return x.view({frames, heads, width}).transpose(0, 1).contiguous();
    };
    at::Tensor q, k, v;
    if (layer.qkv.quantized) {
        const at::Tensor qkv = layer.qkv(h);
        q = byHead(qkv.narrow(1, 0, hidden));
        k = byHead(qkv.narrow(1, hidden, hidden));
        v = byHead(qkv.narrow(1, 2 * hidden, hidden));
    } else {
        q = byHead(layer.q(h) * scaling);
        k = byHead(layer.k(h));
        v = byHead(layer.v(h));
    }
    // Heads in groups whose scores fit kScoreBytes; each head's products
    // are its own, so the grouping changes no result.
    const long long perGroup = std::clamp<long long>(kScoreBytes / (frames * frames * 4), 1, heads);
    at::Tensor context = at::empty({frames, heads, width}, at::kFloat);
    for (long long first = 0; first < heads; first += perGroup) {
        const long long n = std::min(perGroup, heads - first);
        const at::Tensor scores = at::bmm(q.narrow(0, first, n), k.narrow(0, first, n).transpose(1, 2));
        const at::Tensor weights = at::softmax(scores, -1);
        context.narrow(1, first, n).copy_(at::bmm(weights, v.narrow(0, first, n)).transpose(0, 1));
    }
    return layer.out(context.view({frames, hidden}));
}

at::Tensor Model::Weights::encode(at::Tensor h) const {
    const ModelConfig& c = config;
    const std::vector<std::int64_t> shape{c.hiddenSize};
    const double eps = c.layerNormEps;
    const long long frames = h.size(0);

    // The positional convolution pads by half its kernel on both sides; an
    // even kernel gives one frame too many, which is dropped.
    at::Tensor position = at::conv1d(h.t().unsqueeze(0), positionWeight, positionBias, {1},
                                     {c.numConvPosEmbeddings / 2}, {1}, c.numConvPosEmbeddingGroups);
    position = at::gelu(position.narrow(2, 0, frames))[0].t();
    h = h + position;
    if (!c.doStableLayerNorm) h = at::layer_norm(h, shape, encoderNormWeight, encoderNormBias, eps);

    for (const EncoderLayer& layer : layers) {
        const auto feedForward = [&](const at::Tensor& x) { return layer.output(at::gelu(layer.intermediate(x))); };
        if (c.doStableLayerNorm) {
            h = h + attention(at::layer_norm(h, shape, layer.attentionNormWeight, layer.attentionNormBias, eps), layer);
            h = h + feedForward(at::layer_norm(h, shape, layer.finalNormWeight, layer.finalNormBias, eps));
        } else {
            h = at::layer_norm(h + attention(h, layer), shape, layer.attentionNormWeight, layer.attentionNormBias, eps);
            h = at::layer_norm(h + feedForward(h), shape, layer.finalNormWeight, layer.finalNormBias, eps);
        }
    }
    if (c.doStableLayerNorm) h = at::layer_norm(h, shape, encoderNormWeight, encoderNormBias, eps);
    return h;
}

at::Tensor Model::Weights::logProbabilities(const float* x, long long samples, const GroupNormMap* group) const {
    const at::Tensor features = this->features(x, samples, group);
    const at::Tensor normed =
        at::layer_norm(features, {features.size(1)}, projectionNormWeight, projectionNormBias, config.layerNormEps);
    return at::log_softmax(head(encode(projection(normed))), 1);
}

namespace {

// The process-wide cache: one set of weights per folder and precision, for
// as long as a model holds them. The files' identities are part of the key,
// so a folder whose files were replaced is read again.
struct CacheKey {
    std::string folder;
    Precision precision;
    std::vector<long long> files;  // device, inode, size, mtime of each file (-1: none)
    bool operator<(const CacheKey& other) const {
        return std::tie(folder, precision, files) < std::tie(other.folder, other.precision, other.files);
    }
};

CacheKey cacheKey(const std::string& folder, Precision precision) {
    std::error_code error;
    const auto canonical = std::filesystem::canonical(folder, error);
    CacheKey key{error ? folder : canonical.string(), precision, {}};
    for (const char* name :
         {"config.json", "vocab.json", "preprocessor_config.json", "tokenizer_config.json", "model.safetensors"}) {
        struct stat info {};
        if (::stat(joinPath(key.folder, name).c_str(), &info) == 0) {
            key.files.insert(key.files.end(),
                             {static_cast<long long>(info.st_dev), static_cast<long long>(info.st_ino),
                              static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                              static_cast<long long>(info.st_mtim.tv_nsec)});
        } else {
            key.files.push_back(-1);
        }
    }
    return key;
}

std::mutex cacheMutex;
std::map<CacheKey, std::weak_ptr<const Model::Weights>> cache;

std::shared_ptr<const Model::Weights> loadWeights(const std::string& folder, Precision precision) {
    auto weights = std::make_shared<Model::Weights>();
    weights->folder = folder;
    weights->precision = precision;
    weights->config = readModelConfig(folder);
    const WeightReader reader(joinPath(folder, "model.safetensors"));
    try {
        c10::InferenceMode inference;
        weights->load(reader);
    } catch (const c10::Error& error) {
        reader.fail("could not be prepared: " + errorText(error));
    }
    releaseFreedMemory();
    return weights;
}

// numpy's pairwise sum of float32 values: eight accumulators over blocks of
// up to 128, halves above that.
float pairwiseSum(const float* a, std::size_t n) {
    if (n < 8) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < n; ++i) sum += a[i];
        return sum;
    }
    if (n <= 128) {
        float r[8];
        for (int j = 0; j < 8; ++j) r[j] = a[j];
        std::size_t i = 8;
        for (; i < n - n % 8; i += 8) {
            for (int j = 0; j < 8; ++j) r[j] += a[i + j];
        }
        float sum = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) sum += a[i];
        return sum;
    }
    std::size_t half = n / 2;
    half -= half % 8;
    return pairwiseSum(a, half) + pairwiseSum(a + half, n - half);
}

// numpy's float32 reduction, to the bit: its iterator hands the pairwise
// sum one buffer of 8,192 values at a time and adds the results in turn.
float numpySum(const float* a, std::size_t n) {
    constexpr std::size_t kBuffer = 8192;
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; i += kBuffer) sum += pairwiseSum(a + i, std::min(kBuffer, n - i));
    return sum;
}

// The feature extractor's zero_mean_unit_var_norm over the whole clip, as
// numpy 1.x evaluates it on float32 samples (x / 32768): the mean and the
// population variance each a float32 sum divided in double, then
// (x - mean) / float32(sqrt(var + 1e-7)) in float32. Done to the bit, because
// the network is sensitive enough that one unit in the last place of its
// input moves its log-probabilities by more than 1e-3.
std::vector<float> normalizedSamples(const std::vector<std::int16_t>& samples, bool normalize) {
    std::vector<float> x(samples.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(samples[i]) / 32768.0f;
    if (!normalize) return x;
    const std::size_t n = x.size();
    const float sum = numpySum(x.data(), n);
    const auto mean = static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
    // numpy's var divides its mean in float32, and squares in place.
    const float varianceMean = sum / static_cast<float>(n);
    std::vector<float> squares(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float d = x[i] - varianceMean;
        squares[i] = d * d;
    }
    const auto variance = static_cast<float>(static_cast<double>(numpySum(squares.data(), n)) / static_cast<double>(n));
    const auto deviation = static_cast<float>(std::sqrt(static_cast<double>(variance) + kNormalizeEps));
    for (float& v : x) v = (v - mean) / deviation;
    return x;
}

}  // namespace

Model::Model(std::shared_ptr<const Weights> weights, const LoadOptions& options)
    : weights_(std::move(weights)), options_(options) {
    options_.threads = std::max(1, options_.threads);
}

Model::~Model() = default;

std::shared_ptr<const Model> Model::load(const std::string& folder, const LoadOptions& options) {
    LoadOptions applied = options;
    applied.threads = std::max(1, applied.threads);
    useThreads(applied.threads);
    const CacheKey key = cacheKey(folder, applied.precision);
    std::shared_ptr<const Weights> weights;
    {
        // Loads under the lock: two threads asking for one folder at once
        // read it once.
        const std::lock_guard<std::mutex> lock(cacheMutex);
        for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
        const auto found = cache.find(key);
        if (found != cache.end()) weights = found->second.lock();
        if (!weights) {
            weights = loadWeights(folder, applied.precision);
            cache[key] = weights;
        }
    }
    return std::make_shared<const Model>(std::move(weights), applied);
}

Emissions Model::logProbabilities(const std::vector<std::int16_t>& samples16k) const {
    return logProbabilities(samples16k, Windowing{});
}

Emissions Model::logProbabilities(const std::vector<std::int16_t>& samples16k, const Windowing& windowing) const {
    const ModelConfig& c = weights_->config;
    const auto samples = static_cast<long long>(samples16k.size());
    const long long frames = c.framesFor(samples);
    if (frames < 1) {
        throw OperationError(ErrorKind::EmptyAudio,
                             "the audio is too short for the wav2vec2 model: " + std::to_string(samples) +
                                 " samples, fewer than the " + std::to_string(c.receptiveField()) + " of one frame");
    }
    const std::vector<float> x = normalizedSamples(samples16k, c.doNormalize);

    Emissions emissions;
    emissions.frames = static_cast<int>(frames);
    emissions.labels = c.vocabSize;
    emissions.frameSeconds = c.frameSeconds();
    emissions.logProbs.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(c.vocabSize));
    try {
        useThreads(options_.threads);
        c10::InferenceMode inference;
        const std::vector<WindowSpan> plan = planWindows(samples, frames, c.hopSamples(), c.receptiveField(),
                                                         windowing.windowFrames, windowing.overlapFrames);
        // Windows of one clip share the clip's group norm statistics, as one
        // pass over it would have them: a window's own would shift its
        // features with what it holds (a window of mostly silence against
        // one of speech), and the seams with them.
        std::optional<Weights::GroupNormMap> clipGroup;
        if (plan.size() > 1 && c.featureNorm == FeatureNorm::Group) {
            clipGroup = weights_->groupNormMap(x.data(), samples);
        }
        for (const WindowSpan& span : plan) {
            const at::Tensor window = weights_->logProbabilities(
                x.data() + span.sampleBegin, span.sampleEnd - span.sampleBegin, clipGroup ? &*clipGroup : nullptr);
            if (window.size(0) != span.frames) {
                throw OperationError(ErrorKind::DecoderFailed,
                                     "the wav2vec2 network gave " + std::to_string(window.size(0)) +
                                         " frames for a window of " + std::to_string(span.frames));
            }
            const at::Tensor kept =
                window.narrow(0, span.keepBegin - span.firstFrame, span.keepEnd - span.keepBegin).contiguous();
            std::copy_n(kept.data_ptr<float>(), kept.numel(), emissions.logProbs.data() + span.keepBegin * c.vocabSize);
        }
    } catch (const c10::Error& error) {
        throw OperationError(ErrorKind::DecoderFailed, "the wav2vec2 network failed: " + errorText(error));
    }
    return emissions;
}

const std::vector<std::string>& Model::labels() const { return weights_->config.labels; }
int Model::blank() const { return weights_->config.padTokenId; }
int Model::wordDelimiter() const { return weights_->config.wordDelimiterId; }
const ModelConfig& Model::config() const { return weights_->config; }

std::string Model::description() const {
    const ModelConfig& c = weights_->config;
    return std::string("wav2vec2 CTC, ") + std::to_string(c.numHiddenLayers) + " layers of " +
           std::to_string(c.hiddenSize) + (c.doStableLayerNorm ? " (stable layer norm)" : "") + ", " +
           std::to_string(c.vocabSize) + " labels, " +
           (weights_->precision == Precision::Int8 ? "int8 linear layers" : "fp32") + ", " +
           std::to_string(options_.threads) + (options_.threads == 1 ? " thread" : " threads") + ", from " +
           quoted(weights_->folder);
}

}  // namespace vokt::reference::wav2vec2
