// The summary table `orbitplot sample` prints on standard output.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "app/commands/sample_cmd.h"
#include "app/commands/fit_cmd.h"

// A row of the table after the elements': a quantity of each sample (in
// the samples' order), its unit, and what the best column shows (NaN: the
// best sample's value).
struct SummaryRow {
  std::string label;
  std::vector<Real> values;
  std::string unit;
  Real best = NAN;
};

// The sample of the highest posterior density (log likelihood + log
// prior; the first of equals), 0 for none.
size_t BestSample(const std::vector<PosteriorSample>& samples);

// The measurements, method, priors and errors taken, then per element the
// median, the 68 % and 95 % intervals and the best sample, then the
// sampler's diagnostics. `why_method` follows the method's name (empty
// unless --method auto chose it); `error_scale` is the factor the errors
// were widened by (1: as given). `extra` rows follow the elements' (and
// the total mass's).
std::string SampleSummary(const SampleOptions& options, const ReadMeasurements& read, const PosteriorModel& model,
                          const SamplerResult& result, const std::string& why_method, Real error_scale,
                          bool errors_known, const std::vector<SummaryRow>& extra = {});
