/*
 * Registers the chart command with its help text and runs it, from the chosen orbit to one figure
 * file. RunChart first hands unread posterior files and velocity curves to their own functions,
 * then settles the samples, has ChartInputOf compute the positions, adds posterior orbits and
 * observations, and lays out and renders the figure inside WriteFigureFile. The order matters,
 * because ChartInputOf starts from an empty ChartInput and would drop anything added before it.
 * Bad options return an exit code, while a run-time error leaves through ChartRunError, which does
 * not return.
 */
#include "app/commands/chart_cmd.h"
#include "app/commands/chart_velocity.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>

#include "chart/chart_text.h"
#include "app/output/figure.h"
#include "app/sources/one_orbit.h"
#include "app/sources/posterior_option.h"
#include "fit/posterior_orbits.h"
#include "orbit/residuals.h"
#include "app/output/run_errors.h"
#include "orbit/sky_position.h"
#include "orbit/uncertainty.h"
#include "catalog/units.h"
#include "platform/ordered_work.h"
#include "platform/cpus.h"
#include "app/output/exit_codes.h"
#include "app/sources/now.h"
#include "orbit/element_check.h"

namespace {

constexpr uint32_t kPlaceEccentricityCheck = 0x0005'0010;
constexpr uint32_t kPlaceChartPosition = 0x000A'0010;

const char kTitle[] = "orbitplot chart";

// The 1.515 in the text is sqrt(-2 ln(1 - 0.6827)): in two dimensions a normal distribution has
// the fraction 1 - exp(-k*k/2) within k sigma, so an ellipse of 1 sigma would hold only 39 %.
const char kFooter[] =
    "The apparent orbit as published orbit plots draw it: north up, east to the\n"
    "left, equal scales in arcseconds (milliarcseconds for an orbit within 0.1\"),\n"
    "the primary at the origin, the line of nodes dashed, the periastron and the\n"
    "direction of motion marked, the epochs of --epochs with their years, and the\n"
    "elements. The format follows the name of --out: .svg, .pdf or .png. Text is\n"
    "set in DejaVu Sans. The file is written whole or not at all.\n"
    "\n"
    "Elements from the seven options, a row of an elements file (--elements FILE\n"
    "--star NAME) or the catalogue (--orb6 FILE --star ID); epochs and units as for\n"
    "orbitplot ephemeris. --observations draws each measurement as a green dot\n"
    "joined to the orbit's position at its epoch by its O - C line, a quadrant case\n"
    "as an open red circle; the file is read as orbitplot residuals reads it.\n"
    "\n"
    "Element errors (--period-err ..., an elements file's period_err ... columns,\n"
    "or the catalogue's with --uncertainty) add at each mark the 68 % region of\n"
    "its position: the elements drawn --samples times from normal distributions,\n"
    "independently (the catalogue publishes no correlations), as orbitplot\n"
    "ephemeris draws them, and the covariance ellipse of the positions on the sky\n"
    "scaled by 1.515, which holds 68 % of a normal distribution in two dimensions.\n"
    "\n"
    "--posterior FILE (the samples orbitplot sample --out writes) gives the orbit\n"
    "instead: its sample of the highest posterior density is drawn, with the 68 %\n"
    "regions at the marks from all the samples, 100 of its orbits faint under the\n"
    "figure and their positions at the marks as dots, and the elements rounded to\n"
    "half their 68 % intervals.\n"
    "\n"
    "--rv FILE draws the velocity curve instead: the velocities of FILE (as fit --rv\n"
    "reads them) against the phase from the periastron with their error bars, the\n"
    "model's curves of both stars, gamma dashed, and their O - C in a panel below;\n"
    "K1, K2 and gamma from --k1 --k2 --gamma or the elements file's K1, K2, gamma.\n"
    "\n"
    "Exit codes: 0 done, 1 the font DejaVu Sans is not installed, 2 bad option,\n"
    "errors too wide to draw from or observations that cannot be read, 4 the file\n"
    "cannot be written, 5 some rows of the observations could not be used,\n"
    "200/205/207 run-time error (207: an eccentricity outside [0, 1)).";

[[noreturn]] void ChartRunError(int code, uint32_t place, const std::string& reason) {
  CommandRunError(kTitle, code, place, reason);
}

}  // namespace

