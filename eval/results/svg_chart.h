// The charts of the HTML report, drawn as inline SVG: histograms, box plots
// and horizontal bars. Each function returns one <svg> element that scales to
// the width of its container; every text in it is HTML-escaped.
#ifndef VOKT_EVAL_SVG_CHART_H
#define VOKT_EVAL_SVG_CHART_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <vokt/eval/summary.h>

namespace vokt::eval {

// Values counted into `bins` equal bins from low to high; a value on a
// boundary goes to the bin above it, high itself (and anything above) to the
// last bin, anything below low to the first.
std::vector<std::uint64_t> binCounts(const std::vector<double>& values, double low, double high, std::size_t bins);

// A step of 1, 2 or 5 times a power of ten that cuts `range` into about
// `parts` parts.
double niceStep(double range, int parts);

// The step of an axis of counts up to `most`: a nice step, but never less
// than one, since there is no half an item.
double countStep(std::uint64_t most);

struct AxisRange {
    double low;
    double high;
};

// The score axis: 0 to 100, widened to take in any value outside it.
AxisRange scoreAxis(const Distribution& scores);

// The width of a chart's canvas: the page's column, where text is drawn at
// the page's size. A chart for a narrower place takes a narrower canvas.
constexpr double kChartWidth = 960;

// A histogram of sorted values over [range.low, range.high]. When
// `lastBinOpen`, the last bin also holds everything above (and says so).
std::string histogramSvg(const Distribution& values, AxisRange range, std::size_t bins, const std::string& unit,
                         bool lastBinOpen, const char* colour, double width = kChartWidth);

struct BoxRow {
    std::string name;
    const Distribution* values;
};

// One box per row: whiskers from the 10th to the 90th percentile, the box
// from the 25th to the 75th, a bar at the median, and the count at the end.
std::string boxPlotSvg(const std::vector<BoxRow>& rows, AxisRange range, const char* colour);

struct BarRow {
    std::string name;
    double fraction;   // 0 to 1, or NaN for no bar
    std::string text;  // shown after the bar
};

std::string barChartSvg(const std::vector<BarRow>& rows, const char* colour);

// A single bar cut into coloured parts (the items by status), with a legend.
struct BarPart {
    std::string name;
    std::uint64_t count;
    const char* colour;
};
std::string stackedBarSvg(const std::vector<BarPart>& parts);

}  // namespace vokt::eval

#endif
