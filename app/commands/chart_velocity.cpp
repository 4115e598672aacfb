/*
 * Checks the options of the velocity chart, turns an orbit and measured velocities into the points
 * of the figure, and writes it. The checks run in two parts: CheckChartVelocityOptions before a
 * source is read, and ReadChartVelocityOptions once the orbit, its name and its title are in the
 * options. RunVelocityChart then reads the velocities, has VelocityChartInputOf compute the curve
 * and the residuals, and lays out and renders the result. Arithmetic faults are kept in a shared
 * state that must be cleared before a computation and looked at after it.
 */
#include "app/commands/chart_velocity.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/output/exit_codes.h"
#include "app/output/figure.h"
#include "app/output/run_errors.h"
#include "base/angles.h"
#include "base/real_text.h"
#include "chart/chart_text.h"
#include "fit/combined.h"
#include "orbit/velocity.h"

namespace {

constexpr uint32_t kPlaceVelocityCurve = 0x000A'0020;
constexpr char kTitle[] = "orbitplot chart";

// Steps of the eccentric anomaly over the revolution drawn.
constexpr int kCurveSteps = 720;

// The phase of epoch `t` from the periastron T, in [0, 1).
Real PhaseOf(Real t, const OrbitElements& el) {
  // For T = 2000 and a period of 10, epoch 1995 gives -0.5; its floor is -1, so the phase is 0.5.
  // The period must not be 0, which VelocityChartInputOf makes sure of before it calls this.
  Real phase = (t - el.periastron) / el.period;
  phase -= std::floor(phase);
  // A tiny negative phase less its floor of -1 can round to exactly 1, which is the same point of
  // the orbit as 0.
  return phase < 1 ? phase : 0;
}

}  // namespace

void AddChartVelocityOptions(CLI::App& command, ChartWords& w) {
  const char* group = "the velocity curve";
  AddTextOption(command, "--rv", w.rv, "FILE",
                "radial velocities (as fit --rv reads them): their\ncurve against phase instead of the sky "
                "(-: standard\ninput)")
      ->group(group);
  AddVelocityCurveOptions(command, w.curve, group);
}

bool CheckChartVelocityOptions(const ChartWords& w, std::string& problem) {
  if (!w.rv.Given()) {
    // Without --rv these options would have no effect, so they are refused rather than silently
    // ignored.
    for (const TextOption* option : {&w.curve.k1, &w.curve.k2, &w.curve.gamma})
      if (option->Given()) {
        problem = option->Name() + " gives the velocity curve: it needs --rv FILE";
        return false;
      }
    return true;
  }
  if (w.rv.text.empty()) {
    problem = "--rv needs a file name (or - for standard input)";
    return false;
  }
  for (const TextOption* option : {&w.observations, &w.epochs})
    if (option->Given()) {
      problem = option->Name() + " goes on the chart of the sky: not with --rv";
      return false;
    }
  for (const TextOption* source : {&w.elements.elements_file, &w.elements.orb6_file})
    if (w.rv.text == "-" && source->Given() && source->text == "-") {
      problem = source->Name() + " and --rv cannot both read standard input";
      return false;
    }
  return true;
}

bool ReadChartVelocityOptions(const ChartWords& w, const std::optional<VelocityElements>& row,
                              ChartOptions& options, std::string& problem) {
  if (!w.rv.Given()) return true;
  bool given = false;
  if (!ReadVelocityCurveOptions(w.curve, options.velocity, given, problem)) return false;
  // The row counts only when no curve was typed: once `given` is set, nothing of the row is mixed
  // in.
  if (!given && row) options.velocity = *row;
  if (!given && !row) {
    problem = "--rv needs the orbit's K1 and gamma: --k1, --gamma (and --k2), or an elements file's K1 column";
    return false;
  }
  options.rv = w.rv.text;
  // With neither name nor reference the title made earlier is "Apparent orbit", which would be
  // wrong over a velocity curve.
  if (!w.title.Given() && options.name.empty() && options.reference.empty()) options.title = "Radial velocities";
  return true;
}

