#include <vokt/reference/ctc/search.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace vokt::reference::ctc {
namespace {

constexpr double kImpossible = -std::numeric_limits<double>::infinity();

double logAdd(double a, double b) {
    if (a < b) std::swap(a, b);
    if (b == kImpossible) return a;
    return a + std::log1p(std::exp(b - a));
}

// Each state's emission in one frame: its label's log-probability, the
// blank's for a blank state, the frame's best label for a free slot.
class FrameEmissions {
public:
    FrameEmissions(const Emissions& emissions, const Graph& graph) : emissions_(emissions), graph_(graph) {}
    void load(int frame) {
        row_ = emissions_.row(frame);
        const float* best = std::max_element(row_, row_ + emissions_.labels);
        best_ = *best - graph_.freePrice(static_cast<int>(best - row_));
    }
    double operator()(std::size_t s) const {
        const int label = graph_.label(s);
        return label == kFree ? best_ : row_[label];
    }

private:
    const Emissions& emissions_;
    const Graph& graph_;
    const float* row_ = nullptr;
    double best_ = 0;
};

bool framesInside(const Emissions& emissions, FrameRange frames) {
    return frames.first >= 0 && frames.count > 0 && frames.first + frames.count <= emissions.frames;
}

}  // namespace

Graph::Graph(std::vector<Unit> units, int blank) : units_(std::move(units)) {
    const std::size_t k = units_.size();
    label_.assign(2 * k + 1, blank);
    predecessors_.resize(2 * k + 1);
    predecessors_[0] = {0};
    // A token state's predecessors: itself, the blank before it, the token
    // before it unless it repeats the label (a repeat needs the blank), and
    // past each skippable unit before it, that unit's own blank and token.
    auto token = [](std::size_t unit) { return static_cast<int>(2 * unit + 1); };
    auto blankAfter = [](std::size_t unit) { return static_cast<int>(2 * unit + 2); };
    for (std::size_t u = 0; u < k; ++u) {
        const int label = units_[u].label;
        label_[2 * u + 1] = label;
        std::vector<int>& in = predecessors_[2 * u + 1];
        in = {token(u), token(u) - 1};
        for (std::size_t j = u; j-- > 0;) {
            const int before = units_[j].label;
            if (before != label || before == kFree) in.push_back(token(j));
            if (!units_[j].skippable) break;
            in.push_back(token(j) - 1);
        }
        predecessors_[2 * u + 2] = {blankAfter(u), token(u)};
    }
    // A path starts in the first blank or in the first unit, or past
    // skippable units into the next; it ends in the last blank or unit, or
    // before skippable units at the end.
    starts_.push_back(0);
    for (std::size_t u = 0; u < k; ++u) {
        starts_.push_back(token(u));
        if (!units_[u].skippable) break;
    }
    ends_.push_back(static_cast<int>(2 * k));
    for (std::size_t u = k; u-- > 0;) {
        ends_.push_back(token(u));
        if (!units_[u].skippable) break;
        ends_.push_back(static_cast<int>(2 * u));
    }
    std::sort(ends_.begin(), ends_.end());
    ends_.erase(std::unique(ends_.begin(), ends_.end()), ends_.end());
}

