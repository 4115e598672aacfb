/*
 * Turns the velocities, measures and texts of a figure into page positions, with text widths
 * measured by the caller's function. The rows above the panels and the margin below them fix the
 * panels' heights; the data then fix the two value axes. Their tick labels decide the left margin,
 * so the panels are placed in two passes, and only after that are curves, measures, legend and
 * axis texts mapped onto the page. Each text ends up in one list, whatever else holds a copy.
 */
#include "chart/velocity_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// Text sizes and distances of a figure whose size factor is `em`, those of
// the sky chart.
struct Sizes {
  double em;
  double title() const { return 14 * em; }
  double elements() const { return 9.5 * em; }
  double axis() const { return 10.5 * em; }
  double tick() const { return 9 * em; }
  double legend() const { return 9 * em; }
};

// Texts are placed by their baseline, so a row moves down by this height to bring the top of its
// capitals to where the row began.
double Cap(double size) { return kCapHeight * size; }

// A value axis of a panel: the values shown from `low` to `high`, ticks at a
// round step.
struct ValueAxis {
  double low = 0, high = 1, step = 1;
};

// The axis over [low, high], widened by `pad` of the span on each side,
// its step for about `intervals` intervals. A range of no width (or none
// at all) is given one of 1 about its middle.
ValueAxis AxisOver(double low, double high, double pad, double intervals) {
  // An unusable range becomes 0 to 0 and then takes the same path as a flat one. A flat range at
  // 20 opens to 19.5 to 20.5, and with a pad of 0.06 to 19.44 to 20.56, so PageY does not divide
  // by zero.
  if (!std::isfinite(low) || !std::isfinite(high) || low > high) low = high = 0;
  double span = high - low;
  if (!(span > 0)) {
    low -= 0.5;
    high += 0.5;
    span = 1;
  }
  ValueAxis axis{low - pad * span, high + pad * span, 1};
  axis.step = NiceStep(axis.high - axis.low, std::max(intervals, 1.0));
  return axis;
}

// The axis's high end lies at the panel's top. On an axis from 0 to 10 in a panel at y = 100, 200
// high, 7.5 falls at 100 + 2.5 / 10 * 200 = 150. Values beyond the axis are not clamped and land
// outside the panel.
double PageY(const ValueAxis& axis, const PageRect& panel, double value) {
  return panel.y + (axis.high - value) / (axis.high - axis.low) * panel.h;
}

std::vector<ChartTick> TicksOf(const ValueAxis& axis, const PageRect& panel) {
  std::vector<ChartTick> ticks;
  // Counting whole multiples of the step keeps rounding errors from adding up, and the 1e-9 keeps
  // a tick that sits on either end. From -12.4 to 32.4 with a step of 10, k runs from -1 to 3:
  // ticks at -10 to 30.
  for (double k = std::ceil(axis.low / axis.step - 1e-9); k * axis.step <= axis.high + 1e-9 * axis.step; ++k) {
    ChartTick t;
    t.value = k * axis.step;
    t.position = PageY(axis, panel, t.value);
    t.label = TickLabel(t.value, axis.step);
    ticks.push_back(t);
  }
  return ticks;
}

double WidestLabel(const std::vector<ChartTick>& ticks, const Sizes& sz, const TextWidth& width) {
  double widest = 0;
  for (const ChartTick& t : ticks) widest = std::max(widest, width(t.label, sz.tick(), false));
  return widest;
}

// `text` set at `size`, made smaller (down to 0.6 of it) to fit in `room`.
double SizeToFit(const std::string& text, double size, bool bold, double room, const TextWidth& width) {
  double w = width(text, size, bold);
  // Takes the width as proportional to the size. At size 14 with 560 of room, a text 700 wide is
  // set at 11.2; one 1400 wide would need 5.6, stops at 8.4 and still overruns the room.
  return w > room ? std::max(size * 0.6, size * room / w) : size;
}

}  // namespace

