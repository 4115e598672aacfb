/*
 * Runs the animation from option words where the interactive run asks questions. ReadPlotOptions
 * fills a RunState, setting a default before it reads the option that may replace it. RunPlot then
 * takes a copy of that state through its checks, the animation and the optional table. The
 * eccentricity, the first position and the observations file are all dealt with before the console
 * starts. The number of passes the animation returns is handed on to the table, so that it covers
 * the epochs shown.
 */
#include "app/commands/plot_cmd.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/sources/elements_file.h"
#include "app/run/observation_marks.h"
#include "app/sources/one_orbit.h"
#include "app/sources/orb6_source.h"
#include "catalog/epochs.h"
#include "app/run/orbitplot.h"
#include "app/output/run_errors.h"
#include "app/run/shown_epochs.h"
#include "catalog/units.h"
#include "platform/console.h"
#include "app/output/epoch_format_option.h"
#include "app/output/exit_codes.h"
#include "platform/text_file.h"
#include "app/sources/now.h"
#include "orbit/element_check.h"

namespace {

constexpr uint32_t kPlaceEccentricityCheck = 0x0005'0010;
constexpr uint32_t kPlaceFirstPosition = 0x0009'0010;

// The dialogue keeps this many characters of a name.
constexpr size_t kNameLength = 20;

const char kFooter[] =
    "The animation of the interactive run without its questions: the elements from\n"
    "the seven options or a row of an elements file (--elements FILE --star NAME),\n"
    "the rest from options with defaults. Epochs and units as for orbitplot\n"
    "ephemeris. Any key ends the stepping, Enter then ends the program.\n"
    "\n"
    "Exit codes: 0 done, 1 graphics could not start, 2 bad option, 4 a file cannot\n"
    "be written, 200/205/207 run-time error (207: an eccentricity outside [0, 1)).";

// Leaves `value` as it is when the option is missing, so the caller must have put the default
// there first. ReadEpoch and ReadDelay follow the same rule.
bool ReadReal(const TextOption& option, Real& value, std::string& problem) {
  if (!option.Given()) return true;
  if (ParseTrimmedReal(option.text, value)) return true;
  problem = MalformedValue(option, WhyNotAReal(option.text));
  return false;
}

bool ReadEpoch(const TextOption& option, Real& year, std::string& problem, Warnings& warnings) {
  if (!option.Given()) return true;
  std::string why, warning;
  if (!ParseEpoch(option.text, year, why, &warning, NowBesselianYear())) {
    problem = MalformedValue(option, why);
    return false;
  }
  // A warning does not stop the reading. The option's name goes in front because --from and --to
  // both come through here.
  if (!warning.empty()) warnings.push_back(option.Name() + ": " + warning);
  return true;
}

bool ReadDelay(const TextOption& option, int16_t& delay, std::string& problem) {
  if (!option.Given()) return true;
  Real ms = 0;
  // NaN differs from its own floor and infinity is over the upper limit, so both are refused here.
  // The conversion below then gets a number that fits 16 bits; converting one out of range would
  // be undefined.
  if (!ParseTrimmedReal(option.text, ms) || ms != std::floor(ms) || ms < 0 || ms > 65535) {
    problem = MalformedValue(option, "not a whole number of milliseconds from 0 to 65535");
    return false;
  }
  // The 16 bits are kept, not the sign: 40000 is stored as -25536, and converting back to uint16_t
  // gives the milliseconds again.
  delay = static_cast<int16_t>(static_cast<uint16_t>(ms));
  return true;
}

// Being noreturn, it lets RunPlot go on after its checks without a return of its own.
[[noreturn]] void PlotRunError(int code, uint32_t place, const std::string& reason) {
  CommandRunError("orbitplot plot", code, place, reason);
}

}  // namespace

