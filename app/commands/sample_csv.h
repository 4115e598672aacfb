// The samples file of `orbitplot sample --out`.
#pragma once

#include <string>
#include <vector>

#include "fit/posterior.h"
#include "fit/velocity_posterior.h"

// The header (SampleCsvHeader), then a row per sample: its elements,
// log-likelihood and log-prior, with a parallax (`with_mass`) its parallax
// and mass, with velocities (`velocities` not null) their parameters
// `drawn` for it (in the samples' order), and whether the run converged.
std::string SampleCsv(const SamplerResult& result, bool with_mass, const VelocityLikelihood* velocities,
                      const std::vector<VelocitySample>& drawn);
