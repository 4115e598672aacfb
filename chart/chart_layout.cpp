/*
 * Fits sky positions, given as separation and position angle, onto a page with east to the left
 * and north up, and works out where every part of the figure is drawn. LayOutChart drives it: Fit
 * sets the scale and origin, and the ticks, the line of nodes and the obstacle points are computed
 * from those, so a new fit means computing them again. The obstacles choose the elements block's
 * corner, or push the orbit aside when no corner is free. The mark labels come after the block and
 * the arrow after both, because each step keeps clear of what was placed before it.
 */
#include "base/angles.h"
#include "chart/chart_layout.h"
#include "chart/chart_labels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr char kMinus[] = "\xE2\x88\x92";  // U+2212

double Radians(double degrees) { return degrees * kPi / 180; }

struct SkyXY {
  double east = 0, north = 0;  // arcseconds
};

// The position angle runs from north through east: theta 0 gives (0, rho) and theta 90 gives (rho,
// 0), which is why the sine goes with east.
SkyXY XYOf(const SkyPosition& p) {
  double t = Radians(p.theta);
  return {p.rho * std::sin(t), p.rho * std::cos(t)};
}

// The sky area the figure must show, arcseconds.
struct SkyBox {
  // The limits start at zero, so the primary at the origin stays inside the box: points with east
  // between 1 and 2 still give 0 to 2.
  double east_min = 0, east_max = 0, north_min = 0, north_max = 0;
  void Add(const SkyXY& p) {
    // An infinite coordinate would stretch the box without end and leave no usable scale, so such
    // a point is passed over.
    if (!std::isfinite(p.east) || !std::isfinite(p.north)) return;
    east_min = std::min(east_min, p.east);
    east_max = std::max(east_max, p.east);
    north_min = std::min(north_min, p.north);
    north_max = std::max(north_max, p.north);
  }
};

// The region's ellipse on the page: the covariance of the page's x and y is
// scale² times that of east and north (both turned round, so the sign of
// their covariance stays), its axes those of the covariance's eigenvectors.
PageEllipse PageRegionOf(const ChartLayout& layout, const SkySpread& spread) {
  // With scale 1, variances 4 and 1 and no covariance, mean is 2.5 and half is 1.5; the
  // eigenvalues are 4 and 1, and the semiaxes 2 and 1 times kRegionScale.
  PageEllipse e;
  e.centre = {layout.origin.x - layout.scale * spread.east, layout.origin.y - layout.scale * spread.north};
  double s2 = layout.scale * layout.scale;
  double a = s2 * spread.var_east, c = s2 * spread.var_north, b = s2 * spread.covariance;
  double mean = (a + c) / 2, half = std::hypot((a - c) / 2, b);
  // Rounding can push a vanishing eigenvalue just below zero, as for points along one line; the
  // floor at zero keeps the square root from giving NaN.
  e.major = kRegionScale * std::sqrt(std::max(0.0, mean + half));
  e.minor = kRegionScale * std::sqrt(std::max(0.0, mean - half));
  // The angle of the major axis from the page's x axis, in radians. For a round region both
  // arguments are zero and the angle comes out as 0, which does no harm to a circle.
  e.angle = 0.5 * std::atan2(2 * b, a - c);
  return e;
}

// Points round each region that the block, the labels and the arrow keep
// off.
constexpr int kRegionObstaclePoints = 32;

// Text sizes and distances of a figure whose size factor is `em`.
struct Sizes {
  double em;
  double title() const { return 14 * em; }
  double axis() const { return 10.5 * em; }
  double tick() const { return 9 * em; }
  double mark() const { return 8.5 * em; }
  double block() const { return 9 * em; }
};

double Cap(double size) { return kCapHeight * size; }

}  // namespace

// `at.y` is the baseline, so the box reaches one cap height above it and one descent below. The
// overlap tests on the page work with this box, and it is only as good as the width that `width`
// reports.
ChartText MakeText(const std::string& text, PagePoint at, double size, bool bold, TextAnchor anchor,
                   const TextWidth& width) {
  ChartText t;
  t.text = text;
  t.at = at;
  t.size = size;
  t.bold = bold;
  t.anchor = anchor;
  double w = width(text, size, bold);
  // A text 40 points wide at x = 100 has its left edge at 100, 80 or 60 for the start, middle and
  // end anchors.
  double left = anchor == TextAnchor::kStart ? at.x : anchor == TextAnchor::kMiddle ? at.x - w / 2 : at.x - w;
  t.box = {left, at.y - Cap(size), w, Cap(size) + kDescent * size};
  return t;
}

// A vertical text centred on `at.y`, its baseline at `at.x`, reading upwards.
ChartText MakeVerticalText(const std::string& text, PagePoint at, double size, const TextWidth& width) {
  ChartText t;
  t.text = text;
  t.at = at;
  t.size = size;
  t.anchor = TextAnchor::kMiddle;
  t.vertical = true;
  double w = width(text, size, false);
  // The text is turned, so its width becomes the box's height, and the capitals reach to the left
  // of the baseline with the descent to its right.
  t.box = {at.x - Cap(size), at.y - w / 2, Cap(size) + kDescent * size, w};
  return t;
}

