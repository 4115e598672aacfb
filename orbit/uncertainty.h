// The uncertainty of the commands' positions: the element samples of
// orbit/sampling, each put through the same PositionAt as the rows
// themselves (precession included), summed up per epoch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orbit/sky_position.h"
#include "orbit/sampling.h"

// What one thread needs to work the samples of one orbit: the samples, and
// room for their positions at an epoch.
struct SampleWork {
  std::vector<OrbitElements> samples;
  std::vector<Real> theta, rho;
  DeviateCache deviates;  // the draws of the last seed, for the next orbit
};

// Draws the samples of `plan` around `nominal` into `work`. False with
// `problem` ("the errors leave too few samples with ...") when too few
// draws fall inside the model's limits.
bool DrawSamples(const OrbitElements& nominal, const SamplingPlan& plan, SampleWork& work,
                 std::string& problem);

// The spread of the positions of `work.samples` at `epoch`. Faults of the
// arithmetic are left in the floating-point flags, as PositionAt leaves
// them.
PositionSpread SpreadAt(const StarPrecession& precession, Real epoch, SampleWork& work);

// The most positions one command computes for its spreads (rows times
// samples); more is refused before anything is computed.
constexpr long long kMaxSampledPositions = 1'000'000'000;

// The fewest and most samples a command takes.
constexpr int kMinSamples = 2;
constexpr int kMaxSamples = 1'000'000;

// The header's account of the draws, one line each, without their labels:
// "2000 samples, seed 2024", and whether the errors are taken as
// independent (they are, but for a covariance factor) and why.
std::string SamplingSummary(const SamplingPlan& plan);
std::string CorrelationNote(const SamplingPlan& plan);
