/*
 * Runs the sample command from its options to its exit code. RunSample reads the measurements,
 * fits an orbit, builds the prior and the posterior model from that fit, lets MethodOf settle the
 * sampler, draws the samples, and writes the file and then the summary. The order matters: the fit
 * supplies the starts, the default period range and the error scale, so nothing can be sampled
 * before it succeeds. The search and the sampler share one progress line, and the sampler's work
 * goes through one pool of threads. AddSampleCommand and ParseSampleOptions serve the command line
 * in front of this.
 */
#include "app/commands/sample_cmd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/cli/command_words.h"
#include "app/commands/fit_cmd.h"
#include "app/commands/sample_csv.h"
#include "app/commands/sample_summary.h"
#include "app/commands/sample_velocities.h"
#include "app/output/ephemeris_format.h"
#include "app/output/exit_codes.h"
#include "app/output/standard_output.h"
#include "fit/posterior_prior.h"
#include "catalog/units.h"
#include "catalog/value_error.h"
#include "platform/cpus.h"
#include "platform/interrupt.h"
#include "platform/progress_line.h"
#include "platform/runerror.h"
#include "platform/safe_file.h"
#include "platform/worker_pool.h"

namespace {

// Starts each message on standard error and is passed on to the readers, the progress line and the
// output writer, so that they all report under the same name.
constexpr char kTitle[] = "orbitplot sample";
// The fit's search's part of the progress shown; the sampler, the rest.
constexpr double kSearchPart = 0.2;

// Several numbers here repeat values set in code, such as the third of the period tested in
// MethodOf, so the text has to change with them. The same goes for the exit codes returned by
// RunSample.
const char kFooter[] =
    "Draws orbits from the posterior of the seven elements given the measurements\n"
    "(read as orbitplot fit reads them, with the fit's residuals and weights). The\n"
    "priors: the period log-uniform over --period-range (default: the range of the\n"
    "fit's search), e uniform in [0, 1), the orientation isotropic (sin i), the\n"
    "node, the longitude of periastron and the phase of periastron uniform, the\n"
    "axis log-uniform from a quarter of the largest separation to 1000 times it;\n"
    "with --parallax and --mass the axis follows from a^3 = M P^2 parallax^3. With\n"
    "equal weights the errors come from the best fit's scatter.\n"
    "\n"
    "--method ofti: rejection sampling (orbits drawn from the prior, scaled and\n"
    "turned onto the measure nearest the middle of the arc, kept by the likelihood\n"
    "of the others), for short arcs. --method mcmc: an affine-invariant ensemble\n"
    "MCMC with parallel tempering, started from the fit's minima, run until the\n"
    "kept half of the chains is longer than 100 autocorrelation times and holds\n"
    "--samples effective samples, with R-hat across two independent ensembles\n"
    "below 1.05. auto (the default) takes ofti when the measurements cover less\n"
    "than a third of the best fit's period and a pilot run of it keeps enough\n"
    "orbits to give the samples within its cap of draws, else mcmc, and says\n"
    "which. A seed gives the same samples on any number of threads.\n"
    "\n"
    "--rv FILE adds the radial velocities (as fit --rv reads them): gamma, K1, K2\n"
    "and the instruments' zero points integrated out for each orbit (uniform, K1,\n"
    "K2 >= 0), so that the samples keep the node the velocities choose; each sample\n"
    "then gets them drawn given its elements, with both stars each star's mass and\n"
    "the orbital parallax, in the summary and the samples file.\n"
    "\n"
    "--out FILE.csv: one row per sample: the seven elements, log_likelihood,\n"
    "log_prior (ln of the prior density of the elements), with --parallax the\n"
    "sample's parallax and total mass, and converged (1 or 0). Ctrl-C ends the run\n"
    "early: the samples drawn so far are written, marked not converged.\n"
    "\n"
    "Exit codes: 0 done, 2 bad option, unreadable measurements or too few of them,\n"
    "4 output cannot be written, 5 some rows of the file could not be used,\n"
    "6 not converged (the samples drawn are written).";

void Report(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kTitle, text.c_str()); }

bool WriteOut(const std::string& text) { return WriteStandardOutput(kTitle, text); }

