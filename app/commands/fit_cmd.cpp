/*
 * Declares the fit command's options, parses them and runs the fit. RunFit reads the measurements,
 * refines the given orbit or searches for one, drops outliers if asked, writes the result and then
 * hands over to the follow-up outputs. Runs with radial velocities branch off at once to
 * RunCombinedFit, which shares the title, Report and WriteOut defined here. Results go to standard
 * output and messages to standard error, so the output can be piped.
 */
#include "app/commands/fit_cmd.h"

#include <cmath>
#include <cstdio>

#include "app/cli/command_words.h"
#include "app/commands/fit_output.h"
#include "app/commands/fit_run.h"
#include "app/output/exit_codes.h"
#include "app/output/standard_output.h"
#include "platform/cpus.h"
#include "platform/progress_line.h"

namespace {

// Printed by the help under the list of options. The exit codes and the least number of
// measurements are repeated here as plain text, so a change in RunFit or the fit's limits has to
// be made here too.
const char kFooter[] =
    "Fits the seven elements to measured positions by weighted least squares in the\n"
    "plane of the sky (x = rho sin theta, y = rho cos theta): refines the starting\n"
    "orbit when one is given (the seven options, --elements FILE --star NAME or\n"
    "--orb6 FILE --star ID), else finds one by a global search over the period, the\n"
    "periastron and the eccentricity. The model is that of orbitplot ephemeris: the\n"
    "orbit written gives the same theta and rho there.\n"
    "\n"
    "The measurements, read as orbitplot residuals reads them: CSV with a header\n"
    "naming epoch, theta and rho (or date, pa, sep), and optionally theta_err\n"
    "(degrees), rho_err (arcseconds), weight and name (--star takes the rows of\n"
    "that star, unless it names a catalogue star), or plain columns epoch theta\n"
    "rho. With errors, each measurement weighs by them (along and across its\n"
    "direction); with a weight w alone, by an error of 1/sqrt(w); else all weigh\n"
    "the same. A weight of 0 leaves a row out.\n"
    "\n"
    "Errors are formal: from the covariance at the minimum, scaled by the reduced\n"
    "chi2. --fix NAME=VALUE holds an element (period, periastron, eccentricity,\n"
    "axis, inclination, node, longitude; values with units as their options);\n"
    "--fix NAME holds it at the starting orbit's value.\n"
    "\n"
    "Exit codes: 0 done, 2 bad option, unreadable measurements or too few of them\n"
    "(at least 7, at more than one epoch), 4 output cannot be written, 5 some rows\n"
    "of the file could not be used (the fit is made from the others), 6 the fit did\n"
    "not converge (the orbit where it stopped is written).";

}  // namespace

namespace fit_run {

const char kTitle[] = "orbitplot fit";

// Adds the program's title and the line end, so callers pass the bare sentence.
void Report(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kTitle, text.c_str()); }

bool WriteOut(const std::string& text) { return WriteStandardOutput(kTitle, text); }

}  // namespace fit_run

using fit_run::kTitle;
using fit_run::Report;
using fit_run::WriteOut;

// Binds each option to a field of `w`, which therefore has to outlive the parsing. The shared
// option groups are added before their members are looked up by name further down, as get_option
// throws for a name not yet added.
CLI::App* AddFitCommand(CLI::App& program, FitWords& w) {
  CLI::App* command = AddCommand(program, "fit", "an orbit from measurements, with formal errors");
  const char* input = "measurements";
  AddTextOption(*command, "--observations", w.observations, "FILE",
                "the measurements, CSV (-: standard input)")->group(input);
  AddTextOption(*command, "--rv", w.rv, "FILE",
                "radial velocities: CSV epoch,rv1,rv1_err[,rv2,rv2_err]\n[,instrument], or the velocity lines of an .inp\n"
                "or .in3 file; a combined orbit (-: standard input)")->group(input);
  // The literal is split after \xB1 because a hex escape takes every hex digit that follows, and
  // the E of ERR is one. The two bytes are the plus-minus sign in UTF-8.
  AddTextOption(*command, "--parallax", w.parallax, "MAS[\xC2\xB1" "ERR]",
                "the parallax, milli-arcseconds: the total mass\n(each star's with K1)")->group(input);
  AddElementOptions(*command, w.elements);
  const char* fitting = "fitting (without a starting orbit: a global search)";
  AddSearchOptions(*command, w.search,
                   {"NAME[=VALUE]",
                    "hold an element: eccentricity=0, period=20y;\n"
                    "without a value, at the starting orbit's",
                    "the periods the search scans, as --period:\n"
                    "0.5:40, 200d:30y (default: from the shortest\n"
                    "the sampling tells apart to 50 spans)",
                    "a measurement may count with theta + 180 where\nthat fits better (quadrant ambiguity)"},
                   fitting);
  AddTextOption(*command, "--reject", w.reject, "K",
                "leave out the measurements beyond K sigma of the\n"
                "fit, fit again, until none is; they are listed")->group(fitting);
  AddPrecessionOptions(*command, w.precession);
  AddEpochOptions(*command, w.epochs);
  AddSamplingOptions(*command, w.sampling);
  // The element errors and --uncertainty are refused with a reason (the fit
  // computes the errors), so they are kept for that but not listed.
  for (const char* refused : {"--period-err", "--periastron-err", "--eccentricity-err", "--axis-err",
                              "--inclination-err", "--node-err", "--longitude-err", "--uncertainty"})
    command->get_option(refused)->group("");
  // These two come from the shared sampling options; here they only move to a heading that says
  // what the draws are made from.
  for (const char* drawn : {"--samples", "--seed"})
    command->get_option(drawn)->group("uncertainty of the positions at the epochs (from the fit's covariance)");
  command->add_flag("--csv", w.csv, "the orbit as an elements-file row with _err\ncolumns")->group("output");
  command->add_flag("--residuals", w.residuals,
                    "after the table, each measurement against the\nfitted orbit, as orbitplot residuals writes it")
      ->group("output");
  command->footer(kFooter);
  return command;
}