VelocityChartLayout LayOutVelocityChart(const VelocityChartInput& in, const TextWidth& width) {
  VelocityChartLayout l;
  l.width = in.width;
  l.height = in.height;
  // The shorter side sets the scale: 600 x 450 gives 0.75, a side of 300 is held at 0.75 and one
  // of 3000 at 4.
  Sizes sz{std::clamp(std::min(in.width, in.height) / 600, 0.75, 4.0)};
  l.em = sz.em;
  l.tick_length = 5 * sz.em;
  const double em = sz.em;

  // The rows above the panels: title, elements, legend.
  double y = 12 * em;
  if (!in.title.empty()) {
    double size = SizeToFit(in.title, sz.title(), true, in.width - 20 * em, width);
    // The row takes the height of the unshrunk size, so a long title does not move the rows below
    // it.
    y += Cap(sz.title());
    l.texts.push_back(MakeText(in.title, {in.width / 2, y}, size, true, TextAnchor::kMiddle, width));
    y += 8 * em;
  }
  if (!in.elements.empty()) {
    double size = SizeToFit(in.elements, sz.elements(), false, in.width - 20 * em, width);
    y += Cap(sz.elements());
    l.texts.push_back(MakeText(in.elements, {in.width / 2, y}, size, false, TextAnchor::kMiddle, width));
    y += 8 * em;
  }
  bool secondary = in.double_lined;
  // A secondary measure needs its legend entry even when the model has no curve for that star.
  for (const VelocityChartMeasure& m : in.measures) secondary = secondary || m.secondary;
  struct Entry {
    const char* text;
    VelocityLegendSymbol symbol;
  };
  std::vector<Entry> entries = {{"primary", VelocityLegendSymbol::kPrimary}};
  if (secondary) entries.push_back({"secondary", VelocityLegendSymbol::kSecondary});
  entries.push_back({"\xCE\xB3, the systemic velocity", VelocityLegendSymbol::kGamma});
  const double symbol_room = 18 * em, entry_gap = 14 * em;
  double legend_width = 0;
  for (const Entry& e : entries) legend_width += symbol_room + width(e.text, sz.legend(), false);
  // The width is summed before anything is placed because the legend is aligned at its right end;
  // n entries have n - 1 gaps.
  legend_width += entry_gap * (entries.size() - 1);
  y += 4 * em + Cap(sz.legend());
  const double legend_baseline = y;
  const double top = y + kDescent * sz.legend() + 8 * em;

  // The value axes first: their labels' widths set the left margin.
  const double bottom = 5 * em + Cap(sz.tick()) + 10 * em + Cap(sz.axis()) + kDescent * sz.axis() + 10 * em;
  const double gap = 8 * em;
  // The floor of 40 em keeps both panels' heights above zero on a page too low for the rows and
  // margins.
  const double plot_h = std::max(in.height - top - bottom - gap, 40 * em);
  const double curves_h = 0.72 * plot_h, residuals_h = plot_h - curves_h;

  // Starting from gamma keeps its line inside the panel even when no velocity comes near it.
  double low = in.gamma, high = in.gamma;
  auto cover = [&](double v) {
    if (!std::isfinite(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  };
  for (double v : in.rv1) cover(v);
  if (in.double_lined)
    for (double v : in.rv2) cover(v);
  double reach = 0;
  for (const VelocityChartMeasure& m : in.measures) {
    cover(m.rv - m.error);
    cover(m.rv + m.error);
    if (std::isfinite(m.o_c) && std::isfinite(m.error)) reach = std::max(reach, std::fabs(m.o_c) + m.error);
  }
  ValueAxis velocity = AxisOver(low, high, 0.06, curves_h / (55 * em));
  // Symmetric about 0, so the zero line runs through the middle of the panel. With no residuals
  // reach is 0 and the axis becomes -0.62 to 0.62.
  ValueAxis residual = AxisOver(-reach, reach, 0.12, std::max(2.0, residuals_h / (40 * em)));

  const double right = 16 * em;
  double label_width = 0;
  // The first pass places the panels with no room for labels, to learn how wide the labels are;
  // the second places them with that room. The label texts depend on the axes alone, so the second
  // pass measures the same width and the loop settles.
  for (int pass = 0; pass < 2; ++pass) {
    double left = 10 * em + Cap(sz.axis()) + kDescent * sz.axis() + 8 * em + label_width + 5 * em;
    l.curves = {left, top, in.width - left - right, curves_h};
    l.residuals = {left, top + curves_h + gap, l.curves.w, residuals_h};
    l.velocity_ticks = TicksOf(velocity, l.curves);
    l.residual_ticks = TicksOf(residual, l.residuals);
    double widest = std::max(WidestLabel(l.velocity_ticks, sz, width), WidestLabel(l.residual_ticks, sz, width));
    if (std::fabs(widest - label_width) < 0.5) break;
    label_width = widest;
  }

  // Phase from 0 to 1 along both panels, a tick each tenth where the labels
  // stand apart, else each fifth.
  const PageRect& c = l.curves;
  auto x_of = [&](double phase) { return c.x + phase * c.w; };
  // With em = 1 and a label 14 wide a tick needs 39: a panel 500 wide has 50 per tenth and gets
  // tenths, one 350 wide has 35 and gets fifths.
  double phase_step = c.w / 10 >= width("0.0", sz.tick(), false) + 25 * em ? 0.1 : 0.2;
  for (int k = 0; k * phase_step <= 1 + 1e-9; ++k) {
    double phase = k * phase_step;
    ChartTick t;
    t.value = phase;
    t.position = x_of(phase);
    t.label = TickLabel(phase, phase_step);
    l.phase_ticks.push_back(t);
  }

  // Stops at the shorter list, so unequal lengths are not read past their end.
  for (size_t k = 0; k < in.phases.size() && k < in.rv1.size(); ++k)
    l.curve1.push_back({x_of(in.phases[k]), PageY(velocity, c, in.rv1[k])});
  if (in.double_lined)
    for (size_t k = 0; k < in.phases.size() && k < in.rv2.size(); ++k)
      l.curve2.push_back({x_of(in.phases[k]), PageY(velocity, c, in.rv2[k])});
  l.gamma_y = PageY(velocity, c, in.gamma);
  // A finite gamma lies within the axis by construction, so being finite is the whole test.
  l.gamma_line = std::isfinite(l.gamma_y);
  l.zero_y = PageY(residual, l.residuals, 0);
  for (const VelocityChartMeasure& m : in.measures) {
    double x = x_of(m.phase);
    // The bar's top is the larger velocity, since page y falls as the value rises.
    l.measured.push_back({{x, PageY(velocity, c, m.rv)}, PageY(velocity, c, m.rv + m.error),
                          PageY(velocity, c, m.rv - m.error), m.secondary});
    l.residual.push_back({{x, PageY(residual, l.residuals, m.o_c)}, PageY(residual, l.residuals, m.o_c + m.error),
                          PageY(residual, l.residuals, m.o_c - m.error), m.secondary});
  }

  // The legend, ending at the panels' right edge.
  double x = std::max(c.Right() - legend_width, 10 * em);
  // The symbol's line covers the first 14 em of an entry and the text starts at 18 em, leaving 4
  // em between them. The next entry starts from the measured end of this text.
  for (const Entry& e : entries) {
    VelocityLegendEntry entry;
    entry.symbol = e.symbol;
    entry.symbol_at = {x + 7 * em, legend_baseline - Cap(sz.legend()) / 2};
    entry.text = MakeText(e.text, {x + symbol_room, legend_baseline}, sz.legend(), false, TextAnchor::kStart, width);
    x = entry.text.box.Right() + entry_gap;
    l.legend.push_back(entry);
    l.texts.push_back(entry.text);
  }

  // The axes' texts.
  for (ChartTick& t : l.phase_ticks) {
    t.text = MakeText(t.label, {t.position, l.residuals.Bottom() + 5 * em + Cap(sz.tick())}, sz.tick(), false,
                      TextAnchor::kMiddle, width);
    l.texts.push_back(t.text);
  }
  for (auto* ticks : {&l.velocity_ticks, &l.residual_ticks})
    for (ChartTick& t : *ticks) {
      // Half a capital height below the tick's y centres the digits on the tick.
      t.text = MakeText(t.label, {c.x - 5 * em, t.position + Cap(sz.tick()) / 2}, sz.tick(), false,
                        TextAnchor::kEnd, width);
      l.texts.push_back(t.text);
    }
  // Repeats the terms of `bottom` in the same order, which leaves the descent and 10 em below this
  // baseline; change the two together.
  double x_title_baseline = l.residuals.Bottom() + 5 * em + Cap(sz.tick()) + 10 * em + Cap(sz.axis());
  l.texts.push_back(MakeText("orbital phase (0 at the periastron)", {c.x + c.w / 2, x_title_baseline}, sz.axis(),
                             false, TextAnchor::kMiddle, width));
  // Undoes the sum that made `left`, so the baseline comes to 10 em plus a capital's height from
  // the page's edge.
  double title_x = c.x - 5 * em - label_width - 8 * em - kDescent * sz.axis();
  l.texts.push_back(
      MakeVerticalText("radial velocity (km/s)", {title_x, c.y + c.h / 2}, sz.axis(), width));
  std::string o_c = "O \xE2\x88\x92 C (km/s)";
  // The title runs along the panel's height, so its width is held against that; the unit goes when
  // it does not fit.
  if (width(o_c, sz.axis(), false) > l.residuals.h) o_c = "O \xE2\x88\x92 C";
  l.texts.push_back(MakeVerticalText(o_c, {title_x, l.residuals.y + l.residuals.h / 2}, sz.axis(), width));
  return l;
}
