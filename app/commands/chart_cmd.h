// `orbitplot chart`: the orbit figure as orbit catalogues and papers print
// it, written as SVG, PDF or PNG.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/sources/element_options.h"
#include "app/sources/observations_file.h"
#include "app/sources/velocity_options.h"
#include "chart/chart_format.h"
#include "chart/chart_layout.h"

struct ChartWords {
  ElementOptions elements;  // --star among them
  SamplingOptions sampling;
  TextOption out, epochs, size, title;
  TextOption observations;
  TextOption posterior;
  TextOption rv;  // the velocity curve instead of the sky
  VelocityCurveWords curve;
};

struct ChartOptions {
  OrbitElements elements;
  // The elements' errors and their draws: when any error is not 0, each
  // mark of `epochs` gets the 68 % region of its position.
  SamplingPlan sampling;
  // The errors the source gives when they are not drawn (a catalogue orbit
  // without --uncertainty): the elements block is rounded to them.
  ElementErrors known_errors;
  std::string name;       // the star's, when the source names it
  std::string reference;  // the orbit's, when the source gives it
  std::string out;
  ChartFormat format = ChartFormat::kSvg;
  std::vector<Real> epochs;  // to mark, Besselian years
  bool epochs_given = false;  // --epochs; else now and the periastron
  // --posterior: the file, and once it is read its samples; `elements` are
  // then its sample of the highest posterior density (else the median of
  // each element).
  std::string posterior_file;
  std::shared_ptr<const std::vector<OrbitElements>> posterior;
  // The run's `now`: a mark at it is written as the others are (NaN: none).
  Real now = std::numeric_limits<Real>::quiet_NaN();
  double width = 600, height = 600;
  std::string title;
  std::vector<ChartObservation> observations;
  std::string observations_file;  // --observations: a path, "-" for standard input; empty: none
  StarRule observation_star;      // whose rows the measurements are
  std::string rv;                 // --rv: the velocities' file ("-": standard input); empty: the sky chart
  VelocityElements velocity;      // K1, K2, gamma of the curve, km/s
};

CLI::App* AddChartCommand(CLI::App& program, ChartWords& words);

// Reads what was typed: false with `problem` (exit code 2). `now` is the
// epoch of "now" and of the default mark (Besselian years).
bool ReadChartOptions(const ChartWords& words, Real now, ChartOptions& options,
                      std::string& problem, Warnings& warnings);

// --size WxH: whole numbers from kMinChartSide to kMaxChartSide; false with
// `problem`.
bool ReadChartSize(const TextOption& option, double& width, double& height, std::string& problem);

// "AGC 1AB (BdH2017)": the default title from the star's name and the
// orbit's reference; "Apparent orbit" when the source gives neither.
std::string DefaultChartTitle(const std::string& name, const std::string& reference);

// What the figure shows, every position by PositionAt as the ephemeris
// computes it; with `samples` (the elements drawn from their errors), the
// spread of their positions at each mark, computed on `threads` threads (0:
// as many as the CPUs this process may use). 0, or the run-time error code
// (200, 205, 207) of the first position that faults, with `reason` (": the
// period is 0", " at epoch ...").
int ChartInputOf(const ChartOptions& options, ChartInput& input, std::string& reason,
                 const std::vector<OrbitElements>* samples = nullptr, unsigned threads = 0);

// The measurements of `read` (of `star` when the file names several stars)
// against the orbit as the chart draws it: θ computed on the equinox of the
// elements, the quadrant flag by the rule of the residuals. A measurement
// whose position faults is left out, reported on standard error after
// `title` and counted in read.failed.
std::vector<ChartObservation> ChartObservationsOf(const OrbitElements& elements, ObservationsRead& read,
                                                  const StarRule& star, const std::string& title);

// Runs the command; returns the exit code: 0, 1 when the font is missing, 2
// when the observations cannot be read, 4 when the file cannot be written
// (SafeFile: whole or not at all), 5 when the chart is written but some
// rows of the observations could not be used (each reported). A run-time
// error (200, 205, 207) leaves through RunError, reported on standard
// error, before any file is written.
int RunChart(const ChartOptions& options);

// The orbits drawn from a posterior: that many, faint under the figure.
constexpr size_t kPosteriorOrbitsDrawn = 100;

// RunChart of --posterior's samples: its best sample drawn (the median of
// each element when the file has no densities), the 68 % regions at the
// marks from all its samples, kPosteriorOrbitsDrawn of its orbits faint
// with their positions at the marks, the block's elements rounded to half
// their 68 % intervals.
int RunChartOfPosterior(const ChartOptions& options);

// The posterior's orbits and clouds of `samples` (at least one) in `input`,
// whose marks are placed: kPosteriorOrbitsDrawn of them, spread evenly over
// the samples. `curve_points` per orbit.
void AddPosteriorOrbits(const std::vector<OrbitElements>& samples, int curve_points, ChartInput& input);
