// The conditions a run must meet for a release to pass (--min-accuracy,
// --max-failed, --min-median-score), checked against its summary. Each gate
// that fails comes back with a message that says what fell short and by how
// much; the caller turns any failure into the exit status.
#ifndef VOKT_EVAL_GATES_H
#define VOKT_EVAL_GATES_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <vokt/eval/summary.h>

namespace vokt::eval {

struct MedianScoreGate {
    std::string label;  // an Assess label (the expected column)
    double minimum;
};

struct Gates {
    // Recog accuracy as a fraction, 0 to 1 (0.98).
    std::optional<double> minAccuracy;
    // Items that failed, timed out or crashed, together.
    std::optional<std::uint64_t> maxFailed;
    std::vector<MedianScoreGate> minMedianScore;

    bool any() const { return minAccuracy || maxFailed || !minMedianScore.empty(); }
};

struct GateFailure {
    std::string gate;     // the option, e.g. "--min-accuracy"
    std::string message;  // e.g. "Recog accuracy 91.2% (912 of 1000) is below 98.0%"
};

// The gates that the run does not meet, in the order above. A gate that
// cannot be judged (no Recog item had an expected sentence, no Assess item
// had the label) fails: a gate that was asked for never passes on no evidence.
std::vector<GateFailure> evaluateGates(const Gates& gates, const Summary& summary);

// A gate's option value that is not one; the message says what the value
// should be and what it was.
class GateValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Option values: an accuracy "0.98" (0 to 1), a count "0", a median gate
// "exact=70" (the label is everything before the last '='). Numbers are read
// the same in every locale. A bad value raises a GateValueError.
double parseAccuracyGate(std::string_view text);
std::uint64_t parseFailedGate(std::string_view text);
MedianScoreGate parseMedianScoreGate(std::string_view text);

}  // namespace vokt::eval

#endif