// The priors: the periods of --period-range or the search (about the held
// period when it is held), the axis from the measurements, the held
// elements, the parallax and the mass given.
PriorSettings PriorOf(const SampleOptions& options, const ReadMeasurements& read, const SearchResult& search) {
  // Later assignments override earlier ones: first the search's own range, then --period-range,
  // and last the held period.
  PriorSettings prior = PriorOfSearch(read.list, search);
  // A lower limit of 0 means that the option was not given, and the range from the search then
  // stays.
  if (options.search.period_min > 0) {  // --period-range
    prior.period_low = options.search.period_min;
    prior.period_high = options.search.period_max;
  }
  prior.parallax = options.parallax;
  prior.mass = options.mass;
  prior.fixed = options.search.fixed;
  prior.fixed_values = ToArray(options.fixed_values);
  // The range is still filled with a valid interval around the held value: a period held at 20
  // years gives 10 to 40.
  if (options.search.fixed[kFitPeriod]) {  // not read: the period is held
    prior.period_low = options.fixed_values.period / 2;
    prior.period_high = options.fixed_values.period * 2;
  }
  return prior;
}

// --method auto: ofti for an arc shorter than a third of the best fit's
// period, unless the axis or the node is held or a pilot run of it keeps
// too few orbits to give the samples within its cap of draws; `why` says
// so for the summary, and it is reported.
// `pilot` gets the pilot's run when it drew all the samples.
SampleMethod MethodOf(const SampleOptions& options, const ReadMeasurements& read, const FitResult& best,
                      const PosteriorModel& model, const SamplerControl& control, std::string& why_method,
                      std::optional<SamplerResult>& pilot) {
  // A method named by the user passes straight through, with `why_method` and `pilot` left
  // untouched; the coverage is used only for auto.
  SampleMethod method = options.method;
  const MeasuredSpan span = SpanOf(read.list);
  // The share of the best fit's period that the measurements span: 1990 to 2000 with a period of
  // 50 years gives 0.2, which is below a third and so favours ofti.
  const Real coverage = (span.last - span.first) / best.elements.period;
  if (method == SampleMethod::kAuto) {
    // Rejection sampling scales and turns each orbit onto a measurement, which sets the axis and
    // the node, so neither can be held.
    const bool can_ofti = !options.search.fixed[kFitAxis] && !options.search.fixed[kFitNode];
    method = can_ofti && coverage < 1.0 / 3 ? SampleMethod::kOfti : SampleMethod::kMcmc;
    char text[240];
    // Starts with a comma because the summary appends the text directly to the method's name.
    std::snprintf(text, sizeof text, ", chosen: the measurements cover %.3g of the best fit's period", coverage);
    why_method = text;
    if (method == SampleMethod::kOfti) {
      // The pilot runs only when ofti is the candidate, so a long arc does not pay for it.
      OftiOutlook outlook = OftiOutlookOf(model, control);
      // Moved out so that RunSample can use these samples instead of drawing them again. Only
      // outlook.pilot is emptied by this; the fields read below are separate.
      if (outlook.pilot.converged) pilot = std::move(outlook.pilot);
      if (!outlook.workable) {
        // A pilot stored above does no harm after this switch, since RunSample looks at it only on
        // the ofti path.
        method = SampleMethod::kMcmc;
        std::snprintf(text, sizeof text, ", but rejection sampling kept %lld of %lld orbits drawn", outlook.kept,
                      outlook.drawn);
        why_method += text;
      }
    }
    // Cuts the leading ", chosen:" so that the message reads "--method auto took ofti: the
    // measurements cover ...". The prefix must match the start of the format above, or the cut
    // falls in the wrong place.
    Report(std::string("--method auto took ") + (method == SampleMethod::kOfti ? "ofti" : "mcmc") + ":" +
           why_method.substr(std::string(", chosen:").size()));
  }
  return method;
}

}  // namespace

