// The velocity curve of a combined orbit, laid out: the radial velocities of
// both stars against the orbital phase, the measured ones with their error
// bars, the systemic velocity as a dashed line, and under it a panel of the
// residuals O − C on the same phases. Pure, as chart_layout.h is: no
// drawing, no I/O, the text widths from the caller; page coordinates in
// points (pixels for a PNG), origin at the top left, y downward.
#pragma once

#include <string>
#include <vector>

#include "chart/chart_layout.h"

// One measured velocity of one star.
struct VelocityChartMeasure {
  double phase = 0;  // in [0, 1), from the periastron
  double rv = 0;     // km/s, as measured
  double error = 0;  // km/s, >= 0: the bar reaches rv ± error
  double o_c = 0;    // km/s: rv less the model's velocity at its epoch
  bool secondary = false;
};

// What the figure shows.
struct VelocityChartInput {
  // The model's velocities at `phases` (increasing, from 0 to 1), km/s:
  // the primary's always, the secondary's when `double_lined`.
  std::vector<double> phases, rv1, rv2;
  bool double_lined = false;
  double gamma = 0;  // km/s
  std::vector<VelocityChartMeasure> measures;
  std::string title;     // above the figure; may be empty
  std::string elements;  // one line under the title ("P = 1.7314 y   e = 0.366 ..."); may be empty
  double width = 600;    // points, pixels for PNG; from kMinChartSide to kMaxChartSide
  double height = 600;
};

// One measure drawn: its point and the ends of its error bar, page y.
struct VelocityChartPoint {
  PagePoint at;
  double bar_top = 0, bar_bottom = 0;
  bool secondary = false;
};

// What a legend entry shows before its text.
enum class VelocityLegendSymbol { kPrimary, kSecondary, kGamma };

struct VelocityLegendEntry {
  ChartText text;
  VelocityLegendSymbol symbol = VelocityLegendSymbol::kPrimary;
  PagePoint symbol_at;  // centre of the symbol
};

struct VelocityChartLayout {
  double width = 0, height = 0;
  double em = 1;       // the figure's size factor: 1 at 600 x 600
  double tick_length = 0;
  PageRect curves;     // the upper panel: velocities against phase
  PageRect residuals;  // the lower panel: O − C against phase
  // Ticks along x (phase, the same in both panels), along y of each panel.
  std::vector<ChartTick> phase_ticks, velocity_ticks, residual_ticks;
  std::vector<PagePoint> curve1, curve2;  // curve2 empty for a single-lined orbit
  bool gamma_line = false;                // false when γ lies outside the panel
  double gamma_y = 0;
  double zero_y = 0;                      // O − C = 0 in the lower panel
  std::vector<VelocityChartPoint> measured, residual;
  std::vector<VelocityLegendEntry> legend;
  // Every text: title, elements, axis titles, tick labels, the legend's.
  std::vector<ChartText> texts;
};

// The whole figure.
VelocityChartLayout LayOutVelocityChart(const VelocityChartInput& input, const TextWidth& width);
