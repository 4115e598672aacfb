#include "app/commands/fit_run.h"

#include <cmath>

#include "app/commands/ephemeris_cmd.h"
#include "app/commands/residuals_cmd.h"
#include "app/output/exit_codes.h"

bool CovarianceFactorOf(const FitResult& result, CovarianceFactor& factor) {
  for (auto& row : factor) row.fill(0);
  const ElementMatrix& c = result.covariance;
  for (int k = 0; k < kFitElementCount; ++k)
    if (!std::isfinite(result.errors[k])) return false;
  // Cholesky, a row and column of 0 for a held element (its variance 0).
  for (int j = 0; j < kFitElementCount; ++j) {
    Real d = c[j][j];
    for (int k = 0; k < j; ++k) d -= factor[j][k] * factor[j][k];
    if (!(d > 1e-13 * std::max<Real>(c[j][j], 0)) || c[j][j] == 0) continue;
    factor[j][j] = std::sqrt(d);
    for (int i = j + 1; i < kFitElementCount; ++i) {
      Real s = c[i][j];
      for (int k = 0; k < j; ++k) s -= factor[i][k] * factor[j][k];
      factor[i][j] = s / factor[j][j];
    }
  }
  return true;
}

namespace fit_run {

// The covariance factor of a combined fit's seven elements, for the
// epochs' uncertainty.
bool ElementsFactor(const CombinedResult& r, CovarianceFactor& factor) {
  FitResult seven;
  for (int a = 0; a < kFitElementCount; ++a) {
    seven.errors[a] = r.errors[a];
    for (int b = 0; b < kFitElementCount; ++b) seven.covariance[a][b] = r.covariance[a][b];
  }
  return CovarianceFactorOf(seven, factor);
}

// After the fit's table: the measurements against the fitted orbit
// (--residuals) and its positions at the epochs with their uncertainty
// drawn through `factor` (null: the data leave an element undetermined,
// `why` says so). Returns the exit code of the first that fails, else 0.
int FollowUps(const FitOptions& options, const OrbitElements& elements, const std::string& source,
              const CovarianceFactor* factor, const std::string& why) {
  if (options.residuals) {
    ResidualsOptions residuals;
    residuals.elements = elements;
    residuals.precession = options.precession;
    residuals.orbit_name = options.name == "fit" ? "" : options.name;
    residuals.source = source;
    residuals.star = options.star;
    residuals.rows = options.rows;
    residuals.observations = options.observations;
    residuals.threads = options.threads;
    if (!WriteOut("\n")) return kExitCannotWrite;
    int code = RunResiduals(residuals);
    if (code != kExitOk && code != kExitSomeRowsFailed) return code;
  }
  if (options.ephemeris) {
    if (factor == nullptr) {
      Report(why);
      return kExitUsage;
    }
    EphemerisOptions ephemeris;
    ephemeris.elements = elements;
    ephemeris.epochs = options.epochs;
    ephemeris.precession = options.precession;
    ephemeris.sampling = options.sampling;
    ephemeris.sampling.factor = factor;
    if (!WriteOut("\n")) return kExitCannotWrite;
    if (int code = RunEphemeris(ephemeris); code != kExitOk) return code;
  }
  return kExitOk;
}

}  // namespace fit_run
