/*
 * Turns the drawn samples into the text of the samples file, one row per sample under a header.
 * SampleCsvHeader and SampleCsv must keep the same column order, including the optional parallax,
 * mass and velocity columns before the last one.
 */
#include "app/commands/sample_csv.h"

#include "app/commands/sample_cmd.h"
#include "app/commands/sample_velocities.h"
#include "base/real_text.h"

std::string SampleCsvHeader(bool with_mass, const std::string& velocity_columns) {
  return std::string("period,periastron,eccentricity,axis,inclination,node,longitude,log_likelihood,log_prior") +
         (with_mass ? ",parallax,mass" : "") + velocity_columns + ",converged";
}

std::string SampleCsv(const SamplerResult& result, bool with_mass, const VelocityLikelihood* velocities,
                      const std::vector<VelocitySample>& drawn) {
  std::string csv = SampleCsvHeader(with_mass, velocities != nullptr ? VelocityCsvHeader(*velocities) : "") + "\n";
  // Convergence belongs to the whole run, so every row carries the same flag.
  const std::string flag = result.converged ? "1" : "0";
  for (size_t n = 0; n < result.samples.size(); ++n) {
    const PosteriorSample& s = result.samples[n];
    for (int k = 0; k < kFitElementCount; ++k) csv += ShortestRealText(s.elements[k]) + ",";
    csv += ShortestRealText(s.log_likelihood) + "," + ShortestRealText(s.log_prior);
    if (with_mass) csv += "," + ShortestRealText(s.parallax) + "," + ShortestRealText(s.mass);
    // `drawn` needs an entry for each sample whenever velocities are given, as it is read by the
    // sample's index.
    if (velocities != nullptr) csv += VelocityCsvFields(*velocities, s, drawn[n]);
    csv += "," + flag + "\n";
  }
  return csv;
}
