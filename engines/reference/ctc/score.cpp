#include <vokt/reference/ctc/score.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <vokt/reference/operation_error.h>

namespace vokt::reference::ctc {
namespace {

double logistic(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// What a free slot of the completeness alignment pays for a frame in which
// the model heard a letter (nats), and the fewest such frames in one run of
// it that count as speech the text does not account for.
constexpr double kSparePrice = 2.0;
constexpr int kShortestUnaccounted = 5;

// An alignment of a text over this many frames times states is searched in
// full; a larger one (long audio of a long text) within a beam, so that its
// memory follows the active states. A beam that loses the path is widened.
constexpr double kFullSearchCells = 1e7;
constexpr double kBeams[] = {80.0, 400.0};

std::optional<Path> alignText(const Emissions& emissions, const Graph& graph) {
    const FrameRange all{0, emissions.frames};
    if (static_cast<double>(emissions.frames) * static_cast<double>(graph.states()) <= kFullSearchCells)
        return viterbi(emissions, all, graph, true);
    for (double beam : kBeams)
        if (auto path = viterbi(emissions, all, graph, true, beam)) return path;
    return std::nullopt;
}

int bestLabel(const Emissions& emissions, int frame) {
    const float* row = emissions.row(frame);
    return static_cast<int>(std::max_element(row, row + emissions.labels) - row);
}

// The labels that the best label of each frame of `frames` spells, each run
// of one label once, blanks left out.
std::vector<int> collapsed(const Emissions& emissions, const std::vector<int>& frames, const Labels& labels) {
    std::vector<int> out;
    int previous = -1;
    for (int f : frames) {
        const int label = bestLabel(emissions, f);
        if (label != previous && label != labels.blank()) out.push_back(label);
        previous = label;
    }
    return out;
}

// How much of the word as written the model heard between its neighbours:
// 1 less the edit distance between the letters heard and the word's,
// over the longer of the two. A learner's word said badly keeps some of its
// letters ("bear" heard as "bilre"); a word said as another keeps few.
double likeness(const std::vector<int>& heard, const std::vector<int>& word, const Labels& labels) {
    std::vector<int> letters;
    for (int label : heard)
        if (labels.spells(label)) letters.push_back(label);
    const std::size_t longer = std::max<std::size_t>({letters.size(), word.size(), 1});
    std::vector<std::size_t> row(word.size() + 1);
    for (std::size_t j = 0; j <= word.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= letters.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= word.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (letters[i - 1] == word[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return 1.0 - static_cast<double>(row[word.size()]) / static_cast<double>(longer);
}

// The text with a free slot before, between and after its words.
std::vector<Unit> spareUnits(const Spelling& text, const Labels& labels) {
    std::vector<Unit> units;
    const int delimiter = labels.wordDelimiter();
    auto free = [&] { units.push_back(Unit{kFree, true, -1}); };
    auto separate = [&] {
        if (delimiter >= 0) units.push_back(Unit{delimiter, true, -1});
    };
    free();
    separate();
    for (std::size_t w = 0; w < text.size(); ++w) {
        if (w > 0) {
            separate();
            free();
            separate();
        }
        for (int label : text[w]) units.push_back(Unit{label, false, static_cast<int>(w)});
    }
    separate();
    free();
    return units;
}

}  // namespace

std::vector<Unit> textUnits(const Spelling& text, const Labels& labels, int freeWord, bool freeEdges) {
    std::vector<Unit> units;
    const int delimiter = labels.wordDelimiter();
    auto separate = [&] {
        if (delimiter >= 0) units.push_back(Unit{delimiter, true, -1});
    };
    if (freeEdges) units.push_back(Unit{kFree, true, -1});
    separate();
    for (std::size_t w = 0; w < text.size(); ++w) {
        if (w > 0) separate();
        if (static_cast<int>(w) == freeWord) {
            units.push_back(Unit{kFree, true, static_cast<int>(w)});
            continue;
        }
        for (int label : text[w]) units.push_back(Unit{label, false, static_cast<int>(w)});
    }
    separate();
    if (freeEdges) units.push_back(Unit{kFree, true, -1});
    return units;
}

Assessment assess(const Emissions& emissions, const Labels& labels, const Spelling& fullText, const ScoreScale& scale) {
    const int n = static_cast<int>(fullText.size());
    Assessment result;
    result.frameSeconds = emissions.frameSeconds;
    result.words.resize(static_cast<std::size_t>(n));
    // Audio too short for the whole text holds the words whose letters fit
    // in it; the rest it never reached.
    Spelling text = fullText;
    std::optional<Graph> whole;
    std::optional<Path> aligned;
    while (!text.empty()) {
        whole.emplace(textUnits(text, labels), labels.blank());
        aligned = alignText(emissions, *whole);
        if (aligned) break;
        text.pop_back();
    }
    const int reached = static_cast<int>(text.size());
    for (int w = reached; w < n; ++w) result.words[static_cast<std::size_t>(w)].unreached = true;
    if (reached == 0) return result;

    for (std::size_t f = 0; f < aligned->state.size(); ++f) {
        const int unit = whole->unitOf(static_cast<std::size_t>(aligned->state[f]));
        if (unit < 0) continue;
        const int word = whole->units()[static_cast<std::size_t>(unit)].word;
        if (word < 0) continue;
        WordResult& w = result.words[static_cast<std::size_t>(word)];
        if (w.firstFrame < 0) w.firstFrame = static_cast<int>(f);
        w.lastFrame = static_cast<int>(f);
    }

    // Each word against a free slot in its place, over the frames between
    // its neighbours' letters.
    double sum = 0;
    int below = n - reached;
    for (int w = 0; w < reached; ++w) {
        const int first = w >= 1 ? result.words[static_cast<std::size_t>(w - 1)].lastFrame + 1 : 0;
        const int end = w + 1 < reached ? result.words[static_cast<std::size_t>(w + 1)].firstFrame : emissions.frames;
        const FrameRange frames{first, end - first};
        const Spelling alone{text[static_cast<std::size_t>(w)]};
        const Graph asWritten(textUnits(alone, labels, -1, true), labels.blank());
        const Graph free(textUnits(alone, labels, 0, true), labels.blank());
        const std::optional<Path> said = viterbi(emissions, frames, asWritten, false);
        const std::optional<Path> freed = viterbi(emissions, frames, free, false);
        WordResult& word = result.words[static_cast<std::size_t>(w)];
        // The alignment laid the word's letters in these frames, so both
        // searches find a path.
        word.ratio = said && freed ? std::min(0.0, said->logLikelihood - freed->logLikelihood)
                                   : -std::numeric_limits<double>::infinity();
        std::vector<int> frameList;
        for (int f = first; f < end; ++f) frameList.push_back(f);
        const std::vector<int> heard = collapsed(emissions, frameList, labels);
        word.heard = labels.text(heard);
        word.likeness = likeness(heard, text[static_cast<std::size_t>(w)], labels);
        word.accuracy = 100.0 * logistic((word.ratio + scale.likenessWeight * word.likeness - scale.wordMidpoint) /
                                         scale.wordSpread);
        sum += word.accuracy;
        if (word.accuracy < 50.0) ++below;
    }
    result.accuracy = n > 0 ? sum / n : 0;
    if (scale.saidSpread > 0) {
        const double share = n > 0 ? static_cast<double>(below) / n : 0;
        result.said =
            logistic((scale.saidMidpoint - share) / scale.saidSpread) / logistic(scale.saidMidpoint / scale.saidSpread);
    }

    // Completeness: the text aligned again with a free slot before, between
    // and after its words, which takes the frames that no word accounts for.
    // Its frames cost a price when the model heard a letter in them, so that
    // it takes only what the words fit worse; a run of it that holds a few
    // letters' frames is speech the text does not account for (another
    // sentence, words added), shorter runs the edges of words said badly.
    Graph spare(spareUnits(text, labels), labels.blank());
    std::vector<bool> spelling(static_cast<std::size_t>(labels.count()));
    for (int id = 0; id < labels.count(); ++id) spelling[static_cast<std::size_t>(id)] = labels.spells(id);
    spare.priceFreeSlots(kSparePrice, spelling);
    if (const std::optional<Path> spared = alignText(emissions, spare)) {
        int run = 0, runLetters = 0;
        auto endRun = [&] {
            if (runLetters >= kShortestUnaccounted) result.unaccounted += runLetters;
            run = runLetters = 0;
        };
        for (int f = 0; f < emissions.frames; ++f) {
            const bool letter = labels.spells(bestLabel(emissions, f));
            result.heardLetters += letter ? 1 : 0;
            const int unit = spare.unitOf(static_cast<std::size_t>(spared->state[static_cast<std::size_t>(f)]));
            if (unit >= 0 && spare.units()[static_cast<std::size_t>(unit)].label == kFree) {
                ++run;
                runLetters += letter ? 1 : 0;
            } else if (run > 0) {
                endRun();
            }
        }
        endRun();
    }
    if (result.heardLetters > 0)
        result.completeness = 1.0 - static_cast<double>(result.unaccounted) / result.heardLetters;
    result.score = std::clamp(result.said * result.completeness * result.accuracy, 0.0, 100.0);
    return result;
}

std::size_t recognise(const Emissions& emissions, const Labels& labels, const std::vector<Spelling>& candidates) {
    std::size_t best = 0;
    double bestScore = -std::numeric_limits<double>::infinity();
    bool anyFits = false;
    auto letters = [](const Spelling& s) {
        std::size_t n = 0;
        for (const auto& word : s) n += word.size();
        return n;
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Graph graph(textUnits(candidates[i], labels), labels.blank());
        const std::optional<double> score = forward(emissions, FrameRange{0, emissions.frames}, graph);
        if (score && (!anyFits || *score > bestScore)) {
            anyFits = true;
            bestScore = *score;
            best = i;
        } else if (!anyFits && letters(candidates[i]) < letters(candidates[best])) {
            best = i;
        }
    }
    return best;
}

}  // namespace vokt::reference::ctc