namespace {

// The next step of the 1, 2, 5 series after `step`.
double NextStep(double step) {
  // The small addend keeps an exact power of ten, whose logarithm may round to just under a whole
  // number, from falling into the decade below. A step of 0.2 has power 0.1 and f = 2, and gives
  // 0.5.
  double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  double f = step / power;
  return (f < 1.5 ? 2 : f < 3.5 ? 5 : 10) * power;
}

// The step of the 1, 2, 5 series before `step`.
double PreviousStep(double step) {
  double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  double f = step / power;
  // The inverse of NextStep: 0.5 gives 0.2, 0.2 gives 0.1, and 0.1 drops into the decade below as
  // 0.05.
  return (f < 1.5 ? 0.5 : f < 3.5 ? 1 : 2) * power;
}

// The fitted scale and origin: the sky box drawn as large as `region` allows,
// at its centre.
void Fit(const SkyBox& sky, const PageRect& region, ChartLayout& layout) {
  // Both spans must be above zero, which LayOutChart ensures by its padding before the first call.
  double span_e = sky.east_max - sky.east_min, span_n = sky.north_max - sky.north_min;
  // One scale serves both axes, so angles and shapes on the sky are kept; the tighter direction
  // decides, and the other has room to spare.
  layout.scale = std::min(region.w / span_e, region.h / span_n);
  double centre_e = (sky.east_min + sky.east_max) / 2, centre_n = (sky.north_min + sky.north_max) / 2;
  // The centre is added because PageOf subtracts: with east from 0 to 2, a region from x = 0 to
  // 200 and a scale of 100, the origin falls at 200, so east 2 lands at 0 and east 0 at 200.
  layout.origin = {region.x + region.w / 2 + layout.scale * centre_e,
                   region.y + region.h / 2 + layout.scale * centre_n};
}

// Ticks of both axes at one round step in the axes' unit, the step widened
// until the labels of the x axis stand apart.
void MakeTicks(ChartLayout& layout, const Sizes& sz, const TextWidth& width) {
  const PageRect& f = layout.frame;
  // The inverse of PageOf at the frame's edges. East grows to the left, so the left edge has the
  // larger value and serves as the upper limit of the x ticks.
  double east_left = (layout.origin.x - f.x) / layout.scale;
  double east_right = (layout.origin.x - f.Right()) / layout.scale;
  double north_top = (layout.origin.y - f.y) / layout.scale;
  double north_bottom = (layout.origin.y - f.Bottom()) / layout.scale;
  double extent = std::max({std::fabs(east_left), std::fabs(east_right), std::fabs(north_top),
                            std::fabs(north_bottom)});
  // Milliarcseconds are used when even the frame edge farthest from the primary is under 0.1
  // arcsecond away. The block's axis line takes its unit from this flag too.
  layout.milliarcseconds = extent < 0.1;
  double unit = layout.milliarcseconds ? 1000 : 1;
  double points_per_unit = layout.scale / unit;
  // About 90 em between ticks, never under 70.
  double step = NiceStep(90 * sz.em / points_per_unit, 1);

  auto ticks_between = [&](double low, double high, bool x_axis) {
    std::vector<ChartTick> ticks;
    // Ticks are whole multiples of the step: from -0.25 to 0.62 with step 0.2, k runs from -1 to
    // 3. The tolerance keeps a tick that lies on the frame's edge, and multiplying k rather than
    // adding steps stops rounding errors from piling up.
    double first = std::ceil(low * unit / step - 1e-9), last = std::floor(high * unit / step + 1e-9);
    for (double k = first; k <= last && ticks.size() < 1000; ++k) {
      ChartTick t;
      // The value is stored in arcseconds whichever unit is shown; the label below is written in
      // the shown unit.
      t.value = k * step / unit;
      t.position = x_axis ? layout.origin.x - layout.scale * t.value
                          : layout.origin.y - layout.scale * t.value;
      t.label = TickLabel(k * step, step);
      ticks.push_back(t);
    }
    return ticks;
  };
  // Labels of the x axis apart, and ticks 70 em apart; on a narrow figure
  // down to 40 em when that gives the shorter axis a third tick.
  auto labels_fit = [&](double s) {
    // Measures the labels now in layout.x_ticks, so those must have been made with step `s` before
    // the call.
    double widest = 0;
    for (const ChartTick& t : layout.x_ticks) widest = std::max(widest, width(t.label, sz.tick(), false));
    return widest + 10 * sz.em <= s * points_per_unit;
  };
  for (int tries = 0; tries < 20; ++tries) {
    layout.x_ticks = ticks_between(east_right, east_left, true);
    // Leaving before the step is widened keeps `step` equal to the one the x ticks were made with,
    // and the y ticks then use it as well.
    if (labels_fit(step) && step * points_per_unit >= 70 * sz.em) break;
    step = NextStep(step);
  }
  layout.y_ticks = ticks_between(north_bottom, north_top, false);
  // An axis with fewer than three ticks is hard to read a scale from, so finer steps are tried.
  // With 100 points per unit and em = 1, a step of 1 may go to 0.5 (50 points) if the labels fit,
  // but 0.2 (20 points) is refused.
  for (int tries = 0; tries < 3 && (layout.x_ticks.size() < 3 || layout.y_ticks.size() < 3); ++tries) {
    double smaller = PreviousStep(step);
    std::vector<ChartTick> x_kept = layout.x_ticks, y_kept = layout.y_ticks;
    // After the swap `smaller` holds the old step, which is what the refusal below puts back
    // together with the old ticks.
    std::swap(step, smaller);
    layout.x_ticks = ticks_between(east_right, east_left, true);
    layout.y_ticks = ticks_between(north_bottom, north_top, false);
    if (!labels_fit(step) || step * points_per_unit < 40 * sz.em) {
      step = smaller;
      layout.x_ticks = x_kept;
      layout.y_ticks = y_kept;
      break;
    }
  }
  // Back to arcseconds, as the tick values are.
  layout.tick_step = step / unit;
}

// The ticks' labels under and left of the frame, in the page and apart: a
// label that would leave the page or run into one already written is left
// off (the bottom axis's come first).
void PlaceTickTexts(ChartLayout& layout, const Sizes& sz, const TextWidth& width) {
  const PageRect& f = layout.frame;
  const PageRect page{0, 0, layout.width, layout.height};
  double size = sz.tick();
  std::vector<PageRect> written;
  auto place = [&](ChartTick& t, PagePoint at, TextAnchor anchor) {
    ChartText text = MakeText(t.label, at, size, false, anchor, width);
    bool fits = text.box.x >= page.x && text.box.Right() <= page.Right() && text.box.y >= page.y &&
                text.box.Bottom() <= page.Bottom();
    // Labels already written are widened by one em, so that two neighbours cannot touch and read
    // as one number.
    for (const PageRect& other : written) fits = fits && !text.box.Overlaps(other.Grown(sz.em));
    // The tick keeps its position and value; just its text stays empty.
    if (!fits) return;
    t.text = text;
    written.push_back(text.box);
  };
  for (ChartTick& t : layout.x_ticks)
    place(t, {t.position, f.Bottom() + 5 * sz.em + Cap(size)}, TextAnchor::kMiddle);
  // Right-aligned against the frame, with the baseline half a cap height below the tick so that
  // the digits are centred on it.
  for (ChartTick& t : layout.y_ticks)
    place(t, {f.x - 5 * sz.em, t.position + Cap(size) / 2}, TextAnchor::kEnd);
}

// The lines of the elements block, without positions yet.
struct BlockLine {
  std::string text;
  LegendSymbol symbol = LegendSymbol::kNone;
};

// The text width of these lines decides the block's size, so ShapeBlock and PlaceBlockLines must
// be given the same list. `mas` has to agree with the unit of the axes.
std::vector<BlockLine> BlockLines(const ChartInput& in, bool mas) {
  const OrbitElements& el = in.elements;
  const ElementErrors& er = in.errors;
  std::vector<BlockLine> lines;
  // A period under a year is written in days, its error scaled alike: 0.5 becomes 182.625. The
  // absolute value is tested because a period may be negative, as CurveEpochs also allows.
  if (std::fabs(el.period) < 1)
    lines.push_back({"P = " + ElementWithError(el.period * 365.25, er.period * 365.25) + " d"});
  else
    lines.push_back({"P = " + ElementWithError(el.period, er.period) + " yr"});
  lines.push_back({"T = " + ElementWithError(el.periastron, er.periastron)});
  lines.push_back({"e = " + ElementWithError(el.eccentricity, er.eccentricity)});
  lines.push_back({mas ? "a = " + ElementWithError(el.axis * 1000, er.axis * 1000) + " mas"
                       : "a = " + ElementWithError(el.axis, er.axis) + "\xE2\x80\xB3"});
  lines.push_back({"i = " + ElementWithError(el.inclination, er.inclination) + "\xC2\xB0"});
  lines.push_back({"\xCE\xA9 = " + ElementWithError(el.node, er.node) + "\xC2\xB0"});
  lines.push_back({"\xCF\x89 = " + ElementWithError(el.longitude, er.longitude) + "\xC2\xB0"});
  if (!in.reference.empty()) lines.push_back({in.reference});
  lines.push_back({"periastron", LegendSymbol::kPeriastron});
  lines.push_back({"line of nodes", LegendSymbol::kNodes});
  // The legend explains just the symbols that appear, so the lines from here on depend on the
  // input, and the block's height with them.
  bool regions = false;
  for (const ChartEpochMark& m : in.marks) regions = regions || m.has_region;
  if (regions) lines.push_back({"68 % region (1.515\xCF\x83)", LegendSymbol::kRegion});
  if (!in.faint_orbits.empty())
    lines.push_back({std::to_string(in.faint_orbits.size()) + " orbits of the posterior", LegendSymbol::kFaintOrbit});
  bool flagged = false, plain = false;
  // The conditional picks which of the two flags to set, so a mix of observations gives both
  // legend lines.
  for (const ChartObservation& o : in.observations) (o.quadrant_flagged ? flagged : plain) = true;
  if (plain) lines.push_back({"measure, O \xE2\x88\x92 C", LegendSymbol::kMeasure});
  if (flagged) lines.push_back({"quadrant flagged", LegendSymbol::kFlagged});
  return lines;
}

// The measures shared by ShapeBlock, which sizes the block, and PlaceBlockLines, which fills it;
// the text stays inside only if both use the same values.
struct BlockShape {
  double size = 9;  // text size
  double pad = 6, line = 12, symbol_column = 16;
  double w = 0, h = 0;
};

BlockShape ShapeBlock(const std::vector<BlockLine>& lines, const Sizes& sz, const PageRect& frame,
                      const TextWidth& width) {
  BlockShape shape;
  double inset = 6 * sz.em;
  // Shrinks text and spacing together by a tenth at a time until the block fits. The twelfth try
  // has a factor of about 0.31; if that does not fit either, this smallest shape is returned as it
  // is.
  for (double factor = 1; factor > 0.3; factor *= 0.9) {
    shape.size = sz.block() * factor;
    shape.pad = 5 * sz.em * factor;
    shape.line = 1.35 * shape.size;
    shape.symbol_column = 2 * shape.size;
    double widest = 0;
    for (const BlockLine& l : lines)
      widest = std::max(widest, width(l.text, shape.size, false) +
                                    (l.symbol == LegendSymbol::kNone ? 0 : shape.symbol_column));
    shape.w = widest + 2 * shape.pad;
    // The last line needs no spacing after it, so the sum comes to n - 1 line steps, one cap
    // height, one descent and the two pads.
    shape.h = lines.size() * shape.line + 2 * shape.pad - (shape.line - Cap(shape.size)) +
              kDescent * shape.size;
    if (shape.h <= frame.h - 2 * inset && shape.w <= frame.w * 0.6) break;
  }
  return shape;
}

// Everything drawn from the sky that the block and the labels keep off.
struct Obstacles {
  std::vector<PagePoint> curve, marks, observations;
  std::vector<PagePoint> regions;  // round the marks' regions
  PagePoint primary, periastron;
};

// How badly a block at `box` covers the figure: a large number for each
// point of the orbit, a mark, a measure or the primary under it; 1 when only
// the line of nodes crosses it.
double BlockConflict(const PageRect& box, const Obstacles& obstacles, const ChartLayout& layout,
                     double em) {
  // The margins differ: 4 em round the curve, measures and regions, but 10 em round the marks and
  // the primary, which are drawn larger than a point.
  PageRect near = box.Grown(4 * em);
  double score = 0;
  for (const PagePoint& p : obstacles.curve)
    if (near.Contains(p)) score += 1000;
  for (const PagePoint& p : obstacles.marks)
    if (box.Grown(10 * em).Contains(p)) score += 1000;
  for (const PagePoint& p : obstacles.observations)
    if (near.Contains(p)) score += 1000;
  for (const PagePoint& p : obstacles.regions)
    if (near.Contains(p)) score += 1000;
  if (box.Grown(10 * em).Contains(obstacles.primary)) score += 1000;
  // The line of nodes: does it cross the box?
  double dx = layout.node_to.x - layout.node_from.x, dy = layout.node_to.y - layout.node_from.y;
  // The line is sampled at 201 points and counted once. Its weight of 1 can break a tie between
  // corners but stays far below 1000, the score at which LayOutChart moves the orbit.
  for (int k = 0; k <= 200; ++k) {
    PagePoint p{layout.node_from.x + dx * k / 200, layout.node_from.y + dy * k / 200};
    if (box.Contains(p)) {
      score += 1;
      break;
    }
  }
  return score;
}

// The distance from the box to the nearest obstacle, 0 when one lies inside. It ranks corners of
// equal conflict.
double Clearance(const PageRect& box, const Obstacles& obstacles) {
  double best = std::numeric_limits<double>::infinity();
  auto distance = [&](const PagePoint& p) {
    // At most one of the outer terms is positive: for a box from x = 10 to 20, a point at 25 gives
    // max(-15, 0, 5) = 5, and a point at 15 gives 0.
    double dx = std::max({box.x - p.x, 0.0, p.x - box.Right()});
    double dy = std::max({box.y - p.y, 0.0, p.y - box.Bottom()});
    best = std::min(best, std::hypot(dx, dy));
  };
  for (const PagePoint& p : obstacles.curve) distance(p);
  for (const PagePoint& p : obstacles.marks) distance(p);
  for (const PagePoint& p : obstacles.observations) distance(p);
  for (const PagePoint& p : obstacles.regions) distance(p);
  distance(obstacles.primary);
  return best;
}

// Appends without clearing, so `obstacles.regions` must be empty beforehand or points from an
// older scale would remain among them.
void AddRegionObstacles(const ChartLayout& layout, const ChartInput& in, Obstacles& obstacles) {
  for (const ChartEpochMark& m : in.marks) {
    if (!m.has_region) continue;
    std::vector<PagePoint> round = EllipsePoints(PageRegionOf(layout, m.region), kRegionObstaclePoints);
    obstacles.regions.insert(obstacles.regions.end(), round.begin(), round.end());
  }
}

// Finds the part of the line through the primary that lies in the frame, by narrowing a range of t
// first against the left and right edges and then against the top and bottom. Needs the final
// frame, origin and scale of the current fit.
void ClipNodeLine(ChartLayout& layout, double node_degrees) {
  double t = Radians(node_degrees);
  // The signs are those of PageOf: a node at 0 degrees points up the page, one at 90 degrees to
  // the left. The vector has length 1, so t is in points.
  double dx = -std::sin(t), dy = -std::cos(t);
  const PageRect& f = layout.frame;
  double t_low = -std::numeric_limits<double>::infinity(), t_high = -t_low;
  auto clip = [&](double p, double d, double low, double high) {
    // A line parallel to these edges meets neither of them: it sets no limit on t and is kept just
    // when it already lies between them.
    if (std::fabs(d) < 1e-12) return p >= low && p <= high;
    double a = (low - p) / d, b = (high - p) / d;
    if (a > b) std::swap(a, b);
    t_low = std::max(t_low, a);
    t_high = std::min(t_high, b);
    // An empty range means the line misses the frame.
    return t_low <= t_high;
  };
  bool inside = clip(layout.origin.x, dx, f.x, f.Right()) && clip(layout.origin.y, dy, f.y, f.Bottom());
  layout.node_line = inside && std::isfinite(t_low) && std::isfinite(t_high);
  if (!layout.node_line) return;
  layout.node_from = {layout.origin.x + dx * t_low, layout.origin.y + dy * t_low};
  layout.node_to = {layout.origin.x + dx * t_high, layout.origin.y + dy * t_high};
}

void PlaceBlockLines(ChartLayout& layout, const std::vector<BlockLine>& lines, const BlockShape& shape,
                     const TextWidth& width) {
  layout.block_lines.clear();
  // The first baseline lies one cap height below the pad, matching the height computed in
  // ShapeBlock.
  double baseline = layout.block.y + shape.pad + Cap(shape.size);
  for (const BlockLine& l : lines) {
    ChartBlockLine out;
    double x = layout.block.x + shape.pad;
    out.symbol = l.symbol;
    if (l.symbol != LegendSymbol::kNone) {
      // The symbol stands a little left of its column's middle and halfway up the capitals, which
      // leaves a gap before the text.
      out.symbol_at = {x + shape.symbol_column * 0.4, baseline - Cap(shape.size) / 2};
      x += shape.symbol_column;
    }
    out.text = MakeText(l.text, {x, baseline}, shape.size, false, TextAnchor::kStart, width);
    layout.block_lines.push_back(out);
    baseline += shape.line;
  }
}

// A year label beside each mark (chart_labels: none over another).
void PlaceMarkLabels(ChartLayout& layout, const ChartInput& in, const Obstacles& obstacles,
                     const Sizes& sz, const TextWidth& width) {
  // Index k means the same mark in `in.marks`, the texts, the wishes, the places and
  // `layout.marks`; the lists are filled in one order and must stay so. The block and
  // `layout.curve` have to be set before this runs.
  LabelField field;
  field.em = sz.em;
  field.inner = layout.frame.Grown(-2 * sz.em);
  field.block = layout.block;
  field.primary = obstacles.primary;
  field.periastron = obstacles.periastron;
  field.marks = obstacles.marks;
  field.curve = obstacles.curve;
  field.regions = obstacles.regions;
  field.observations = obstacles.observations;
  // The mean of the curve's points serves as the centre the labels lean away from; with no curve
  // it stays at the default point.
  for (const PagePoint& p : layout.curve) {
    field.centre.x += p.x;
    field.centre.y += p.y;
  }
  if (!layout.curve.empty()) {
    field.centre.x /= layout.curve.size();
    field.centre.y /= layout.curve.size();
  }
  // Whole years when every epoch typed is one; `now` is written as they are.
  bool typed = false, whole = true;
  // Epochs 1990 and 2000 are written "1990" and "2000"; adding 1995.5 turns them into "1990.0" and
  // "2000.0". When the sole mark is a `now`, nothing was typed and one decimal is used.
  for (const ChartEpochMark& m : in.marks)
    if (!m.now) {
      typed = true;
      whole = whole && m.epoch == std::floor(m.epoch);
    }
  bool whole_years = typed && whole;
  std::vector<std::string> texts;
  std::vector<LabelWish> wishes;
  for (const ChartEpochMark& m : in.marks) {
    ChartMark mark;
    mark.at = PageOf(layout, m.position);
    if (m.has_region) {
      mark.has_region = true;
      mark.region = PageRegionOf(layout, m.region);
    }
    char year[32];
    std::snprintf(year, sizeof year, "%.*f", whole_years ? 0 : 1, m.epoch);
    texts.push_back(year);
    LabelWish wish;
    wish.at = mark.at;
    wish.w = width(texts.back(), sz.mark(), false);
    wish.h = Cap(sz.mark()) + kDescent * sz.mark();
    wish.has_region = mark.has_region;
    wish.region = mark.region;
    wishes.push_back(wish);
    layout.marks.push_back(mark);
  }
  std::vector<LabelPlace> places = PlaceLabels(wishes, field);
  layout.labels_left_off = 0;
  for (size_t k = 0; k < places.size(); ++k) {
    ChartMark& mark = layout.marks[k];
    // The mark itself stays, with an empty label text, which PlaceArrow takes as a sign that there
    // is no box to avoid.
    if (!places[k].placed) {
      ++layout.labels_left_off;
      continue;
    }
    const PageRect& box = places[k].box;
    // The place gives the box's top, while MakeText wants the baseline, one cap height lower.
    mark.label = MakeText(texts[k], {box.x, box.y + Cap(sz.mark())}, sz.mark(), false, TextAnchor::kStart, width);
    mark.leader = places[k].leader;
    mark.leader_from = places[k].from;
    mark.leader_to = places[k].to;
  }
}

// The arrowhead where the companion moves fast and far from the primary,
// clear of the marks and their labels.
void PlaceArrow(ChartLayout& layout, const Obstacles& obstacles, double em) {
  const std::vector<PagePoint>& c = layout.curve;
  size_t n = c.size();
  // This default stands when the curve has fewer than three points, too few for a direction from
  // two neighbours.
  layout.arrow_at = layout.origin;
  layout.arrow_dir = {1, 0};
  if (n < 3) return;
  double mean = 0;
  // The mean step along the closed curve; the remainder joins the last point to the first.
  for (size_t k = 0; k < n; ++k) mean += std::hypot(c[(k + 1) % n].x - c[k].x, c[(k + 1) % n].y - c[k].y);
  mean /= n;
  double best = -1;
  size_t best_k = 0;
  for (size_t k = 0; k < n; ++k) {
    const PagePoint& p = c[k];
    // How far the nearest mark, label or the block is, up to 40 em.
    double clearance = 40 * em;
    auto keep_from_point = [&](const PagePoint& q) {
      clearance = std::min(clearance, std::hypot(p.x - q.x, p.y - q.y));
    };
    auto keep_from_box = [&](const PageRect& b) {
      double dx = std::max({b.x - p.x, 0.0, p.x - b.Right()});
      double dy = std::max({b.y - p.y, 0.0, p.y - b.Bottom()});
      clearance = std::min(clearance, std::hypot(dx, dy));
    };
    for (const PagePoint& q : obstacles.marks) keep_from_point(q);
    for (const PagePoint& q : obstacles.regions) keep_from_point(q);
    keep_from_point(obstacles.periastron);
    for (const ChartMark& m : layout.marks)
      if (!m.label.text.empty()) keep_from_box(m.label.box);
    keep_from_box(layout.block);
    bool clear = clearance > 12 * em;
    const PagePoint& a = c[(k + n - 1) % n];
    const PagePoint& b = c[(k + 1) % n];
    // Half the chord between the two neighbours is the length of one step here. It stands for
    // speed in so far as the curve's points are evenly spaced in time.
    double speed = std::hypot(b.x - a.x, b.y - a.y) / 2;
    // With em = 1, a point 200 from the primary, at mean speed or faster, scores 200 × 1 × 40 =
    // 8000 in the open but 200 × 1 × 10 × 0.001 = 2 with a clearance of 10. The factor is small
    // rather than zero so that a crowded figure still gets its best point.
    double score = std::hypot(p.x - layout.origin.x, p.y - layout.origin.y) *
                   std::min(1.0, mean > 0 ? speed / mean : 0) * clearance * (clear ? 1 : 1e-3);
    if (score > best) {
      best = score;
      best_k = k;
    }
  }
  const PagePoint& a = c[(best_k + n - 1) % n];
  const PagePoint& b = c[(best_k + 1) % n];
  double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  layout.arrow_at = c[best_k];
  // The direction follows the order of the curve's points, so they must be listed in the order of
  // motion. If the two neighbours coincide, the default direction is kept, which avoids dividing
  // by zero.
  if (len > 0) layout.arrow_dir = {dx / len, dy / len};
}

}  // namespace