CLI::App* AddPlotCommand(CLI::App& program, PlotWords& w) {
  CLI::App* command =
      AddCommand(program, "plot", "the animation without the questions, values from options");
  AddElementOptions(*command, w.elements);
  // The animation takes no element errors: they stay known to the command
  // line, to be refused with their reason, but out of the help.
  for (const TextOption* error : ErrorOptions(w.elements)) error->option->group("");
  const char* stepping = "stepping (default: from now, one period, 100 steps)";
  AddTextOption(*command, "--from", w.from, "T1", "first epoch (default: now)")->group(stepping);
  AddTextOption(*command, "--to", w.to, "T2", "last epoch (default: one period on)")->group(stepping);
  AddTextOption(*command, "--step", w.step, "S", "years, or with d days (default: P/100)")
      ->group(stepping);
  const char* look = "the plot";
  AddTextOption(*command, "--delay", w.delay, "MS", "wait between passes (default 50)")->group(look);
  command->add_flag("--erase", w.erase, "erase each mark (default: marks kept)")->group(look);
  AddTextOption(*command, "--name", w.name, "TEXT", "the star's name (default: from the source,\nelse ORBIT)")
      ->group(look);
  AddTextOption(*command, "--tolerance", w.tolerance, "DEG",
                "window of the periastron and apastron notes\n(default 5)")->group(look);
  AddTextOption(*command, "--observations", w.observations, "FILE",
                "measurements drawn as crosses with their O - C\nlines (-: standard input)")
      ->group(look);
  AddDisplayOptions(*command, w.display);
  const char* table = "afterwards";
  command->add_flag("--table", w.table, "write the epochs shown as the ephemeris table")->group(table);
  command->add_flag("--csv", w.csv, "the table as CSV")->group(table);
  AddTextOption(*command, "--epoch-format", w.epoch_format, "FORMAT",
                "the table's epochs as a year (default), jd, mjd\nor iso")->group(table);
  command->footer(kFooter);
  return command;
}

bool ReadPlotOptions(const PlotWords& w, Real now, PlotOptions& options, std::string& problem,
                     Warnings& warnings) {
  options = PlotOptions();
  RunState& s = options.state;
  OrbitElements el;
  std::string name = "ORBIT";
  if (const TextOption* error = FirstErrorGiven(w.elements)) {
    problem = error->Name() + ": the animation shows no uncertainty (orbitplot ephemeris does)";
    return false;
  }
  if (!CheckCatalogueOptions(w.elements, nullptr, problem)) return false;
  if (w.elements.orb6_file.Given() && !w.elements.star.Given()) {
    problem = "--orb6 needs --star ID: the star of the catalogue to plot";
    return false;
  }
  // Besides the elements and the name this fills observation_star, which the --observations part
  // below may complete with --name.
  if (!ReadOneOrbit(w.elements, w.elements.star, el, name, problem, warnings, nullptr, nullptr, nullptr,
                    &options.observation_star))
    return false;
  // The source may hand back an empty name over the default set above.
  if (name.empty()) name = "ORBIT";
  s.Period = el.period;
  s.PeriastronEpoch = el.periastron;
  s.Eccentricity = el.eccentricity;
  s.SemiMajorAxis = el.axis;
  s.Inclination = el.inclination;
  s.NodeAngle = el.node;
  s.PeriastronLongitude = el.longitude;

  // By default one period from now, in a hundred steps.
  s.FirstEpoch = now;
  if (!ReadEpoch(w.from, s.FirstEpoch, problem, warnings)) return false;
  // These defaults must be worked out after --from is read and before --to and --step replace
  // them. With --from 2030 and a period of 10 years the range is 2030 to 2040 in steps of 0.1. The
  // absolute value keeps the range running forward if the period is negative.
  s.LastEpoch = s.FirstEpoch + std::fabs(s.Period);
  s.EpochStep = std::fabs(s.Period) / 100;
  if (!ReadEpoch(w.to, s.LastEpoch, problem, warnings)) return false;
  // The default last epoch lies one period on and cannot come before the first, so just a typed
  // --to needs this check. `from` is a copy, which keeps the (now) text out of `w`.
  if (w.to.Given()) {
    // --from defaults to now: the message names it.
    TextOption from = w.from;
    if (!w.from.Given()) from.text = "(now)";
    problem = ReversedRangeProblem(from, s.FirstEpoch, w.to, s.LastEpoch);
    if (!problem.empty()) return false;
  }
  if (w.step.Given()) {
    std::string why;
    if (!ParseStep(w.step.text, s.EpochStep, why)) {
      problem = MalformedValue(w.step, why);
      return false;
    }
  }
  // A step far smaller than the epoch is lost in rounding: in double precision 2000 plus 1e-14 is
  // 2000 again. A period of 0 makes the default step 0 as well, but it is let through here because
  // RunPlot has its own wording for it.
  if (s.FirstEpoch <= s.LastEpoch && EpochCannotAdvance(s.FirstEpoch, s.EpochStep) && s.Period != 0) {
    problem = "the step " + ShortestRealText(s.EpochStep) + " cannot move the epoch " +
              ShortestRealText(s.FirstEpoch) + " on towards " + ShortestRealText(s.LastEpoch) +
              ", so the stepping would never end";
    return false;
  }

  s.DelayMs = 50;
  if (!ReadDelay(w.delay, s.DelayMs, problem)) return false;
  s.ClearAnswer = w.erase ? 'y' : 'n';
  if (w.name.Given()) name = w.name.text;
  // --name wins over the name from the source. The cut applies to the name shown; the observation
  // star below is given the full text.
  s.StarName = name.substr(0, kNameLength);
  s.Tolerance = 5;
  if (!ReadReal(w.tolerance, s.Tolerance, problem)) return false;

  if (w.observations.Given()) {
    if (w.observations.text.empty()) {
      problem = "--observations needs a file name (or - for standard input)";
      return false;
    }
    // Both options would draw on the same stream, and whichever was read first would leave nothing
    // for the other.
    if (w.observations.text == "-" && w.elements.elements_file.text == "-") {
      problem = "--elements and --observations cannot both read standard input";
      return false;
    }
    options.observations = w.observations.text;
    // --name names the star, as the dialogue's answer does, when the source
    // gives it none.
    if (!options.observation_star.Chosen() && w.name.Given()) options.observation_star.AddName(w.name.text);
  }
  if (!ReadDisplayOptions(w.display, options.graph, s.View, problem)) return false;
  options.table = w.table;
  options.table_format.style = w.csv ? RowStyle::kCsv : RowStyle::kTable;
  // Both options shape just the table, so without --table they would have no effect. If both were
  // typed, the message names --csv.
  if ((w.csv || w.epoch_format.Given()) && !w.table) {
    problem = std::string(w.csv ? "--csv" : "--epoch-format") + " needs --table";
    return false;
  }
  return ReadEpochFormat(w.epoch_format, options.table_format.epoch, problem);
}

