/*
 * Draws the corner plot of a posterior's samples, from the typed words to the written file.
 * ReadCornerOptions checks the words without opening a file. RunCorner then reads the samples and
 * has CornerParametersOf turn them into one column of values per element, leaving out the constant
 * ones and changing the scale or the zero point of others. The layout and rendering work on those
 * columns, so a value there may be a logarithm or an angle outside 0 to 360.
 */
#include "app/commands/corner_cmd.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/commands/chart_cmd.h"
#include "app/output/exit_codes.h"
#include "app/output/figure.h"
#include "app/sources/posterior_samples.h"
#include "base/angles.h"
#include "chart/chart_text.h"

namespace {

constexpr const char* kTitle = "orbitplot corner";

// The user reads these rules in the help, so the factor of ten, the circular means and the
// left-out elements must be kept in step with CornerParametersOf, and the exit codes with
// RunCorner.
const char kFooter[] =
    "The corner plot of the samples of a posterior (--posterior FILE, as orbitplot\n"
    "sample --out writes it): each element's histogram on the diagonal with its\n"
    "median and 68 % interval (dashed, and written above it), and below it each pair\n"
    "of elements: a faint scatter of the samples and the contours of the 68 % and\n"
    "95 % highest-density regions of their smoothed two-dimensional histogram.\n"
    "Elements the samples hold at one value are left out; the period and the axis\n"
    "are shown as log10 when they span more than a factor of ten, the node and\n"
    "omega about their circular means. Each range runs from the 0.5 % to the\n"
    "99.5 % quantile. The format follows the name of --out: .svg, .pdf or .png;\n"
    "the file is written whole or not at all.\n"
    "\n"
    "Exit codes: 0 done, 1 the font DejaVu Sans is not installed, 2 bad option or\n"
    "a posterior that cannot be read, 4 the file cannot be written, 5 some rows of\n"
    "the posterior could not be used.";

// Interpolates between the two nearest sorted values: for 1, 2, 4, 8 and q = 0.5 the place is 1.5,
// halfway from 2 to 4, so the result is 3. The list is taken by value, so sorting leaves the
// caller's order alone. It must not be empty, as the size less one would wrap round.
double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const size_t k = static_cast<size_t>(at);
  // At q = 1, or with a single value, there is no next value to interpolate towards.
  if (k + 1 >= values.size()) return values.back();
  return values[k] + (at - static_cast<double>(k)) * (values[k + 1] - values[k]);
}

}  // namespace

// The defaults told in the help repeat the initial values of CornerOptions; change both together.
CLI::App* AddCornerCommand(CLI::App& program, CornerWords& w) {
  CLI::App* command = AddCommand(program, "corner", "the corner plot of a posterior, in SVG, PDF or PNG");
  AddTextOption(*command, "--posterior", w.posterior, "FILE",
                "the samples of orbitplot sample --out\n(-: standard input)");
  AddTextOption(*command, "--out", w.out, "FILE", "the file to write: FILE.svg, FILE.pdf or FILE.png");
  AddTextOption(*command, "--size", w.size, "WxH", "points for SVG and PDF, pixels for PNG\n(default 800x800)");
  AddTextOption(*command, "--title", w.title, "TEXT", "above the figure (default: Posterior of the elements)");
  command->footer(kFooter);
  return command;
}

bool ReadCornerOptions(const CornerWords& w, CornerOptions& options, std::string& problem) {
  options = CornerOptions();
  // Both required options are looked at before refusing, so that one message can name the two.
  std::vector<std::string> missing;
  if (!w.posterior.Given()) missing.push_back("--posterior");
  if (!w.out.Given()) missing.push_back("--out");
  if (!missing.empty()) {
    problem = MissingOptionsText(missing, "");
    return false;
  }
  if (w.posterior.text.empty()) {
    problem = "--posterior needs a file name (or - for standard input)";
    return false;
  }
  options.posterior = w.posterior.text;
  options.out = w.out.text;
  if (!ChartFormatOfPath(options.out, options.format)) {
    problem = MalformedValue(w.out, "not a chart file name: it must end in .svg, .pdf or .png");
    return false;
  }
  // The size follows the rules of the sky chart; when none is typed, the 800 by 800 of
  // CornerOptions stands.
  if (w.size.Given() && !ReadChartSize(w.size, options.width, options.height, problem)) return false;
  if (w.title.Given()) {
    if (!IsChartSafeText(w.title.text)) {
      problem = "--title must be UTF-8 text without control characters";
      return false;
    }
    options.title = w.title.text;
  }
  return true;
}