// Declares the options as text only; checking and conversion are left to ReadSampleOptions. The
// defaults quoted in the help, 10000 samples and seed 2024, repeat those of SampleOptions and must
// agree with them.
CLI::App* AddSampleCommand(CLI::App& program, SampleWords& w) {
  CLI::App* command = AddCommand(program, "sample", "the orbit's posterior from measurements");
  const char* input = "measurements";
  AddTextOption(*command, "--observations", w.observations, "FILE",
                "the measurements, CSV or .inp (-: standard input)")->group(input);
  AddTextOption(*command, "--rv", w.rv, "FILE",
                "radial velocities (as fit --rv reads them): in the\nlikelihood with the positions (-: standard input)")
      ->group(input);
  AddTextOption(*command, "--star", w.star, "NAME", "the rows of this star")->group(input);
  const char* sampling = "sampling";
  AddTextOption(*command, "--method", w.method, "ofti|mcmc|auto", "rejection sampling, MCMC, or chosen by the arc")
      ->group(sampling);
  AddTextOption(*command, "--samples", w.samples, "N", "samples kept (default 10000)")->group(sampling);
  AddTextOption(*command, "--seed", w.seed, "N", "the random seed (default 2024)")->group(sampling);
  AddTextOption(*command, "--threads", w.threads, "N", "threads (default: every CPU this process may use)")
      ->group(sampling);
  const char* priors = "priors";
  AddSearchOptions(*command, w.search,
                   {"NAME=VALUE", "hold an element: eccentricity=0, period=20y", "the period's prior, years (or d, c)",
                    "a measurement may be theta + 180 (an equal mixture)"},
                   priors);
  AddTextOption(*command, "--parallax", w.parallax, "MAS[+-ERR]", "the parallax: each sample's total mass")
      ->group(priors);
  AddTextOption(*command, "--mass", w.mass, "MSUN+-ERR", "the total mass: with --parallax, the axis's prior")
      ->group(priors);
  AddPrecessionOptions(*command, w.precession);
  AddTextOption(*command, "--out", w.out, "FILE.csv", "the samples, one row each")->group("output");
  command->footer(kFooter);
  return command;
}

// Goes through the same AddSampleCommand and ReadSampleOptions as a typed command, so both accept
// the same words.
bool ParseSampleOptions(const std::vector<std::string>& args, SampleOptions& options, std::string& problem) {
  return ParseCommandWords<SampleWords, SampleOptions>("sample", args, AddSampleCommand, ReadSampleOptions, options,
                                                       problem);
}