std::optional<Path> viterbi(const Emissions& emissions, FrameRange frames, const Graph& graph, bool keepPath,
                            double beam) {
    if (!framesInside(emissions, frames)) return std::nullopt;
    const std::size_t n = graph.states();
    std::vector<double> previous(n, kImpossible), current(n, kImpossible);
    FrameEmissions emit(emissions, graph);
    emit.load(frames.first);
    std::size_t low = n, high = 0;  // the active states, [low, high]
    for (int s : graph.starts()) {
        previous[static_cast<std::size_t>(s)] = emit(static_cast<std::size_t>(s));
        low = std::min(low, static_cast<std::size_t>(s));
        high = std::max(high, static_cast<std::size_t>(s));
    }
    // Each frame's back pointers over its active states only: the frame's
    // first active state, and an offset into `back` for each.
    std::vector<int> back;
    std::vector<std::pair<std::size_t, std::size_t>> frameBack;  // (first state, offset into back)
    // Token states reach at most this far past the last active one in a frame.
    std::size_t reach = 1;
    for (std::size_t s = 0; s < n; ++s)
        for (int p : graph.predecessors(s))
            if (static_cast<std::size_t>(p) < s) reach = std::max(reach, s - static_cast<std::size_t>(p));

    for (int t = 1; t < frames.count; ++t) {
        emit.load(frames.first + t);
        const std::size_t from = low, to = std::min(n - 1, high + reach);
        if (keepPath) frameBack.emplace_back(from, back.size());
        double best = kImpossible;
        for (std::size_t s = from; s <= to; ++s) {
            double score = kImpossible;
            int arg = -1;
            for (int p : graph.predecessors(s)) {
                const auto q = static_cast<std::size_t>(p);
                if (q < low || q > high) continue;
                if (previous[q] > score) {
                    score = previous[q];
                    arg = p;
                }
            }
            current[s] = score == kImpossible ? kImpossible : score + emit(s);
            if (keepPath) back.push_back(arg);
            best = std::max(best, current[s]);
        }
        if (best == kImpossible) return std::nullopt;
        // Drop what the beam leaves out, and narrow the active range.
        std::size_t newLow = n, newHigh = 0;
        for (std::size_t s = from; s <= to; ++s) {
            if (current[s] < best - beam) current[s] = kImpossible;
            if (current[s] != kImpossible) {
                newLow = std::min(newLow, s);
                newHigh = std::max(newHigh, s);
            }
        }
        for (std::size_t s = low; s <= high; ++s) previous[s] = kImpossible;
        for (std::size_t s = from; s <= to; ++s) {
            previous[s] = current[s];
            current[s] = kImpossible;
        }
        low = newLow;
        high = newHigh;
    }
    int last = -1;
    double best = kImpossible;
    for (int s : graph.ends())
        if (static_cast<std::size_t>(s) >= low && static_cast<std::size_t>(s) <= high &&
            previous[static_cast<std::size_t>(s)] > best) {
            best = previous[static_cast<std::size_t>(s)];
            last = s;
        }
    if (last < 0) return std::nullopt;
    Path path;
    path.logLikelihood = best;
    if (keepPath) {
        path.state.assign(static_cast<std::size_t>(frames.count), 0);
        int s = last;
        for (int t = frames.count - 1; t >= 0; --t) {
            path.state[static_cast<std::size_t>(t)] = s;
            if (t == 0) break;
            const auto& [first, offset] = frameBack[static_cast<std::size_t>(t - 1)];
            s = back[offset + (static_cast<std::size_t>(s) - first)];
        }
    }
    return path;
}

std::optional<double> forward(const Emissions& emissions, FrameRange frames, const Graph& graph) {
    for (const Unit& unit : graph.units())
        if (unit.label == kFree) throw std::logic_error("a free slot has no probability to sum");
    if (!framesInside(emissions, frames)) return std::nullopt;
    const std::size_t n = graph.states();
    std::vector<double> previous(n, kImpossible), current(n, kImpossible);
    FrameEmissions emit(emissions, graph);
    emit.load(frames.first);
    for (int s : graph.starts()) previous[static_cast<std::size_t>(s)] = emit(static_cast<std::size_t>(s));
    for (int t = 1; t < frames.count; ++t) {
        emit.load(frames.first + t);
        for (std::size_t s = 0; s < n; ++s) {
            double sum = kImpossible;
            for (int p : graph.predecessors(s)) sum = logAdd(sum, previous[static_cast<std::size_t>(p)]);
            current[s] = sum == kImpossible ? kImpossible : sum + emit(s);
        }
        std::swap(previous, current);
    }
    double total = kImpossible;
    for (int s : graph.ends()) total = logAdd(total, previous[static_cast<std::size_t>(s)]);
    if (total == kImpossible) return std::nullopt;
    return total;
}

}  // namespace vokt::reference::ctc