// The parameters come in the order of the table below. Each column keeps the order of the samples,
// so the same index in two columns is the same orbit, which the pair plots depend on.
std::vector<CornerParameter> CornerParametersOf(const std::vector<OrbitElements>& samples) {
  struct Element {
    const char* name;
    const char* log_name;
    Real OrbitElements::*field;
    bool circular;
  };
  // A null log name means the element is never put on a logarithmic scale. The last field marks
  // angles that run through a full turn.
  const Element elements[] = {
      {"P (yr)", "log\xE2\x82\x81\xE2\x82\x80 P (yr)", &OrbitElements::period, false},
      {"T (yr)", nullptr, &OrbitElements::periastron, false},
      {"e", nullptr, &OrbitElements::eccentricity, false},
      {"a (\xE2\x80\xB3)", "log\xE2\x82\x81\xE2\x82\x80 a (\xE2\x80\xB3)", &OrbitElements::axis, false},
      {"i (\xC2\xB0)", nullptr, &OrbitElements::inclination, false},
      {"\xCE\xA9 (\xC2\xB0)", nullptr, &OrbitElements::node, true},
      {"\xCF\x89 (\xC2\xB0)", nullptr, &OrbitElements::longitude, true},
  };
  std::vector<CornerParameter> parameters;
  for (const Element& e : elements) {
    CornerParameter p;
    p.name = e.name;
    for (const OrbitElements& s : samples) p.values.push_back(s.*(e.field));
    // A constant element has no spread to draw. The test is exact equality on the values as read,
    // before angles are unwrapped.
    if (p.values.empty() || std::all_of(p.values.begin(), p.values.end(), [&](double v) { return v == p.values[0]; }))
      continue;
    if (e.circular) {
      // Adds the angles as unit vectors, because a plain mean fails across zero: 350 and 20 would
      // average 185, while their vectors point to 5.
      double sx = 0, sy = 0;
      for (double v : p.values) {
        sx += std::cos(v * kPi / 180);
        sy += std::sin(v * kPi / 180);
      }
      const double centre = OneTurn(std::atan2(sy, sx) * 180 / kPi);
      // Puts each angle on the turn nearest the centre: with 5 as centre, 350 becomes -10 and 20
      // stays, so the histogram is one piece and not two at the far ends.
      for (double& v : p.values) v = centre + WrapDegrees(v - centre);
    }
    if (e.log_name != nullptr) {
      // Quantiles rather than the extremes, so that a few stray samples do not choose the scale.
      // From 2 to 30 is logarithmic, since 30 is above 20; from 2 to 15 stays linear.
      const double low = Quantile(p.values, 0.005), high = Quantile(p.values, 0.995);
      if (low > 0 && high > 10 * low) {
        p.name = e.log_name;
        // A sample under the 0.5 % quantile can still be 0 or less even though `low` is positive.
        // The floor makes it -300 instead of an infinity or a NaN.
        for (double& v : p.values) v = std::log10(std::max(v, 1e-300));
      }
    }
    parameters.push_back(std::move(p));
  }
  return parameters;
}

int RunCorner(const CornerOptions& options) {
  PosteriorRead read;
  std::string problem;
  if (!ReadPosteriorFile(options.posterior, kTitle, read, problem)) {
    std::fprintf(stderr, "%s: %s\n", kTitle, problem.c_str());
    return kExitUsage;
  }
  CornerInput input;
  input.parameters = CornerParametersOf(read.samples);
  // A single sample makes every element constant, so it ends here as well.
  if (input.parameters.empty() || read.samples.size() < 2) {
    std::fprintf(stderr, "%s: %s: the samples hold every element at one value; there is nothing to plot\n", kTitle,
                 read.file.c_str());
    return kExitUsage;
  }
  // Bins of a few tens of samples each where the samples are few.
  input.bins = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(read.samples.size())) / 2), 12, 40);
  input.title = options.title;
  input.width = options.width;
  input.height = options.height;
  const int written = WriteFigureFile(kTitle, options.out, [&](const FigureFont& font, std::string& bytes,
                                                               std::string& why) {
    const CornerLayout layout = LayOutCorner(input, font.Measure());
    return RenderCornerFigure(layout, options.format, font, options.title, bytes, why);
  });
  // An error in writing is returned first; skipped rows change the code only of a figure that was
  // written.
  if (written != kExitOk) return written;
  return read.failed > 0 ? kExitSomeRowsFailed : kExitOk;
}
