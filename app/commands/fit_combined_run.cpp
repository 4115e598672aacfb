/*
 * Fits one orbit to radial velocities, alone or together with measured positions. The positions,
 * when there are any, are fitted first by themselves, and that orbit becomes the start of the
 * combined fit. Without a given orbit to refine on them, a combined search follows that also tries
 * periods from the velocities. The result is then written and followed up as in the fit of
 * positions alone, with the same order of exit codes.
 */
#include "app/commands/fit_run.h"

#include "app/commands/fit_output.h"
#include "app/output/exit_codes.h"
#include "fit/residuals.h"
#include "platform/cpus.h"
#include "platform/progress_line.h"

namespace fit_run {

using fit_detail::Rounded;

namespace {

// The positions' search's part of the whole run's progress; the velocities'
// search, the rest. The positions' grid is the larger work.
constexpr double kPositionsPart = 0.8;

}  // namespace

// The velocities are read first, as they are required; with no observations file `read` stays
// empty, and the later calls take that as a fit of velocities alone.
int RunCombinedFit(const FitOptions& options) {
  std::string problem;
  VelocitiesRead velocities;
  if (!ReadVelocitiesFile(options.rv, kTitle, velocities, problem)) {
    Report(problem);
    return kExitUsage;
  }
  ReadMeasurements read;
  // Stays the given orbit when there are no positions; otherwise one of the branches below
  // replaces it, and start_text is kept in step for the table.
  OrbitElements start = options.start;
  std::string start_text = "the orbit given";
  SearchResult search;
  bool searched = false;
  ProgressLine progress(kTitle);
  if (!options.observations.empty()) {
    if (!ReadMeasurementsToFit(options.observations, options.rows, options.precession, kTitle, read, problem)) {
      Report(problem);
      return kExitUsage;
    }
    FitSettings settings = options.settings;
    settings.threads = options.threads > 0 ? options.threads : UsableCpuCount();
    // This stage moves the progress from 0 to 0.8 and the combined stage from 0.8 to 1, so the two
    // ranges must meet at kPositionsPart.
    settings.progress = progress.Callback(0, kPositionsPart);
    if (options.has_start) {
      // Only the elements are kept. Whether this first fit converged is not asked, since the
      // combined fit starts anew from them and is judged by itself.
      start = RefineOrbit(read.list, options.start, settings).elements;
      start_text = "the orbit given, refined on the positions";
    } else {
      search = SearchOrbit(read.list, options.fixed_values, settings);
      start = search.best.elements;
      searched = true;
    }
  }
  const int instruments = static_cast<int>(velocities.instruments.size());
  // The refusal needs both lists and the number of instruments. The progress line is erased first
  // so that the message starts on a clean line.
  if (std::string refusal = CombinedRefusal(read.list, velocities.list, instruments); !refusal.empty()) {
    progress.Erase();
    Report(velocities.file + ": " + refusal);
    return kExitUsage;
  }
  // Only these settings are carried over from the fit of the positions; the others keep the
  // defaults of CombinedSettings.
  CombinedSettings settings;
  settings.fixed = options.settings.fixed;
  settings.max_iterations = options.settings.max_iterations;
  settings.allow_flip = options.settings.allow_flip;
  settings.progress = progress.Callback(kPositionsPart, 1);
  CombinedResult result;
  if (searched) {
    // The velocities' own periods, and the positions' best orbit.
    const CombinedSearchResult combined =
        SearchCombined(read.list, velocities.list, instruments, {start}, settings,
                       options.threads > 0 ? options.threads : UsableCpuCount());
    result = combined.best;
    // Replaces the text about the start with how the search went, as there was no single starting
    // orbit to name.
    start_text = "none: the positions' search (" + std::to_string(search.grid_points) +
                 " points), the velocities' periodogram (" + Rounded(combined.period_low, 3) + " to " +
                 Rounded(combined.period_high, 3) + " years) and " + std::to_string(combined.grid_points) +
                 " points in all, " + std::to_string(combined.refined) + " starts refined";
  } else {
    result = FitCombined(read.list, velocities.list, instruments, start, settings);
  }
  progress.Erase();
  const std::string text = options.csv ? fit_output::CombinedCsv(options, result)
                                       : fit_output::CombinedTable(options, read, velocities, result, start_text);
  if (!WriteOut(text)) return kExitCannotWrite;
  if (!result.converged) {
    Report("the fit did not converge (" + result.note + "); the orbit where it stopped is written");
    return kExitFitNotConverged;
  }
  CovarianceFactor factor;
  // With velocities alone the axis, inclination and node are not fitted, so ElementsFactor is not
  // even asked and no uncertainty is drawn.
  const bool drawable = !result.velocities_only && ElementsFactor(result, factor);
  if (int code = FollowUps(options, result.elements, "fitted to these measurements and velocities",
                           drawable ? &factor : nullptr,
                           "the data do not determine every element: no uncertainty can be drawn for the epochs");
      code != kExitOk)
    return code;
  // Unusable rows in either file give this code, though the fit from the others is complete and
  // written.
  if (read.failed > 0 || velocities.failed > 0) return kExitSomeRowsFailed;
  return kExitOk;
}

}  // namespace fit_run