// The mean and sample covariance of the positions. They are averaged in east and north because
// angles wrap: 359 and 1 degrees average to 180, while their points average close to north. An
// empty list gives the default spread, a single position a mean without variances.
SkySpread SpreadOnSky(const std::vector<SkyPosition>& positions) {
  SkySpread s;
  const size_t n = positions.size();
  if (n == 0) return s;
  std::vector<SkyXY> xy(n);
  for (size_t k = 0; k < n; ++k) {
    xy[k] = XYOf(positions[k]);
    s.east += xy[k].east;
    s.north += xy[k].north;
  }
  s.east /= n;
  s.north /= n;
  if (n < 2) return s;
  for (const SkyXY& p : xy) {
    double de = p.east - s.east, dn = p.north - s.north;
    s.var_east += de * de;
    s.var_north += dn * dn;
    s.covariance += de * dn;
  }
  // Dividing by n - 1 gives the sample variance: easts of 1 and 3 have mean 2 and variance (1 + 1)
  // / 1 = 2. The early return for n < 2 keeps the divisor above zero.
  s.var_east /= n - 1;
  s.var_north /= n - 1;
  s.covariance /= n - 1;
  return s;
}

// Epochs for one turn of the orbit at equal steps of eccentric anomaly, which crowds them in time
// near periastron, where the companion moves fastest. The end of the turn is left out, since it
// repeats the first point.
std::vector<Real> CurveEpochs(const OrbitElements& el, int count) {
  std::vector<Real> epochs;
  epochs.reserve(count);
  for (int k = 0; k < count; ++k) {
    double e_anomaly = 2 * kPi * k / count;
    // Kepler's equation, M = E - e sin E. For e = 0.5, a quarter turn gives M = 1.5708 - 0.5 =
    // 1.0708 radians, or 61.35 degrees; with a period of 10 years that is 1.70 years after
    // periastron.
    double mean_degrees = (e_anomaly - el.eccentricity * std::sin(e_anomaly)) * 180 / kPi;
    epochs.push_back(el.periastron + el.period * mean_degrees / 360);
  }
  // With a negative period the epochs run backwards from periastron. Turning round all but the
  // first makes the curve follow advancing time, so the arrow taken from its order points the
  // right way; the first may stay, as the orbit repeats.
  if (el.period < 0) std::reverse(epochs.begin() + 1, epochs.end());
  return epochs;
}

