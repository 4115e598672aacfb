// The parts of the run of `orbitplot fit` its files share.
#pragma once

#include <string>

#include "app/commands/fit_cmd.h"
#include "fit/combined.h"

namespace fit_run {

extern const char kTitle[];  // "orbitplot fit"

// `text` on standard error after the command's name.
void Report(const std::string& text);

// `text` on standard output, whole; false (reported, except a closed pipe)
// when it cannot be written.
bool WriteOut(const std::string& text);

// The covariance factor of a combined fit's seven elements, for the
// epochs' uncertainty.
bool ElementsFactor(const CombinedResult& r, CovarianceFactor& factor);

// After the fit's table: the measurements against the fitted orbit
// (--residuals) and its positions at the epochs with their uncertainty
// drawn through `factor` (null: the data leave an element undetermined,
// `why` says so). Returns the exit code of the first that fails, else 0.
int FollowUps(const FitOptions& options, const OrbitElements& elements, const std::string& source,
              const CovarianceFactor* factor, const std::string& why);

// fit --rv: the visual orbit first when there are positions (refined from
// the start, or found by the search), then positions and velocities
// together from it. Returns the exit code as RunFit does.
int RunCombinedFit(const FitOptions& options);

}  // namespace fit_run