// Goes through the same AddFitCommand and ReadFitOptions as the real command, so what is accepted
// or refused here is what the command line accepts or refuses.
bool ParseFitOptions(const std::vector<std::string>& args, FitOptions& options,
                     std::string& problem) {
  return ParseCommandWords<FitWords, FitOptions>("fit", args, AddFitCommand, ReadFitOptions,
                                                 options, problem);
}

// Returns at the first condition that applies, so the order of the checks ranks the exit codes: a
// failed write comes before a fit that did not converge, and rows that could not be used are told
// last.
int RunFit(const FitOptions& options) {
  // Velocities decide alone: positions given with them are read by the combined run, not here.
  if (!options.rv.empty()) return fit_run::RunCombinedFit(options);
  ReadMeasurements read;
  std::string problem;
  if (!ReadMeasurementsToFit(options.observations, options.rows, options.precession, kTitle, read, problem)) {
    Report(problem);
    return kExitUsage;
  }
  FitSettings settings = options.settings;
  // 0 means no number was asked for, and the CPUs this process may use are counted.
  settings.threads = options.threads > 0 ? options.threads : UsableCpuCount();
  ProgressLine progress(kTitle);
  settings.progress = progress.Callback();
  FitResult result;
  SearchResult search;
  // With a start, `search` keeps its defaults and means nothing; that is why the table gets a null
  // pointer for it and the remark on rival orbits tests has_start.
  if (options.has_start) {
    result = RefineOrbit(read.list, options.start, settings);
  } else {
    search = SearchOrbit(read.list, options.fixed_values, settings);
    result = search.best;
  }
  // No measurement used means there is no orbit at all, so nothing is written. This differs from a
  // fit that stopped early, whose orbit is still printed below.
  if (result.used.empty()) {
    Report("no orbit could be fitted: " + result.note);
    return kExitFitNotConverged;
  }
  // --reject K: the measurements beyond K sigma left out and the orbit
  // refined again from where it is, until none is beyond (or too few are
  // left to fit).
  if (options.reject > 0 && result.converged) {
    // The indices in `kept` and `rejected` refer to read.list as it stands here, so `read` may be
    // replaced only after both have been turned into measurements and line numbers.
    const RejectionResult rejection = RefineRejecting(read.list, result, options.reject, settings);
    ReadMeasurements kept = read;
    kept.list.clear();
    kept.lines.clear();
    for (int k : rejection.kept) {
      kept.list.push_back(read.list[k]);
      kept.lines.push_back(read.lines[k]);
    }
    for (int k : rejection.rejected) kept.rejected_lines.push_back(read.lines[k]);
    read = std::move(kept);
    // Changed together with `read`: the table is made from both and they must describe the same
    // set of measurements.
    result = rejection.fit;
  }
  // Erased only now, as the refits of --reject use the same settings and so the same progress
  // line, and before the table, so that the two do not mix on a terminal.
  progress.Erase();
  std::string text = options.csv ? fit_output::Csv(options, result)
                                 : fit_output::Table(options, read, result, options.has_start ? nullptr : &search);
  if (!WriteOut(text)) return kExitCannotWrite;
  // Tested after the writing, so the orbit is printed in either case. The follow-ups are skipped,
  // as they would build on an orbit that is not a minimum.
  if (!result.converged) {
    Report("the fit did not converge (" + result.note + "); the orbit where it stopped is written");
    return kExitFitNotConverged;
  }
  CovarianceFactor factor;
  // False when an element is not determined. The follow-ups then get a null factor, with the text
  // that explains why no uncertainty can be drawn.
  const bool drawable = CovarianceFactorOf(result, factor);
  if (int code = fit_run::FollowUps(options, result.elements, "fitted to these measurements", drawable ? &factor : nullptr,
                           "the measurements do not determine every element: no uncertainty can be drawn for the "
                           "epochs");
      code != kExitOk)
    return code;
  if (result.poor_fit) Report(result.note);
  // The wording follows the count: 1 gives "1 other orbit fits", 3 gives "3 other orbits fit".
  if (!options.has_start && search.nearly_as_good > 0)
    Report(std::to_string(search.nearly_as_good) + " other orbit" + (search.nearly_as_good > 1 ? "s fit" : " fits") +
           " the measurements nearly as well: see the table");
  if (read.failed > 0) return kExitSomeRowsFailed;
  return kExitOk;
}