// The elements are given by position, so their order has to follow the fields of OrbitElements.
// `passes` is needed because a key can end the stepping before the last epoch.
int WriteTableOfRun(const RunState& s, long long passes, const RowFormat& format) {
  OrbitElements el{s.Period,      s.PeriastronEpoch, s.Eccentricity,       s.SemiMajorAxis,
                   s.Inclination, s.NodeAngle,       s.PeriastronLongitude};
  return WriteShownEpochs(el, s.FirstEpoch, s.EpochStep, passes, format);
}

int RunPlot(const PlotOptions& options) {
  RunState state = options.state;
  if (std::string problem = EccentricityProblem(state.Eccentricity); !problem.empty())
    PlotRunError(kErrorInvalidFloatOp, kPlaceEccentricityCheck, ": " + problem);
  // An empty range has no first position to compute, so the trial is skipped.
  if (state.FirstEpoch <= state.LastEpoch) {
    OrbitElements el{state.Period,      state.PeriastronEpoch, state.Eccentricity,
                     state.SemiMajorAxis, state.Inclination,   state.NodeAngle,
                     state.PeriastronLongitude};
    EphemerisRow first;
    // The result is 0 for success and otherwise serves directly as the run-time error code. A
    // period of 0 gets its own reason, as the epoch is not to blame for it.
    if (int fault = ComputeEphemerisRow(el, Precession(), state.FirstEpoch, first))
      PlotRunError(fault, kPlaceFirstPosition,
                   el.period == 0 ? ": the period is 0"
                                  : " at epoch " + ShortestRealText(state.FirstEpoch));
  }
  ObservationsRead observations;
  std::vector<ObservationMark> marks;
  if (!options.observations.empty()) {
    std::string problem;
    if (!ReadObservationsFile(options.observations, options.observation_star, "orbitplot plot", observations,
                              problem)) {
      // This is an ordinary usage error with exit code 2, unlike the run-time errors above, which
      // leave through PlotRunError.
      std::fprintf(stderr, "orbitplot plot: %s\n", problem.c_str());
      return kExitUsage;
    }
    marks = PrepareObservationMarks(state, observations, options.observation_star, "orbitplot plot");
  }
  ConfigureGraphics(options.graph);
  Console& console = TheConsole();
  console.Start();
  // A null pointer says that no --observations was given. With the option, the list is passed even
  // if it holds no marks.
  long long passes = RunAnimation(console, state, options.observations.empty() ? nullptr : &marks);
  int code = options.table ? WriteTableOfRun(state, passes, options.table_format) : kExitOk;
  // A table that could not be written keeps its own code; failed rows of the observations show in
  // the exit code just when the rest went well.
  if (code == kExitOk && observations.failed > 0) code = kExitSomeRowsFailed;
  return code;
}
