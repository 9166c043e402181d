/*
 * Holds a run's Summary against the limits in Gates, and reads those limits from option text.
 * evaluateGates returns one GateFailure for each limit missed, first accuracy, then the failed
 * count, then the medians in the order given; an empty list means that the run passes. An accuracy
 * or median gate with nothing to measure fails too. The parsers accept a text only if the whole of
 * it is a value, and otherwise throw a GateValueError that quotes it.
 */
#include <vokt/eval/gates.h>

#include <charconv>
#include <cmath>

#include <vokt/eval/number_text.h>

#include "text_table.h"

namespace vokt::eval {
namespace {

// from_chars skips no leading space and stops at the first character it cannot use, so the end
// pointer must be compared to refuse "0.98x". It does accept "nan" and "inf", which isfinite turns
// away.
std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Rounds for the message only; the gates compare the unrounded rates.
std::string percent(double rate) { return fixed(rate * 100, 1) + "%"; }

}  // namespace

std::vector<GateFailure> evaluateGates(const Gates& gates, const Summary& summary) {
    std::vector<GateFailure> failures;
    if (gates.minAccuracy) {
        const Accuracy& a = summary.accuracy;
        // Comes before the rate is asked for, so that a run without judged items fails even a
        // minimum of 0.
        if (a.judged == 0) {
            failures.push_back({"--min-accuracy", "no Recog item had an expected sentence, so there is no accuracy to "
                                                  "check against " +
                                                      percent(*gates.minAccuracy)});
        } else if (a.rate() < *gates.minAccuracy) {
            failures.push_back({"--min-accuracy", "Recog accuracy " + percent(a.rate()) + " (" + decimal(a.matched) +
                                                      " of " + decimal(a.judged) + ") is below " +
                                                      percent(*gates.minAccuracy)});
        }
    }
    // Exactly the allowed number passes. A limit of 0 is still a set gate, because the test is
    // whether the optional holds a value.
    if (gates.maxFailed && summary.unsuccessful() > *gates.maxFailed) {
        failures.push_back({"--max-failed", decimal(summary.unsuccessful()) + " items did not succeed (" +
                                                decimal(summary.count(Status::Failed)) + " failed, " +
                                                decimal(summary.count(Status::Timeout)) + " timeout, " +
                                                decimal(summary.count(Status::Crashed)) + " crashed), more than " +
                                                decimal(*gates.maxFailed)});
    }
    for (const auto& gate : gates.minMedianScore) {
        const Group* found = nullptr;
        for (const auto& group : summary.byLabel.groups) {
            // The label must match exactly, case included.
            if (group.value == gate.label) found = &group;
        }
        const std::string label = "\"" + cleanCell(gate.label) + "\"";
        // The count is tested first, so no median is taken from a group without scores.
        if (!found || found->scores.count() == 0) {
            failures.push_back({"--min-median-score", "no Assess item labelled " + label +
                                                          " was scored, so there is "
                                                          "no median to check against " +
                                                          fixed(gate.minimum, 1)});
        } else if (found->scores.median() < gate.minimum) {
            failures.push_back({"--min-median-score", "the median score of " + label + " items, " +
                                                          fixed(found->scores.median(), 1) + " (of " +
                                                          decimal(found->scores.count()) + "), is below " +
                                                          fixed(gate.minimum, 1)});
        }
    }
    return failures;
}

double parseAccuracyGate(std::string_view text) {
    const auto value = parseNumber(text);
    // Both ends are allowed. A NaN would slip through these two comparisons, but parseNumber has
    // already refused it.
    if (!value || *value < 0 || *value > 1)
        throw GateValueError("an accuracy is a fraction from 0 to 1, such as 0.98, not \"" + cleanCell(text) + "\"");
    return *value;
}

std::uint64_t parseFailedGate(std::string_view text) {
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // For an unsigned type from_chars takes no minus sign, so "-1" fails at once; "1e3" stops at
    // the e, and a number too large for 64 bits sets an error code.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        throw GateValueError("a count of items is a whole number, such as 0, not \"" + cleanCell(text) + "\"");
    return value;
}

MedianScoreGate parseMedianScoreGate(std::string_view text) {
    // The last equals sign divides the text, so a label may contain some itself: "a=b=70.5" gives
    // the label "a=b" and the minimum 70.5.
    const auto equals = text.rfind('=');
    const auto value = equals == std::string_view::npos ? std::nullopt : parseNumber(text.substr(equals + 1));
    // A text without an equals sign has no value either, so it throws here and substr below gets a
    // real position. Position 0 would mean an empty label.
    if (!value || equals == 0)
        throw GateValueError("a median score gate is LABEL=SCORE, such as exact=70, not \"" + cleanCell(text) + "\"");
    return MedianScoreGate{std::string(text.substr(0, equals)), *value};
}

}  // namespace vokt::eval