std::string VelocityChartElementsLine(const OrbitElements& el, const VelocityElements& v) {
  // As a figure's caption gives them: the period to 6 significant digits,
  // e to 4, ω and the velocities to 0.01.
  auto significant = [](Real value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return ElementText(std::strtod(text, nullptr));
  };
  // 351.918 becomes 35191.8, rounds to 35192 and is written as 351.92.
  auto hundredths = [](Real value) { return ElementText(std::round(value * 100) / 100); };
  const std::string gap = "   ";
  std::string line = "P = " + significant(el.period, 6) + " y" + gap + "e = " + significant(el.eccentricity, 4) +
                     gap + "\xCF\x89 = " + hundredths(el.longitude) + "\xC2\xB0" + gap + "K1 = " + hundredths(v.k1);
  // The same test as `double_lined` in VelocityChartInputOf, so the line names K2 just when the
  // figure counts as double-lined.
  if (v.k2 > 0) line += gap + "K2 = " + hundredths(v.k2);
  return line + gap + "\xCE\xB3 = " + hundredths(v.gamma) + " km/s";
}

int VelocityChartInputOf(const ChartOptions& options, const VelocitiesRead& read, VelocityChartInput& input,
                         std::string& reason) {
  const OrbitElements& el = options.elements;
  const VelocityElements& v = options.velocity;
  input = VelocityChartInput();
  input.title = options.title;
  input.elements = ChartSafeText(VelocityChartElementsLine(el, v));
  input.width = options.width;
  input.height = options.height;
  input.gamma = v.gamma;
  input.double_lined = v.k2 > 0;
  // Refused here because PhaseOf divides by the period.
  if (el.period == 0) {
    reason = ": the period is 0";
    return kErrorDivisionByZero;
  }
  // A fault left by earlier work would otherwise be blamed on the curve.
  ClearArithmeticFaults();
  // Both ends are included: step 0 is phase 0 and step 720 is phase 1, so the curve closes.
  for (int k = 0; k <= kCurveSteps; ++k) {
    const Real E = 2 * kPi * k / kCurveSteps;
    // Kepler's equation gives the mean anomaly straight from E, with nothing to solve. For e = 0.5
    // the quarter turn at k = 180 falls at phase (1.5708 - 0.5) / 6.2832 = 0.170, so the points
    // crowd near periastron, where the velocity changes fastest.
    const Real phase = (E - el.eccentricity * std::sin(E)) / (2 * kPi);
    Real v1, v2;
    RadialVelocities(el.periastron + phase * el.period, el, v, v1, v2);
    input.phases.push_back(phase);
    input.rv1.push_back(v1);
    input.rv2.push_back(v2);
  }
  // One look after the loop is enough for the curve, as the message names no single point of it.
  if (int fault = ArithmeticFaultCode()) {
    ClearArithmeticFaults();
    reason = " on the velocity curve";
    return fault;
  }
  for (const VelocityMeasurement& m : read.list) {
    const Real model = ModelVelocity(el, v, {}, m);
    // Looked at for each measurement, so that the message can name the epoch that failed.
    if (int fault = ArithmeticFaultCode()) {
      ClearArithmeticFaults();
      reason = " at epoch " + ShortestRealText(m.epoch);
      return fault;
    }
    // The residual is observed less computed: 12.5 measured against a model of 12.1 gives 0.4.
    input.measures.push_back({PhaseOf(m.epoch, el), m.rv, m.error, m.rv - model, m.secondary});
  }
  return 0;
}

int RunVelocityChart(const ChartOptions& options) {
  VelocitiesRead read;
  std::string problem;
  if (!ReadVelocitiesFile(options.rv, kTitle, read, problem)) {
    std::fprintf(stderr, "%s: %s\n", kTitle, problem.c_str());
    return kExitUsage;
  }
  VelocityChartInput input;
  std::string reason;
  if (int fault = VelocityChartInputOf(options, read, input, reason))
    CommandRunError(kTitle, fault, kPlaceVelocityCurve, reason);

  // The layout is made inside the callback because it needs the font's text widths.
  const int written = WriteFigureFile(kTitle, options.out, [&](const FigureFont& font, std::string& bytes,
                                                               std::string& why) {
    const VelocityChartLayout layout = LayOutVelocityChart(input, font.Measure());
    return RenderVelocityFigure(layout, options.format, font, options.title, bytes, why);
  });
  // A failed write outranks skipped rows, which are told by the exit code only when the figure
  // exists.
  if (written != kExitOk) return written;
  return read.failed > 0 ? kExitSomeRowsFailed : kExitOk;
}