// Only declares the options; what was typed stays as words in w until ReadChartOptions turns it
// into ChartOptions.
CLI::App* AddChartCommand(CLI::App& program, ChartWords& w) {
  CLI::App* command = AddCommand(program, "chart", "the orbit figure as published, in SVG, PDF or PNG");
  AddElementOptions(*command, w.elements);  // --star and --orb6 among them
  const char* figure = "the figure";
  AddTextOption(*command, "--out", w.out, "FILE", "the file to write: FILE.svg, FILE.pdf or FILE.png")
      ->group(figure);
  AddTextOption(*command, "--epochs", w.epochs, "LIST",
                "epochs to mark with their years, comma-separated\n(default: now and the periastron)")
      ->group(figure);
  AddTextOption(*command, "--size", w.size, "WxH",
                "points for SVG and PDF, pixels for PNG\n(default 600x600)")->group(figure);
  AddTextOption(*command, "--title", w.title, "TEXT",
                "above the figure (default: the star's name and\nthe orbit's reference)")->group(figure);
  AddTextOption(*command, "--observations", w.observations, "FILE",
                "measurements drawn with their O - C lines\n(-: standard input)")->group(figure);
  AddPosteriorOption(*command, w.posterior);
  AddSamplingOptions(*command, w.sampling);
  AddChartVelocityOptions(*command, w);
  command->footer(kFooter);
  return command;
}
int RunChart(const ChartOptions& options) {
  // With a posterior the elements come from its file, so this must precede the eccentricity check.
  // The test on options.posterior lets a call that already carries the samples go on below instead
  // of being handed over again.
  if (!options.posterior_file.empty() && options.posterior == nullptr) return RunChartOfPosterior(options);
  if (std::string problem = EccentricityProblem(options.elements.eccentricity); !problem.empty())
    ChartRunError(kErrorInvalidFloatOp, kPlaceEccentricityCheck, ": " + problem);
  if (!options.rv.empty()) return RunVelocityChart(options);
  // The samples of the elements, when they have errors: too wide errors
  // are refused before anything is drawn, as orbitplot ephemeris refuses
  // them.
  SampleWork work;
  // Samples from either source end up in work.samples, those of a posterior taking precedence over
  // draws from the errors. With neither it stays empty and ChartInputOf gets a null pointer, which
  // leaves the marks without regions.
  if (options.posterior != nullptr) {
    work.samples = *options.posterior;
  } else if (PlanDraws(options.sampling)) {
    std::string problem;
    if (!DrawSamples(options.elements, options.sampling, work, problem)) {
      std::fprintf(stderr, "%s: %s\n", kTitle, problem.c_str());
      return kExitUsage;
    }
  }
  ChartInput input;
  std::string reason;
  if (int fault = ChartInputOf(options, input, reason, work.samples.empty() ? nullptr : &work.samples))
    ChartRunError(fault, kPlaceChartPosition, reason);
  if (options.posterior != nullptr) {
    // Replaces the errors ChartInputOf took from the options, so that the elements are rounded to
    // half the 68 % intervals of the samples.
    input.errors = HalfWidthsOf(*options.posterior);
    // Needs the marks that ChartInputOf has just placed. At 96 points an orbit, 100 orbits come to
    // 9600 curve positions.
    AddPosteriorOrbits(*options.posterior, 96, input);
  }
  ObservationsRead read;
  if (!options.observations_file.empty()) {
    std::string problem;
    if (!ReadObservationsFile(options.observations_file, options.observation_star, kTitle, read, problem)) {
      std::fprintf(stderr, "%s: %s\n", kTitle, problem.c_str());
      return kExitUsage;
    }
    // Takes read by reference and adds to read.failed each measurement whose position faults; the
    // last line of this function turns that count into the exit code.
    std::vector<ChartObservation> drawn =
        ChartObservationsOf(options.elements, read, options.observation_star, kTitle);
    input.observations.insert(input.observations.end(), drawn.begin(), drawn.end());
  }

  // The layout is made inside the callback because placing the labels takes the font's text
  // measures, and the font is at hand only there. The finished file content is handed back in
  // bytes.
  const int written = WriteFigureFile(kTitle, options.out, [&](const FigureFont& font, std::string& bytes,
                                                               std::string& problem) {
    ChartLayout layout = LayOutChart(input, font.Measure());
    if (layout.labels_left_off > 0)
      std::fprintf(stderr, "%s: the years of %d of the %zu marks left off: no room for them at %gx%g (a larger --size has room)\n",
                   kTitle, layout.labels_left_off, layout.marks.size(), options.width, options.height);
    return RenderFigure(layout, options.format, font, options.title, bytes, problem);
  });
  // A figure that could not be made or written outranks unusable rows: with 3 failed rows and no
  // font, the code returned is the one for the font, not kExitSomeRowsFailed.
  if (written != kExitOk) return written;
  return read.failed > 0 ? kExitSomeRowsFailed : kExitOk;
}
