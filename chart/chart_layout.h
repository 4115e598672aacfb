// The published orbit figure, laid out: where every line, mark and text goes
// on the page, computed from positions on the sky. Pure: no drawing, no I/O;
// the text widths come from the caller (the drawing's font, or an estimate).
//
// Page coordinates are points (pixels for a PNG), origin at the top left, x
// to the right, y downward. The sky is drawn as published orbit plots show
// it: north up, east to the left, the same scale on both axes, the primary
// at the origin. A position angle θ counts from north through east, so θ = 0
// lies straight above the primary and θ = 90 straight to its left.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "chart/chart_numbers.h"
#include "orbit/elements.h"
#include "orbit/sampling.h"

// Where the companion stands: position angle and separation.
struct SkyPosition {
  Real theta = 0;  // degrees
  Real rho = 0;    // arcseconds, >= 0
};

// A measured position with the orbit's position at its epoch.
struct ChartObservation {
  Real epoch = 0;  // Besselian years
  SkyPosition measured;
  SkyPosition computed;
  bool quadrant_flagged = false;  // θ may be off by 180°: drawn apart
};

// The spread of the predicted positions at an epoch on the sky: the mean
// and the covariance of east = ρ sin θ and north = ρ cos θ over the samples
// of the elements, arcseconds and square arcseconds.
struct SkySpread {
  double east = 0, north = 0;
  double var_east = 0, var_north = 0, covariance = 0;
};

// The spread of `positions` (at least 2; fewer give a spread of 0 about
// the one there is).
SkySpread SpreadOnSky(const std::vector<SkyPosition>& positions);

// The 68 % region of a position is its covariance ellipse scaled by
// sqrt(-2 ln(1 - 0.6827)) = 1.515: the ellipse that holds 68.27 % of a
// normal distribution in two dimensions, as ±1σ holds it in one. (The 1σ
// ellipse holds only 39 %.)
constexpr double kRegionScale = 1.5151729;
constexpr double kRegionProbability = 0.6826894921370859;

struct ChartEpochMark {
  Real epoch = 0;  // Besselian years, written beside the mark
  bool now = false;  // the run's `now`: written as the other epochs are
  SkyPosition position;
  bool has_region = false;  // the elements have errors: the spread of the position
  SkySpread region;
  // The positions of the orbits drawn from a posterior, at the epoch: a
  // cloud of dots round the mark; empty without a posterior.
  std::vector<SkyPosition> cloud;
};

// What the figure shows.
struct ChartInput {
  OrbitElements elements;
  ElementErrors errors;  // 0 where not known: the block writes the element as given
  // One revolution in time order, as sampled at CurveEpochs; closed by the
  // figure.
  std::vector<SkyPosition> curve;
  SkyPosition periastron;
  std::vector<ChartEpochMark> marks;
  std::vector<ChartObservation> observations;
  // Orbits drawn from a posterior, each one revolution closed by the
  // figure: faint, under everything else, and not counted in the figure's
  // extent (a loose posterior's widest orbits run off the frame).
  std::vector<std::vector<SkyPosition>> faint_orbits;
  std::string title;      // above the figure; may be empty
  std::string reference;  // under the elements; may be empty
  double width = 600;     // points, pixels for PNG; at least kMinChartSide
  double height = 600;
};

constexpr double kMinChartSide = 200;
constexpr double kMaxChartSide = 4096;

// Width of `text` (UTF-8) set at `size` points, in points.
using TextWidth = std::function<double(const std::string& text, double size, bool bold)>;

// A width estimate for a sans-serif face when no font is at hand: 0.6 em a
// character (tests of the layout alone).
double EstimatedTextWidth(const std::string& text, double size, bool bold);

// Heights of DejaVu Sans, in em: what a line of digits and capitals rises
// above its baseline and what descenders drop below it.
constexpr double kCapHeight = 0.73;
constexpr double kDescent = 0.24;

struct PagePoint {
  double x = 0, y = 0;
};

struct PageRect {
  double x = 0, y = 0, w = 0, h = 0;
  double Right() const { return x + w; }
  double Bottom() const { return y + h; }
  bool Contains(PagePoint p) const { return p.x >= x && p.x <= Right() && p.y >= y && p.y <= Bottom(); }
  bool Overlaps(const PageRect& o) const {
    return x < o.Right() && o.x < Right() && y < o.Bottom() && o.y < Bottom();
  }
  PageRect Grown(double by) const { return {x - by, y - by, w + 2 * by, h + 2 * by}; }
};

enum class TextAnchor { kStart, kMiddle, kEnd };

