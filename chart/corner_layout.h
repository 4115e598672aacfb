// The corner plot of a posterior, laid out: for each parameter its
// histogram on the diagonal, for each pair below it the samples' 68 % and
// 95 % highest-density contours over a faint scatter of them. Pure, as
// chart_layout.h is: no drawing, no I/O, the text widths from the caller;
// page coordinates in points (pixels for a PNG), origin at the top left.
#pragma once

#include <string>
#include <vector>

#include "chart/chart_layout.h"

// One parameter of the samples, as it is to be shown.
struct CornerParameter {
  std::string name;  // "P (yr)", "log₁₀ P", "Ω (°)"
  std::vector<double> values;  // one per sample, all finite
};

struct CornerInput {
  std::vector<CornerParameter> parameters;  // each with the same number of values, at least 2
  std::string title;  // above the figure; may be empty
  int bins = 30;      // of each histogram, and of each axis of a pair's grid
  double width = 800, height = 800;  // from kMinChartSide to kMaxChartSide
};

struct PageSegment {
  PagePoint from, to;
};

struct CornerTickMark {
  PagePoint from, to;
};

struct CornerHistogram {
  PageRect box;
  // The outline of the bars: bins + 1 edges and a height per bin (page y
  // of its top; the box's bottom is 0).
  std::vector<double> edges, tops;
  double median = 0, low68 = 0, high68 = 0;  // page x
};

struct CornerPair {
  PageRect box;
  int column = 0, row = 0;  // the parameters on x and on y
  std::vector<PagePoint> points;  // a few of the samples, evenly spread
  std::vector<PageSegment> contour68, contour95;
};

struct CornerLayout {
  double width = 0, height = 0;
  double em = 1;  // the figure's size factor: 1 at 800 x 800
  std::vector<CornerHistogram> histograms;
  std::vector<CornerPair> pairs;
  std::vector<CornerTickMark> ticks;
  std::vector<ChartText> texts;  // title, each histogram's value, tick labels, names
};

// The range each parameter is shown over: its 0.5 % and 99.5 % quantiles
// widened by 5 % of their span (a range of no width given one of 1), so
// that a long tail does not squeeze the rest into one bin.
struct CornerRange {
  double low = 0, high = 1;
};
CornerRange CornerRangeOf(std::vector<double> values);

// The density levels of a grid of non-negative `cells` (any order) above
// which the cells hold `fraction` of their sum: the highest-density
// region's threshold. 0 for an empty or all-zero grid.
double HighestDensityLevel(std::vector<double> cells, double fraction);

// The line where a field crosses `level`: `field` is nx × ny values at the
// points (x0 + i dx, y0 + j dy), row j after row j - 1; the segments by
// marching squares, linearly interpolated along each square's edges.
std::vector<PageSegment> ContourSegments(const std::vector<double>& field, int nx, int ny, double level,
                                         double x0, double y0, double dx, double dy);

// The whole figure.
CornerLayout LayOutCorner(const CornerInput& input, const TextWidth& width);
