// The wav2vec2 CTC network (transformers' Wav2Vec2ForCTC, such as
// facebook/wav2vec2-base-960h) run with libtorch's operators from C++: no
// Python, no TorchScript. A model is loaded once from a folder of the hub's
// files (config.json, vocab.json, preprocessor_config.json,
// model.safetensors), immutable after that, and shared: loading the same
// folder again, from any thread, gives the same weights.
//
// Threads: libtorch's intra-op pool and OpenBLAS's are process-wide. Each
// load, and each call whose thread runs another count, sets both to the
// model's `threads`; models of different counts used at once take turns at
// the setting. One thread is the measured case. Above one, the process should
// be started with OMP_WAIT_POLICY=PASSIVE: libgomp's threads otherwise spin
// between parallel regions on the cores that OpenBLAS's threads need (5.96 s
// of audio on 4 cores: fp32 1.1 to 2.4 s rather than 0.42, int8 0.39 rather
// than 0.20). libgomp reads it once, when it is loaded, before any code here.
#ifndef VOKT_REFERENCE_WAV2VEC2_WAV2VEC2_MODEL_H
#define VOKT_REFERENCE_WAV2VEC2_WAV2VEC2_MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vokt/reference/emissions.h>
#include <vokt/reference/wav2vec2/model_config.h>

namespace vokt::reference::wav2vec2 {

enum class Precision {
    Fp32,  // every weight as stored, in fp32
    Int8,  // the transformer's linear layers quantized to int8 (one scale per output channel), activations
           // quantized dynamically; the convolutions, the projection and the CTC head stay fp32
};

struct LoadOptions {
    Precision precision = Precision::Fp32;
    int threads = 1;  // below 1 is taken as 1
};

// How audio longer than one window is cut. Attention costs the square of a
// window's length; the windows overlap and are stitched in the middle of each
// overlap, frame-exact, into one Emissions for the whole clip. A clip of up
// to windowFrames frames is one window; a longer one is cut into the fewest
// windows that overlap by overlapFrames, made equally long.
//
// Measured on 60 and 70 s of learners' speech (bench/wav2vec2_bench.py
// --compare): against one pass over the whole clip, the best label is the
// same on 92 to 95 % of frames (by the clip) for windows of 20 to 40 s with
// overlaps of 3 to 6 s, and within 1 s of a seam on 90 to 97 %: what differs
// is mostly the network's context, which transformers' own windows show as
// much (95 % on the same 70 s). Windows of 15 s fall to 92 % where 25 s give
// 95 %. Time grows with the window (attention) and with the overlap (frames
// computed twice): 60 s in windows of 25 s take 0.18 of real time in fp32 on
// one thread, against 0.13 for 5 s.
struct Windowing {
    int windowFrames = 1250;  // 25 s at 20 ms a frame
    int overlapFrames = 200;  // 4 s: each seam has 2 s of context on either side
    // One pass over the whole clip, however long (for comparisons).
    static Windowing onePass() { return Windowing{1 << 30, 0}; }
};

class Model {
public:
    // Reads the folder's files, checks every weight's shape against the
    // configuration and prepares the network. Throws OperationError:
    // ModelMissing (a file is not there), ModelUnusable (a file is not what
    // it should be: its message names the file, and the tensor when one is
    // wrong), AccessDenied.
    static std::shared_ptr<const Model> load(const std::string& folder, const LoadOptions& options = {});

    // The log-softmax of the CTC head for 16 kHz mono audio: one row per
    // 20 ms frame (frameSeconds 0.02), config().framesFor(samples) of them.
    // The clip is normalised to zero mean and unit variance as a whole
    // first, as the model's feature extractor does. Const and thread-safe:
    // every call has a state of its own. Throws OperationError: EmptyAudio when
    // the clip is shorter than one frame (400 samples), DecoderFailed when
    // libtorch fails.
    Emissions logProbabilities(const std::vector<std::int16_t>& samples16k) const;
    Emissions logProbabilities(const std::vector<std::int16_t>& samples16k, const Windowing& windowing) const;

    // The labels' strings by id, the blank's id (the pad token), and the id
    // of the word delimiter "|" (-1 if the vocabulary has none).
    const std::vector<std::string>& labels() const;
    int blank() const;
    int wordDelimiter() const;
    // "wav2vec2 CTC, 12 layers of 768, 32 labels, int8 linear layers, 1 thread, from "folder"".
    std::string description() const;

    const ModelConfig& config() const;
    const LoadOptions& options() const { return options_; }

    struct Weights;  // the network, in libtorch's tensors; shared between models of one folder

    Model(std::shared_ptr<const Weights> weights, const LoadOptions& options);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

private:
    std::shared_ptr<const Weights> weights_;
    LoadOptions options_;
};

}  // namespace vokt::reference::wav2vec2

#endif
