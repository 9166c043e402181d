/*
 * Builds each chart as a string of SVG elements, without any state kept between calls. The chart
 * functions map values to canvas units on a linear scale and leave the markup to small helpers
 * that write one element each. Since y grows downwards in SVG, bars start at the bottom minus
 * their height. Elements written later cover earlier ones, so the order of the appends matters:
 * grid first, then bars, then axes and medians.
 */
#include "svg_chart.h"

#include <algorithm>
#include <cmath>

#include <vokt/eval/number_text.h>

#include "html_text.h"
#include "text_table.h"

namespace vokt::eval {
namespace {

// Charts are drawn on a canvas about as wide as the page's column, in units
// that are CSS pixels there, so their text matches the page's.
constexpr double kWidth = kChartWidth;
// The row charts plot between these two margins, from x = 150 to 960 - 120 = 840.
constexpr double kLabelWidth = 150;  // names at the left of rows
constexpr double kTailWidth = 120;   // counts and percentages at the right
constexpr double kRowHeight = 26;

// One decimal is always printed, so 157 becomes "157.0", the form that the histogram test looks
// for.
std::string num(double value) { return fixed(value, 1); }

// Only the viewBox gives a size, which lets the page scale the chart. The caller must append the
// closing tag.
std::string openSvg(double height, const std::string& label, double width = kWidth) {
    return "<svg class=\"chart\" viewBox=\"0 0 " + num(width) + " " + num(height) +
           "\" preserveAspectRatio=\"xMinYMin meet\" role=\"img\" aria-label=\"" + escapeHtml(label) + "\">";
}

// y is the baseline of the text, which is why callers add about 4 to centre a label on a row. The
// content is escaped here, so callers pass it raw; anchor and cls are written as they are and must
// be plain attribute values.
std::string text(double x, double y, const std::string& content, const char* anchor = "start",
                 const char* cls = "label") {
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor + "\" class=\"" + cls + "\">" +
           escapeHtml(content) + "</text>";
}

// Negative sizes are invalid in SVG and become 0; a histogram with very narrow bins can ask for
// one, as it takes 2 off each width. A title becomes a child element, which browsers show as a
// tooltip.
std::string rect(double x, double y, double w, double h, const char* fill, const std::string& title = {}) {
    std::string out = "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(std::max(w, 0.0)) +
                      "\" height=\"" + num(std::max(h, 0.0)) + "\" fill=\"" + fill + "\"";
    if (title.empty()) return out + "/>";
    return out + "><title>" + escapeHtml(title) + "</title></rect>";
}

std::string line(double x1, double y1, double x2, double y2, const char* cls) {
    return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) +
           "\" class=\"" + cls + "\"/>";
}

// A tick value without a needless ".0".
std::string tickText(double value, double step) {
    if (std::fabs(value) < step * 1e-6) value = 0;  // no "-0" where the steps cross zero
    // The number of decimals the step needs: 0.2 gives ceil(0.699) = 1, and 0.05 gives ceil(1.301)
    // = 2. The small subtraction keeps 0.01 at 2 if its logarithm comes out slightly too large.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return fixed(value, decimals);
}

// The values of the ticks from range.low to range.high every `step`, at
// most a few dozen of them whatever the numbers (a range that overflowed or
// a step too small to move a huge value cannot make the loop endless).
std::vector<double> tickValues(AxisRange range, double step) {
    std::vector<double> values;
    if (!(step > 0) || !std::isfinite(range.low) || !std::isfinite(range.high) || !std::isfinite(step)) return values;
    // The first multiple of step at or above low: from 34 in steps of 20 it is 40. The tolerance
    // keeps low itself as a tick when the division lands just above a whole number.
    const double first = std::ceil(range.low / step - 1e-9) * step;
    for (int i = 0; i < 40; ++i) {
        // Multiplying from the first tick, rather than adding step each time, keeps rounding
        // errors from piling up.
        const double v = first + step * i;
        if (!(v <= range.high + step * 1e-9)) break;
        values.push_back(v);
    }
    return values;
}

// The grid lines and tick labels of an axis from x0 to x1 for range, with
// the labels below `bottom`.
std::string axis(double x0, double x1, double top, double bottom, AxisRange range, const std::string& unit) {
    std::string out;
    // The range must not be empty, because the scale divides by its length. For 0 to 100 the step
    // is 20, which gives six ticks.
    const double step = niceStep(range.high - range.low, 5);
    const double scale = (x1 - x0) / (range.high - range.low);
    for (double v : tickValues(range, step)) {
        const double x = x0 + (v - range.low) * scale;
        out += line(x, top, x, bottom, "grid");
        out += text(x, bottom + 14, tickText(v, step) + unit, "middle", "tick");
    }
    return out;
}

}  // namespace