// One line of text: `at` is the baseline point of its anchor. A vertical
// text reads upwards (turned a quarter counter-clockwise about `at`).
struct ChartText {
  std::string text;
  PagePoint at;
  double size = 10;  // points
  bool bold = false;
  TextAnchor anchor = TextAnchor::kStart;
  bool vertical = false;
  PageRect box;  // the page area it covers (cap height over the baseline, descent under)
};

// `text` set at `size` points with its anchor's baseline point at `at`, and
// the box it covers.
ChartText MakeText(const std::string& text, PagePoint at, double size, bool bold, TextAnchor anchor,
                   const TextWidth& width);

// A text reading upwards, centred on `at.y`, its baseline at `at.x`.
ChartText MakeVerticalText(const std::string& text, PagePoint at, double size, const TextWidth& width);

struct ChartTick {
  double value = 0;     // arcseconds from the primary: east on x, north on y
  double position = 0;  // page x of an x tick, page y of a y tick
  std::string label;    // in the axes' unit ("0.5", "−20")
  // As written beside the frame: empty when it would leave the page or run
  // into a label of the other axis at a corner (the tick stays).
  ChartText text;
};

// An ellipse on the page: its centre, semi-axes (points) and the angle of
// its major axis (radians, from the page's x axis towards its y axis).
struct PageEllipse {
  PagePoint centre;
  double major = 0, minor = 0;
  double angle = 0;
};

// `count` points round `ellipse`, the first on its major axis.
std::vector<PagePoint> EllipsePoints(const PageEllipse& ellipse, int count);

struct ChartMark {
  PagePoint at;
  ChartText label;  // empty when the frame has no room left for it
  bool leader = false;  // the label stands off, joined by a line
  PagePoint leader_from, leader_to;
  bool has_region = false;
  PageEllipse region;  // the 68 % region, kRegionScale times the covariance ellipse
  std::vector<PagePoint> cloud;  // ChartEpochMark's cloud
};

struct ChartObservationMark {
  PagePoint measured, computed;
  bool flagged = false;
};

// What a legend line of the elements block shows before its text.
enum class LegendSymbol { kNone, kPeriastron, kNodes, kMeasure, kFlagged, kRegion, kFaintOrbit };

struct ChartBlockLine {
  ChartText text;
  LegendSymbol symbol = LegendSymbol::kNone;
  PagePoint symbol_at;  // centre of the symbol
};

struct ChartLayout {
  double width = 0, height = 0;
  double em = 1;  // the figure's size factor: 1 at 600 x 600
  PageRect frame;  // the axes' box
  // Sky to page: x = origin.x - scale * east, y = origin.y - scale * north.
  PagePoint origin;  // the primary
  double scale = 1;  // points per arcsecond
  bool milliarcseconds = false;  // axes and the semimajor axis in mas
  double tick_step = 0;          // arcseconds
  std::vector<ChartTick> x_ticks, y_ticks;
  double tick_length = 0;
  ChartText title, x_title, y_title;

  std::vector<PagePoint> curve;  // closed: the last point joins the first
  std::vector<std::vector<PagePoint>> faint_orbits;  // each closed, as `curve`
  bool node_line = false;        // false when the line misses the frame
  PagePoint node_from, node_to;  // the line of nodes, clipped to the frame
  PagePoint periastron;
  PagePoint arrow_at;   // an arrowhead on the curve, pointing the way of motion
  PagePoint arrow_dir;  // unit vector
  std::vector<ChartMark> marks;
  int labels_left_off = 0;  // marks drawn without their year: no room
  std::vector<ChartObservationMark> observations;

  PageRect block;  // the elements and the legend, inside the frame
  std::vector<ChartBlockLine> block_lines;
};

// Epochs of one revolution at `count` equal steps of the eccentric anomaly
// (0 at the periastron T), in time order: with P < 0 time runs against E.
// Equal steps of E are equal steps of the parameter of the apparent ellipse,
// so the polygon through them has no corner at any eccentricity.
std::vector<Real> CurveEpochs(const OrbitElements& elements, int count);

// How many curve points a figure needs: at least 720, more for a big page.
int CurvePointCount(double width, double height);

// The tick step for `span` (> 0) in about `count` intervals: 1, 2 or 5 times
// a power of ten.
double NiceStep(double span, double count);

// The label of a tick at `value` on an axis of `step` (both in the axes'
// unit): the decimals the step needs, a real minus sign, "0" for zero.
std::string TickLabel(double value, double step);

// The whole figure.
ChartLayout LayOutChart(const ChartInput& input, const TextWidth& width);

// Every text the figure writes, its box on the page: tick labels, titles,
// the marks' years and the block's lines; none empty.
std::vector<ChartText> FigureTexts(const ChartLayout& layout);

// Page point of a position on the sky in `layout`.
PagePoint PageOf(const ChartLayout& layout, const SkyPosition& position);
