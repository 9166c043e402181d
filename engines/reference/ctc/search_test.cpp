#include <vokt/reference/ctc/search.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include <vokt/reference/ctc/score.h>

#include "emissions_script.h"

namespace vokt::reference::ctc {
namespace {

using test::scripted;
using test::spelled;
using test::testLabels;

// Every labelling of the frames, one label a frame, through a model whose
// labels are all alike likely: the sum over those that collapse to `text`
// (repeats merged, blanks gone, delimiters optional where the graph says)
// is what the forward sum must give.
double bruteForce(const Emissions& e, const std::function<bool(const std::vector<int>&)>& collapsesToText) {
    std::vector<int> path(static_cast<std::size_t>(e.frames), 0);
    double total = 0;
    std::function<void(int, double)> walk = [&](int t, double logp) {
        if (t == e.frames) {
            if (collapsesToText(path)) total += std::exp(logp);
            return;
        }
        for (int k = 0; k < e.labels; ++k) {
            path[static_cast<std::size_t>(t)] = k;
            walk(t + 1, logp + e.at(t, k));
        }
    };
    walk(0, 0);
    return std::log(total);
}

std::vector<int> collapse(const std::vector<int>& path) {
    std::vector<int> out;
    int previous = -1;
    for (int label : path) {
        if (label != previous && label != 0) out.push_back(label);
        previous = label;
    }
    return out;
}

TEST(CtcSearch, ForwardSumsEveryPathThatSpellsTheText) {
    // Two words "A" and "AB" over five frames of a vague model (five labels
    // only, so that every path can be listed).
    const Labels labels({"<pad>", "|", "A", "B", "C"}, 0);
    Emissions e = scripted("AA-AB", 0.5);
    // Trim the vocabulary to the five labels.
    Emissions small;
    small.frames = e.frames;
    small.labels = 5;
    for (int t = 0; t < e.frames; ++t) {
        double z = 0;
        for (int k = 0; k < 5; ++k) z += std::exp(e.at(t, k));
        for (int k = 0; k < 5; ++k) small.logProbs.push_back(static_cast<float>(e.at(t, k) - std::log(z)));
    }
    const Spelling text = {{2}, {2, 3}};
    const Graph graph(textUnits(text, labels), labels.blank());
    // The label sequences that the text allows: "A", "AB", a delimiter
    // optional before, between and after them.
    std::vector<std::vector<int>> allowed;
    for (int mask = 0; mask < 8; ++mask) {
        std::vector<int> sequence;
        if (mask & 1) sequence.push_back(1);
        sequence.push_back(2);
        if (mask & 2) sequence.push_back(1);
        sequence.insert(sequence.end(), {2, 3});
        if (mask & 4) sequence.push_back(1);
        allowed.push_back(sequence);
    }
    const double expected = bruteForce(small, [&](const std::vector<int>& path) {
        return std::find(allowed.begin(), allowed.end(), collapse(path)) != allowed.end();
    });
    const std::optional<double> sum = forward(small, FrameRange{0, small.frames}, graph);
    ASSERT_TRUE(sum);
    EXPECT_NEAR(*sum, expected, 1e-5);
}

TEST(CtcSearch, ViterbiLaysEachLetterOnItsFrames) {
    const Labels labels = testLabels();
    const Emissions e = scripted("-AA|-BBC-");
    const Graph graph(textUnits({spelled("a"), spelled("bc")}, labels), labels.blank());
    const std::optional<Path> path = viterbi(e, FrameRange{0, e.frames}, graph, true);
    ASSERT_TRUE(path);
    std::vector<int> labelsOnFrames;
    for (int s : path->state) labelsOnFrames.push_back(graph.label(static_cast<std::size_t>(s)));
    EXPECT_EQ(labelsOnFrames, (std::vector<int>{0, 2, 2, 1, 0, 3, 3, 4, 0}));
    EXPECT_NEAR(path->logLikelihood, 9 * std::log(0.9), 1e-4);
}

TEST(CtcSearch, ARepeatedLetterNeedsABlankBetween) {
    const Labels labels = testLabels();
    const Graph graph(textUnits({spelled("aa")}, labels), labels.blank());
    // Two frames cannot hold A, blank, A; three can.
    EXPECT_FALSE(viterbi(scripted("AA"), FrameRange{0, 2}, graph, false));
    EXPECT_TRUE(viterbi(scripted("A-A"), FrameRange{0, 3}, graph, false));
    EXPECT_FALSE(forward(scripted("AA"), FrameRange{0, 2}, graph));
}

TEST(CtcSearch, PruningKeepsTheBestPathOfAClearReading) {
    const Labels labels = testLabels();
    const Emissions e = scripted("--AB|CD|EA|BC|DE|AB|CD--");
    const Graph graph(textUnits({spelled("ab"), spelled("cd"), spelled("ea"), spelled("bc"), spelled("de"),
                                 spelled("ab"), spelled("cd")},
                                labels),
                      labels.blank());
    const auto full = viterbi(e, FrameRange{0, e.frames}, graph, true);
    const auto pruned = viterbi(e, FrameRange{0, e.frames}, graph, true, 10.0);
    ASSERT_TRUE(full && pruned);
    EXPECT_DOUBLE_EQ(full->logLikelihood, pruned->logLikelihood);
    EXPECT_EQ(full->state, pruned->state);
}

TEST(CtcSearch, AFreeSlotTakesTheBestLabelOrNoFrameAtAll) {
    const Labels labels = testLabels();
    const Emissions e = scripted("AA|DD|BB");
    const Spelling text = {spelled("a"), spelled("c"), spelled("b")};
    const Graph freed(textUnits(text, labels, 1), labels.blank());
    const auto path = viterbi(e, FrameRange{0, e.frames}, freed, false);
    ASSERT_TRUE(path);
    EXPECT_NEAR(path->logLikelihood, 8 * std::log(0.9), 1e-4);
    // And the word left out entirely: the slot takes nothing.
    const Emissions without = scripted("AA|BB");
    EXPECT_TRUE(viterbi(without, FrameRange{0, without.frames}, freed, false));
    EXPECT_THROW(forward(e, FrameRange{0, e.frames}, freed), std::logic_error);
}

}  // namespace
}  // namespace vokt::reference::ctc