std::vector<std::uint64_t> binCounts(const std::vector<double>& values, double low, double high, std::size_t bins) {
    std::vector<std::uint64_t> counts(bins);
    // Written as a negation so that a bound that is not a number is turned away as well.
    if (bins == 0 || !(high > low)) return counts;
    const double width = (high - low) / static_cast<double>(bins);
    for (double v : values) {
        // The position stays a double until it is known to fit, since converting a value too large
        // for size_t is undefined. With 2 bins from 0 to 10, 4.99 falls in bin 0 and 5 in bin 1,
        // while 10 gives position 2 and is moved back to bin 1.
        const double position = std::floor((v - low) / width);
        std::size_t bin = 0;
        if (position >= static_cast<double>(bins)) {
            bin = bins - 1;
        } else if (position > 0) {
            bin = static_cast<std::size_t>(position);
        }
        ++counts[bin];
    }
    return counts;
}

// Rounds the exact step up to the next round one, so the range is never cut into clearly more than
// `parts` steps. For 7 in 4 parts, 1.75 lies above 1 and becomes 2. An empty or infinite range
// gets 1, so callers can always divide by the result.
double niceStep(double range, int parts) {
    if (!(range > 0) || !std::isfinite(range)) return 1;
    const double rough = range / parts;
    const double power = std::pow(10, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough) return m * power;
    }
    // Reached when the exact step lies above 5 times the power, as 8 does, which becomes 10.
    return 10 * power;
}

double countStep(std::uint64_t most) {
    // A largest count of 0 is treated as 1. One item in 4 parts would give a step of 0.5, which is
    // raised to 1.
    return std::max(1.0, niceStep(static_cast<double>(std::max<std::uint64_t>(most, 1)), 4));
}

// Reads only the first and last value, so the values must be sorted. Scores from -12.5 to 131 give
// an axis from -20 to 140, while scores inside 0 to 100 leave it as it is.
AxisRange scoreAxis(const Distribution& scores) {
    AxisRange range{0, 100};
    if (!scores.values.empty()) {
        // Rounded out to tens, unless rounding the largest doubles overflows.
        const double low = std::floor(scores.values.front() / 10) * 10;
        const double high = std::ceil(scores.values.back() / 10) * 10;
        range.low = std::min(range.low, std::isfinite(low) ? low : scores.values.front());
        range.high = std::max(range.high, std::isfinite(high) ? high : scores.values.back());
    }
    return range;
}

