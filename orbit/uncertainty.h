// The uncertainty of the commands' positions: the element samples of
// orbit/sampling, each put through the double-precision path of
// orbit/thiele_innes (a spread is a Monte Carlo estimate, not a printed
// position: it needs no extended arithmetic), θ referred to the equinox of
// the epoch as the rows are, summed up per epoch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orbit/sky_position.h"
#include "orbit/sampling.h"
#include "orbit/thiele_innes.h"

// What one thread needs to work the samples of one orbit: the samples, made
// ready for many epochs, and room for their positions at an epoch.
struct SampleWork {
  std::vector<OrbitElements> samples;
  std::vector<PlaneOrbit> planes;  // of each sample, by PlaneOrbitOf
  std::vector<Real> theta, rho, east, north;  // at one epoch; east, north: sin θ, cos θ
  DeviateCache deviates;  // the draws of the last seed, for the next orbit
};

// The bytes a SampleWork holds for each sample, and for its deviates at
// most: what the threads that work samples hold at a time.
constexpr size_t kSampleBytes = sizeof(OrbitElements) + sizeof(PlaneOrbit) + 4 * sizeof(Real);
constexpr size_t kDeviateBytes = (size_t{1} << 17) * sizeof(Real);

// Threads that each work `samples` samples at a time, at most `threads`
// (>= 1) and so few that their samples stay within kSamplingMemory
// together, whatever the number of cores; at least one. `samples` 0: none
// drawn, `threads` itself.
constexpr size_t kSamplingMemory = size_t{64} << 20;
unsigned SamplingThreads(unsigned threads, long long samples);

// Makes `work.planes` from `work.samples`, for samples set by hand.
void PreparePlanes(SampleWork& work);

// Draws the samples of `plan` around `nominal` into `work`. False with
// `problem` ("the errors leave too few samples with ...") when too few
// draws fall inside the model's limits.
bool DrawSamples(const OrbitElements& nominal, const SamplingPlan& plan, SampleWork& work,
                 std::string& problem);

// The spread of the positions of `work.planes` at `epoch`. Faults of the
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
