// orbitplot residuals --posterior FILE: the measurements against the median
// orbit of a posterior's samples, each computed position's σ their spread.
#include "app/commands/residuals_cmd.h"
#include "app/commands/residuals_parts.h"

#include "app/output/exit_codes.h"
#include "app/sources/posterior_samples.h"
#include "fit/posterior_orbits.h"

int RunResidualsOfPosterior(const ResidualsOptions& options) {
  PosteriorRead read;
  std::string problem;
  if (!ReadPosteriorFile(options.posterior_file, residuals_cmd::kTitle, read, problem)) {
    residuals_cmd::Report(problem);
    return kExitUsage;
  }
  ResidualsOptions of_posterior = options;
  of_posterior.elements = MedianOrbit(read.samples);
  of_posterior.source += ", " + std::to_string(read.samples.size()) +
                         " samples: theta_C, rho_C the medians of their positions";
  of_posterior.posterior = std::make_shared<const std::vector<OrbitElements>>(std::move(read.samples));
  const int code = RunResiduals(of_posterior);
  return code == kExitOk && read.failed > 0 ? kExitSomeRowsFailed : code;
}