std::string histogramSvg(const Distribution& values, AxisRange range, std::size_t bins, const std::string& unit,
                         bool lastBinOpen, const char* colour, double width) {
    const auto counts = binCounts(values.values, range.low, range.high, bins);
    const std::uint64_t most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    // Room at the left for the longest count, at the right for half the last
    // value label.
    const double yStep = countStep(most);
    // The tallest count rounded up to a whole step, so the top grid line reaches the tallest bar:
    // 7 items with a step of 2 give 8. At least one step is kept, as the bar heights are divided
    // by this even when all counts are 0.
    const double yTop = std::max(yStep, std::ceil(static_cast<double>(most) / yStep) * yStep);
    // Allows 7.5 units for each digit of the largest count, so two digits put the plot at x = 31.
    const double x0 = 16 + 7.5 * static_cast<double>(fixed(yTop, 0).size());
    const double height = 170, top = 12, bottom = 140, x1 = width - 36;
    std::string out = openSvg(height, "histogram of " + decimal(values.count()) + " values", width);
    for (double v : tickValues({0, yTop}, yStep)) {
        const double y = bottom - (bottom - top) * v / yTop;
        out += line(x0, y, x1, y, "grid");
        out += text(x0 - 6, y + 4, fixed(v, 0), "end", "tick");
    }
    // With no bins there are no bars to draw, but the division must still be valid.
    const double binWidth = (x1 - x0) / static_cast<double>(std::max<std::size_t>(bins, 1));
    const double binValue = (range.high - range.low) / static_cast<double>(std::max<std::size_t>(bins, 1));
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) continue;
        const double h = (bottom - top) * static_cast<double>(counts[i]) / yTop;
        const double from = range.low + binValue * static_cast<double>(i);
        const bool open = lastBinOpen && i + 1 == counts.size();
        const std::string title = fixed(from, 3) + unit +
                                  (open ? " and above" : " to " + fixed(from + binValue, 3) + unit) + ": " +
                                  decimal(counts[i]);
        // One unit is left free on each side of a bar, which makes a gap of two between
        // neighbours.
        out += rect(x0 + binWidth * static_cast<double>(i) + 1, bottom - h, binWidth - 2, h, colour, title);
    }
    std::string axisLine = line(x0, bottom, x1, bottom, "axis");
    std::string ticks;
    {
        // The value axis below the bars.
        const double step = niceStep(range.high - range.low, width < 600 ? 5 : 8);
        const double scale = (x1 - x0) / (range.high - range.low);
        for (double v : tickValues(range, step)) {
            const double x = x0 + (v - range.low) * scale;
            ticks += line(x, bottom, x, bottom + 4, "axis");
            // A tick is the last when the next one would pass the end of the range. The tolerance
            // is the one used in tickValues, so both agree on where the ticks stop.
            const bool last = v + step > range.high + step * 1e-9;
            // The last label ends at its tick instead of being centred on it, which keeps it from
            // running off the right edge.
            ticks += text(x, bottom + 17, (last && lastBinOpen ? "\xE2\x89\xA5" : "") + tickText(v, step) + unit,
                          last ? "end" : "middle", "tick");
        }
    }
    // The axis and its ticks are added after the bars so that they stay visible on top of them.
    out += axisLine + ticks + "</svg>";
    return out;
}

std::string boxPlotSvg(const std::vector<BoxRow>& rows, AxisRange range, const char* colour) {
    const double top = 8, x0 = kLabelWidth, x1 = kWidth - kTailWidth;
    const double bottom = top + kRowHeight * static_cast<double>(rows.size());
    const double height = bottom + 24;
    const double scale = (x1 - x0) / (range.high - range.low);
    // Percentiles outside the range are drawn at its edge instead of over the labels. The range
    // needs high above low, both for the clamp and for the scale.
    const auto xOf = [&](double v) { return x0 + (std::clamp(v, range.low, range.high) - range.low) * scale; };
    std::string out = openSvg(height, "box plot of " + decimal(rows.size()) + " groups");
    out += axis(x0, x1, top, bottom, range, "");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The rows do not own their distributions: each pointer must be valid for the whole call.
        const Distribution& d = *rows[i].values;
        const double y = top + kRowHeight * static_cast<double>(i);
        const double mid = y + kRowHeight / 2;
        out += text(x0 - 8, mid + 4, cleanCell(rows[i].name, 22), "end");
        out += text(x1 + 8, mid + 4, "n = " + decimal(d.count()), "start", "tick");
        // An empty group keeps its name and "n = 0", but has no percentiles to draw.
        if (d.count() == 0) continue;
        const double p10 = xOf(d.percentile(10)), p25 = xOf(d.percentile(25)), p50 = xOf(d.median()),
                     p75 = xOf(d.percentile(75)), p90 = xOf(d.percentile(90));
        out += line(p10, mid, p25, mid, "whisker");
        out += line(p75, mid, p90, mid, "whisker");
        out += line(p10, mid - 5, p10, mid + 5, "whisker");
        out += line(p90, mid - 5, p90, mid + 5, "whisker");
        // The box is at least one unit wide, so it can be seen even when p25 and p75 are equal.
        // The tooltip gives the full name and the unclamped values, where the label is cut to 22
        // characters.
        out += rect(p25, mid - 8, std::max(p75 - p25, 1.0), 16, colour,
                    rows[i].name + ": p10 " + fixed(d.percentile(10), 1) + ", p25 " + fixed(d.percentile(25), 1) +
                        ", median " + fixed(d.median(), 1) + ", p75 " + fixed(d.percentile(75), 1) + ", p90 " +
                        fixed(d.percentile(90), 1));
        out += line(p50, mid - 9, p50, mid + 9, "median");
    }
    out += line(x0, bottom, x1, bottom, "axis");
    out += "</svg>";
    return out;
}

