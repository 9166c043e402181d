// Emissions for tests, written as the labels a model would be sure of, frame
// by frame: "AA-B|" is five frames, each with its label likely (0.9 by
// default) and the rest shared among the others; '-' is the blank and '|'
// the word delimiter.
#ifndef VOKT_REFERENCE_CTC_EMISSIONS_SCRIPT_H
#define VOKT_REFERENCE_CTC_EMISSIONS_SCRIPT_H

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <vokt/reference/ctc/labels.h>
#include <vokt/reference/emissions.h>

namespace vokt::reference::ctc::test {

// Blank, delimiter, a few letters and an apostrophe, as a letter model has.
inline Labels testLabels() { return Labels({"<pad>", "|", "A", "B", "C", "D", "E", "'"}, 0); }

inline Emissions scripted(std::string_view frames, double likely = 0.9) {
    const Labels labels = testLabels();
    Emissions e;
    e.frames = static_cast<int>(frames.size());
    e.labels = labels.count();
    e.frameSeconds = 0.02;
    const double rest = (1.0 - likely) / (e.labels - 1);
    for (char c : frames) {
        int id = 0;
        for (int k = 0; k < labels.count(); ++k)
            if (labels.token(k) == std::string(1, c)) id = k;
        for (int k = 0; k < e.labels; ++k) e.logProbs.push_back(static_cast<float>(std::log(k == id ? likely : rest)));
    }
    return e;
}

inline std::vector<int> spelled(std::string_view word) { return *testLabels().spell(word); }

}  // namespace vokt::reference::ctc::test

#endif