int RunSample(const SampleOptions& options) {
  SafeFile out;
  std::string why;
  // The output is opened before anything else, so that a path that cannot be written ends the
  // command at once and not after a long run.
  if (!options.out.empty() && !out.Open(options.out, &why)) {
    Report("cannot write " + options.out + ": " + why);
    return kExitCannotWrite;
  }
  ReadMeasurements read;
  std::string problem;
  StarRule rows;
  // Without a star no name is added to the rule, and the rows of all stars are taken.
  if (!options.star.empty()) rows.AddName(options.star);
  if (!ReadMeasurementsToFit(options.observations, rows, options.precession, kTitle, read, problem)) {
    Report(problem);
    return kExitUsage;
  }
  SampleVelocities velocities;
  if (!options.rv.empty() && !ReadSampleVelocities(options.rv, kTitle, velocities, problem)) {
    Report(problem);
    return kExitUsage;
  }
  const unsigned threads = options.threads > 0 ? options.threads : UsableCpuCount();
  // Set up before the long work starts; the sampler then asks InterruptRequested through
  // control.stop, and can end early with the samples it has.
  CatchInterrupt();

  // The fit's search: its minima start the chains, its range is the
  // period's prior, its scatter the errors of unweighted measurements.
  ProgressLine progress(kTitle);
  FitSettings settings = options.search;
  settings.threads = threads;
  // The search fills the first fifth of the progress shown, and the sampler's callback below goes
  // on from there.
  settings.progress = progress.Callback(0, kSearchPart);
  const SearchResult search = SearchOrbit(read.list, options.fixed_values, settings);
  // The progress line is cleared before any message can be written, since both go to the terminal.
  progress.Erase();
  // A reference into `search`, which therefore has to live, unmoved, for the rest of the function.
  const FitResult& best = search.best;
  // An empty list of used measurements marks a search that found no orbit. There is then neither a
  // start nor an error scale for sampling.
  if (best.used.empty()) {
    Report("no orbit could be fitted to start from: " + best.note);
    return kExitFitNotConverged;
  }
  const Real error_scale = ErrorScaleOf(best);

  const PriorSettings prior = PriorOf(options, read, search);
  // Checked before the model is built, so that a prior that cannot be used is reported as a usage
  // error.
  if (std::string p = PriorProblem(prior); !p.empty()) {
    Report(p);
    return kExitUsage;
  }
  PosteriorModel model(read.list, prior, options.search.allow_flip, error_scale);
  // The model gets a plain pointer while `velocities` keeps the ownership, so `velocities` must
  // outlive the model. Declaring it earlier in the function ensures this.
  if (velocities.term) model.SetVelocities(velocities.term.get());

  WorkerPool pool(threads);
  SamplerControl control;
  control.samples = options.samples;
  control.seed = options.seed;
  // Captures the pool by reference: the pool has to exist as long as `control` may be called, and
  // is declared first for that reason.
  control.parallel = [&pool](size_t count, const std::function<void(size_t)>& work) { pool.For(count, work); };
  control.threads = threads;
  control.stop = [] { return InterruptRequested(); };
  control.progress = progress.Callback(kSearchPart, 1);
  std::string why_method;
  std::optional<SamplerResult> pilot;
  const SampleMethod method = MethodOf(options, read, best, model, control, why_method, pilot);
  SamplerResult result;
  if (method == SampleMethod::kOfti) {
    // A pilot that already drew all the samples is the result; otherwise the sampler runs in full.
    result = pilot ? std::move(*pilot) : SampleOfti(model, control);
  } else {
    // The best fit comes first, followed by the other minima that are nearly as good. The second
    // bound keeps the index inside the list: with 3 counted but 2 stored, two are added.
    std::vector<FitResult> starts = {best};
    for (int k = 0; k < search.nearly_as_good && k < static_cast<int>(search.others.size()); ++k)
      starts.push_back(search.others[k]);
    if (velocities.term) StartOnTheVelocitiesNode(*velocities.term, starts);
    result = SampleMcmc(model, starts, control);
  }
  progress.Erase();
  // Put in front of the sampler's own note, which both the summary and the closing message show.
  if (result.interrupted) result.note = "ended by Ctrl-C, " + result.note;
  // The velocities tell the two nodes apart: each sample keeps its own.
  if (!velocities.term) NormaliseNodes(result.samples, options.search.fixed);
  // Drawn from the final samples and in their order, because the file and the summary pair the two
  // lists by index. The seed is the run's own, so the draws can be repeated.
  const std::vector<VelocitySample> drawn =
      velocities.term ? DrawVelocityParameters(*velocities.term, result.samples, options.seed, control.parallel)
                      : std::vector<VelocitySample>();
  // Tested before any output: without a sample there is no row to write and no best sample to
  // summarise.
  if (result.samples.empty()) {
    Report("no samples were drawn: " + result.note);
    return kExitFitNotConverged;
  }

  // The file is committed before the summary is printed, so a failed write returns its exit code
  // without a summary that suggests success.
  if (out.IsOpen()) {
    const std::string csv = SampleCsv(result, prior.parallax.has_value(), velocities.term.get(), drawn);
    std::fputs(csv.c_str(), out.Stream());
    if (!out.Commit(&why)) {
      Report("cannot write " + options.out + ": " + why);
      return kExitCannotWrite;
    }
  }
  const std::vector<SummaryRow> extra =
      velocities.term ? VelocitySummaryRows(*velocities.term, result.samples, drawn) : std::vector<SummaryRow>();
  if (!WriteOut(SampleSummary(options, read, model, result, why_method, error_scale, best.errors_known, extra)))
    return kExitCannotWrite;
  // Comes before the test for skipped rows, so a run with both problems returns the code for not
  // converged.
  if (!result.converged) {
    Report("the samples did not converge (" + result.note + "); those drawn are written");
    return kExitFitNotConverged;
  }
  if (read.failed > 0) return kExitSomeRowsFailed;
  return kExitOk;
}