std::string barChartSvg(const std::vector<BarRow>& rows, const char* colour) {
    const double top = 8, x0 = kLabelWidth, x1 = kWidth - kTailWidth;
    const double bottom = top + kRowHeight * static_cast<double>(rows.size());
    std::string out = openSvg(bottom + 24, "bar chart of " + decimal(rows.size()) + " groups");
    out += axis(x0, x1, top, bottom, {0, 100}, "%");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double y = top + kRowHeight * static_cast<double>(i);
        out += text(x0 - 8, y + kRowHeight / 2 + 4, cleanCell(rows[i].name, 22), "end");
        // A fraction that is not finite draws no bar, but the name and the text of the row are
        // still written.
        if (std::isfinite(rows[i].fraction)) {
            // The fraction is clamped to keep the bar inside the plot; 0.5 fills 345 of its 690
            // units.
            out += rect(x0, y + 5, (x1 - x0) * std::clamp(rows[i].fraction, 0.0, 1.0), kRowHeight - 10, colour,
                        rows[i].name + ": " + rows[i].text);
        }
        out += text(x1 + 8, y + kRowHeight / 2 + 4, rows[i].text, "start", "tick");
    }
    out += line(x0, top, x0, bottom, "axis");
    out += "</svg>";
    return out;
}

std::string stackedBarSvg(const std::vector<BarPart>& parts) {
    std::uint64_t total = 0;
    // The total has to be known before the first part is drawn, since each width is a share of it.
    for (const auto& p : parts) total += p.count;
    const double x0 = 0, x1 = kWidth, barTop = 4, barHeight = 28;
    std::string out = openSvg(64, "items by status");
    double x = x0;
    for (const auto& p : parts) {
        if (p.count == 0 || total == 0) continue;
        // 9 of 12 items take 720 of the 960 units, and the next part starts where this one ends.
        const double w = (x1 - x0) * static_cast<double>(p.count) / static_cast<double>(total);
        out += rect(x, barTop, w, barHeight, p.colour, p.name + ": " + decimal(p.count));
        x += w;
    }
    // A run without items gets one grey bar over the full width instead of an empty space.
    if (total == 0) out += rect(x0, barTop, x1 - x0, barHeight, "#e4e7eb", "no items");
    double legendX = 0;
    for (const auto& p : parts) {
        // Unlike the bar, the legend also lists parts with a count of 0.
        out += rect(legendX, 46, 12, 12, p.colour);
        const std::string label = p.name + " " + decimal(p.count);
        out += text(legendX + 18, 57, label, "start", "tick");
        // Moves past the square, its gaps and an estimated 7.5 units per character: "failed 1"
        // takes 30 + 60 = 90.
        legendX += 30 + 7.5 * static_cast<double>(label.size());
    }
    out += "</svg>";
    return out;
}

}  // namespace vokt::eval
