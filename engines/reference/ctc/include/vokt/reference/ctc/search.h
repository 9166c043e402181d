// Searches over a CTC model's emissions: the best path through a text
// (Viterbi), and the probability of the text summed over all its paths
// (the forward algorithm).
//
// A text is a chain of units, each one label of the model (a letter, the
// word delimiter) or a free slot that takes any label in each of its frames,
// as a loop would. A blank may stand before, between and after units, and
// the model's blank is how it says "no new label in this frame": a label
// held for several frames repeats itself, and the same label twice in a
// row needs a blank between. A unit may be skippable: the word delimiter
// between words, which a model leaves out where words run together, and the
// free slot, which may take no frame at all (a word left out).
#ifndef VOKT_REFERENCE_CTC_SEARCH_H
#define VOKT_REFERENCE_CTC_SEARCH_H

#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <vokt/reference/emissions.h>

namespace vokt::reference::ctc {

// The label of a free slot: any of the model's labels, the best in each frame.
inline constexpr int kFree = -1;

struct Unit {
    int label = 0;
    bool skippable = false;
    int word = -1;  // the sentence word the unit belongs to; -1 for delimiters and edges
};

// The units' states: a blank before the first unit, then each unit followed
// by a blank.
class Graph {
public:
    Graph(std::vector<Unit> units, int blank);

    std::size_t states() const { return label_.size(); }
    const std::vector<Unit>& units() const { return units_; }
    // The unit of state s, or -1 for a blank state.
    int unitOf(std::size_t s) const { return s % 2 == 1 ? static_cast<int>(s / 2) : -1; }
    int label(std::size_t s) const { return label_[s]; }
    // The states a path may come from into s, s itself first.
    const std::vector<int>& predecessors(std::size_t s) const { return predecessors_[s]; }
    const std::vector<int>& starts() const { return starts_; }
    const std::vector<int>& ends() const { return ends_; }

    // A free slot's price: `nats` off each frame it takes whose best label
    // is one of `priced` (by id), so that it takes such frames only where
    // the text's own labels fit them worse by more than that.
    void priceFreeSlots(double nats, std::vector<bool> priced) {
        freePrice_ = nats;
        priced_ = std::move(priced);
    }
    double freePrice(int bestLabel) const {
        const auto label = static_cast<std::size_t>(bestLabel);
        return label < priced_.size() && priced_[label] ? freePrice_ : 0.0;
    }

private:
    std::vector<Unit> units_;
    std::vector<int> label_;
    std::vector<std::vector<int>> predecessors_;
    std::vector<int> starts_;
    std::vector<int> ends_;
    double freePrice_ = 0;
    std::vector<bool> priced_;
};

struct FrameRange {
    int first = 0;
    int count = 0;
};

struct Path {
    double logLikelihood = 0;  // the best path's, in nats
    std::vector<int> state;    // each frame's state, frames of the range in order
};

// Paths more than this many nats below the best at a frame are dropped,
// so that long audio costs what its active states cost, not all of them.
inline constexpr double kUnpruned = std::numeric_limits<double>::infinity();

// The best path through the graph over the frames; none when no path fits
// (fewer frames than the units that must take one) or pruning lost every
// path. With `keepPath` false only its likelihood is found.
std::optional<Path> viterbi(const Emissions& emissions, FrameRange frames, const Graph& graph, bool keepPath,
                            double beam = kUnpruned);

// The log-probability of the graph's labels over the frames, summed over
// every path; none when no path fits. Free slots make no sense in a sum
// (their best label is no distribution) and are refused.
std::optional<double> forward(const Emissions& emissions, FrameRange frames, const Graph& graph);

}  // namespace vokt::reference::ctc

#endif