int CurvePointCount(double width, double height) {
  // The chord of a step ΔE leaves an ellipse of semimajor axis A points by at
  // most A ΔE² / 8: under 0.02 pt.
  double a = std::max(width, height);
  // Solved for the step: ΔE = √(0.16 / A). A side of 600 needs 385 points and so gets the floor of
  // 720; a side of 10000 needs 1571. The inner floor of 1 prevents a division by zero.
  int needed = static_cast<int>(std::ceil(2 * kPi / std::sqrt(0.16 / std::max(a, 1.0))));
  return std::max(720, needed);
}

// Rounds span / count to a near value of the 1, 2, 5 series: 1.8 / 4 = 0.45 has f = 4.5 and gives
// 0.5. Both arguments must be positive for the logarithm to exist.
double NiceStep(double span, double count) {
  double raw = span / count;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  double f = raw / power;
  return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * power;
}

std::string TickLabel(double value, double step) {
  // Just enough decimals to tell neighbouring ticks apart: step 0.05 gives 2, 0.5 gives 1 and 20
  // gives 0. The tolerance keeps 0.1 from getting a second decimal through rounding.
  int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
  double rounded = std::round(value / step) * step;
  // Catches the tiny remainders of either sign, which would otherwise be printed as zero with
  // decimals or with a minus sign.
  if (std::fabs(rounded) < step * 1e-6) return "0";
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.*f", decimals, std::fabs(rounded));
  return (rounded < 0 ? std::string(kMinus) : std::string()) + digits;
}

// Both terms are subtracted: east grows to the left, and page y grows downwards while north points
// up. Valid for the current fit only; points made before a new fit must be made again.
PagePoint PageOf(const ChartLayout& layout, const SkyPosition& position) {
  SkyXY p = XYOf(position);
  return {layout.origin.x - layout.scale * p.east, layout.origin.y - layout.scale * p.north};
}

ChartLayout LayOutChart(const ChartInput& in, const TextWidth& width) {
  ChartLayout layout;
  layout.width = in.width;
  layout.height = in.height;
  // A shorter side of 600 points gives em = 1. The limits hold from 450 points down and from 2400
  // up, so text stays legible on small pages and modest on large ones.
  Sizes sz{std::clamp(std::min(in.width, in.height) / 600, 0.75, 4.0)};
  layout.em = sz.em;
  layout.tick_length = 5 * sz.em;

  SkyBox sky;
  for (const SkyPosition& p : in.curve) sky.Add(XYOf(p));
  for (const ChartEpochMark& m : in.marks) {
    sky.Add(XYOf(m.position));
    if (!m.has_region) continue;
    // The region's bounding box: k √var on each axis about its centre.
    double half_e = kRegionScale * std::sqrt(std::max(0.0, m.region.var_east));
    double half_n = kRegionScale * std::sqrt(std::max(0.0, m.region.var_north));
    sky.Add({m.region.east - half_e, m.region.north - half_n});
    sky.Add({m.region.east + half_e, m.region.north + half_n});
  }
  for (const ChartObservation& o : in.observations) {
    sky.Add(XYOf(o.measured));
    sky.Add(XYOf(o.computed));
  }
  double span = std::max(sky.east_max - sky.east_min, sky.north_max - sky.north_min);
  // Written as a negation so that NaN is caught as well. Without any extent, a square of the
  // orbit's semimajor axis is shown, with a tiny floor in case that is zero too.
  if (!(span > 0) || !std::isfinite(span)) {
    span = std::max(std::fabs(in.elements.axis), 1e-6);
    sky.Add({span, span});
    sky.Add({-span, -span});
  }
  // Room round the data for the marks' labels, which stand up to a label's
  // width off the curve: measured at the scale the data alone would have.
  double label_room = in.marks.empty() ? 0 : width("0000.0", sz.mark(), false) + 9 * sz.em;
  double rough_scale = std::min(in.width, in.height) * 0.8 / span;
  // On a page 600 points across, a span of 2 has a rough scale of 240; a label room of 35 points
  // then asks for 0.146 arcseconds, more than the 0.08 of the fixed share.
  double pad = std::max(0.04 * span, label_room / rough_scale);
  sky.east_min -= pad;
  sky.east_max += pad;
  sky.north_min -= pad;
  sky.north_max += pad;

  double top = in.title.empty() ? 14 * sz.em : 12 * sz.em + Cap(sz.title()) + 14 * sz.em;
  double right = 16 * sz.em;
  // The same distances, in the same order, as the baselines of the tick labels and the axis title
  // further down; a change to one must be made to the other.
  double bottom = 5 * sz.em + Cap(sz.tick()) + 10 * sz.em + Cap(sz.axis()) + kDescent * sz.axis() + 10 * sz.em;
  double label_width = width("\xE2\x88\x92" "0.00", sz.tick(), false);
  std::vector<BlockLine> lines;
  BlockShape shape;
  Obstacles obstacles;
  // The left margin depends on the y labels' width, the labels on the scale, and the scale on the
  // margin. Starting from a guessed width, each pass uses the width found by the one before, until
  // it changes by under half a point or four passes are done.
  for (int pass = 0; pass < 4; ++pass) {
    double left = 10 * sz.em + Cap(sz.axis()) + kDescent * sz.axis() + 8 * sz.em + label_width + 5 * sz.em;
    layout.frame = {left, top, in.width - left - right, in.height - top - bottom};
    Fit(sky, layout.frame, layout);
    MakeTicks(layout, sz, width);
    ClipNodeLine(layout, in.elements.node);

    obstacles = Obstacles();
    for (const SkyPosition& p : in.curve) obstacles.curve.push_back(PageOf(layout, p));
    for (const ChartEpochMark& m : in.marks) obstacles.marks.push_back(PageOf(layout, m.position));
    for (const ChartObservation& o : in.observations) {
      obstacles.observations.push_back(PageOf(layout, o.measured));
      obstacles.observations.push_back(PageOf(layout, o.computed));
    }
    obstacles.primary = layout.origin;
    obstacles.periastron = PageOf(layout, in.periastron);
    AddRegionObstacles(layout, in, obstacles);

    // The block in the freest corner of the frame; when every corner is
    // taken, the orbit moves over to leave a strip for it.
    lines = BlockLines(in, layout.milliarcseconds);
    shape = ShapeBlock(lines, sz, layout.frame, width);
    double inset = 7 * sz.em;
    const PageRect& f = layout.frame;
    // The order matters: on equal score and clearance the earlier corner wins, and the code below
    // relies on entry 0 being top right and entry 2 bottom right.
    PageRect corners[4] = {
        {f.Right() - inset - shape.w, f.y + inset, shape.w, shape.h},
        {f.x + inset, f.y + inset, shape.w, shape.h},
        {f.Right() - inset - shape.w, f.Bottom() - inset - shape.h, shape.w, shape.h},
        {f.x + inset, f.Bottom() - inset - shape.h, shape.w, shape.h},
    };
    double best_score = std::numeric_limits<double>::infinity(), best_clearance = -1;
    for (const PageRect& corner : corners) {
      double score = BlockConflict(corner, obstacles, layout, sz.em);
      double clearance = Clearance(corner, obstacles);
      if (score < best_score || (score == best_score && clearance > best_clearance)) {
        best_score = score;
        best_clearance = clearance;
        layout.block = corner;
      }
    }
    // A score this high means that a point of the drawing lies under or near the block even in the
    // best corner; the line of nodes alone does not reach it.
    if (best_score >= 1000) {
      // The two ways to make room: a strip at the right or one at the bottom, each the block's
      // size plus an inset on both sides. The one that leaves the larger scale is taken, while the
      // frame itself stays unchanged.
      PageRect beside{f.x, f.y, f.w - shape.w - 2 * inset, f.h};
      PageRect below{f.x, f.y, f.w, f.h - shape.h - 2 * inset};
      double scale_beside = std::min(beside.w / (sky.east_max - sky.east_min),
                                     beside.h / (sky.north_max - sky.north_min));
      double scale_below = std::min(below.w / (sky.east_max - sky.east_min),
                                    below.h / (sky.north_max - sky.north_min));
      if (scale_beside >= scale_below) {
        Fit(sky, beside, layout);
        layout.block = corners[0];
      } else {
        Fit(sky, below, layout);
        layout.block = corners[2];
      }
      // The scale and origin have moved, so everything computed from them in this pass is made
      // anew; what was left out here would be drawn or avoided at its old place.
      MakeTicks(layout, sz, width);
      ClipNodeLine(layout, in.elements.node);
      for (size_t k = 0; k < in.curve.size(); ++k) obstacles.curve[k] = PageOf(layout, in.curve[k]);
      for (size_t k = 0; k < in.marks.size(); ++k) obstacles.marks[k] = PageOf(layout, in.marks[k].position);
      for (size_t k = 0; k < in.observations.size(); ++k) {
        // Observations lie in pairs, measured then computed, as they were pushed above.
        obstacles.observations[2 * k] = PageOf(layout, in.observations[k].measured);
        obstacles.observations[2 * k + 1] = PageOf(layout, in.observations[k].computed);
      }
      obstacles.primary = layout.origin;
      obstacles.periastron = PageOf(layout, in.periastron);
      obstacles.regions.clear();
      AddRegionObstacles(layout, in, obstacles);
    }
    double widest = 0;
    for (const ChartTick& t : layout.y_ticks) widest = std::max(widest, width(t.label, sz.tick(), false));
    if (std::fabs(widest - label_width) < 0.5) break;
    label_width = widest;
  }

  // The axes' texts.
  const PageRect& f = layout.frame;
  std::string unit = layout.milliarcseconds ? "mas" : "\xE2\x80\xB3";
  double tick_baseline = f.Bottom() + 5 * sz.em + Cap(sz.tick());
  double x_title_baseline = tick_baseline + 10 * sz.em + Cap(sz.axis());
  layout.x_title = MakeText("\xE2\x86\x90 east     \xCE\x94\xCE\xB1 cos \xCE\xB4 (" + unit + ")",
                            {f.x + f.w / 2, x_title_baseline}, sz.axis(), false, TextAnchor::kMiddle, width);
  // Mirrors the sum that made the left margin, using the label width on which the passes settled,
  // so the title stands clear of the tick labels.
  layout.y_title = MakeVerticalText("\xCE\x94\xCE\xB4 (" + unit + ")     north \xE2\x86\x92",
                                    {f.x - 5 * sz.em - label_width - 8 * sz.em - kDescent * sz.axis(),
                                     f.y + f.h / 2},
                                    sz.axis(), width);
  if (!in.title.empty()) {
    double size = sz.title();
    double room = in.width - 20 * sz.em;
    double w = width(in.title, size, true);
    // A title of 725 points in a room of 580 goes from 14 em to 11.2 em. It is not reduced below
    // 60 % of its size, so a very long one may still be wider than the room.
    if (w > room) size = std::max(size * 0.6, size * room / w);
    layout.title = MakeText(in.title, {in.width / 2, 12 * sz.em + Cap(sz.title())}, size, true,
                            TextAnchor::kMiddle, width);
  }

  // The drawing from the sky.
  layout.curve = obstacles.curve;
  layout.periastron = obstacles.periastron;
  for (const ChartObservation& o : in.observations)
    layout.observations.push_back({PageOf(layout, o.measured), PageOf(layout, o.computed), o.quadrant_flagged});
  PlaceTickTexts(layout, sz, width);
  PlaceBlockLines(layout, lines, shape, width);
  PlaceMarkLabels(layout, in, obstacles, sz, width);
  PlaceArrow(layout, obstacles, sz.em);
  // The faint orbits took no part in the sky box or the obstacles, so they may run past the frame
  // and under the block or labels.
  for (const std::vector<SkyPosition>& orbit : in.faint_orbits) {
    std::vector<PagePoint> page;
    page.reserve(orbit.size());
    for (const SkyPosition& p : orbit) page.push_back(PageOf(layout, p));
    layout.faint_orbits.push_back(std::move(page));
  }
  // The clouds are added last because `layout.marks` is filled by PlaceMarkLabels. Like the faint
  // orbits they had no say in the scale.
  for (size_t k = 0; k < in.marks.size() && k < layout.marks.size(); ++k)
    for (const SkyPosition& p : in.marks[k].cloud) layout.marks[k].cloud.push_back(PageOf(layout, p));
  return layout;
}
