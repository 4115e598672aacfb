/*
 * Estimates how far errors in the elements spread a predicted position. DrawSamples fills a
 * SampleWork with element sets and readies an orbit for each; SpreadAt then serves one epoch per
 * call, overwriting the same four arrays, so their reordering by the previous call does no harm.
 * Samples set by hand need PreparePlanes before SpreadAt. Both steps write to the SampleWork, so
 * threads must not share one.
 */
#include "orbit/uncertainty.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/real_text.h"
#include "orbit/plane_batch.h"

bool DrawSamples(const OrbitElements& nominal, const SamplingPlan& plan, SampleWork& work,
                 std::string& problem) {
  // The samples lie around the elements: elements outside the limits leave
  // few inside, or none.
  if (!(nominal.period > 0)) {
    // The negated test also sends a NaN period here.
    problem = "the period " + ShortestRealText(nominal.period) +
              " is not above 0, so its samples cannot be drawn (they need a period above 0)";
    return false;
  }
  if (!(nominal.axis >= 0)) {
    problem = "the semimajor axis " + ShortestRealText(nominal.axis) +
              " is below 0, so its samples cannot be drawn (they need an axis not below 0)";
    return false;
  }
  DrawOutcome outcome = DrawElementSamples(nominal, plan, work.samples, &work.deviates);
  // Runs even after a failed draw, so that the planes match whatever samples were accepted.
  PreparePlanes(work);
  if (outcome.ok) return true;
  problem = "the errors leave too few samples with a period above 0, an eccentricity in [0, 1) "
            "and a semimajor axis not below 0 (" +
            std::to_string(outcome.accepted) + " of " + std::to_string(outcome.drawn) +
            " draws); give smaller errors";
  return false;
}

unsigned SamplingThreads(unsigned threads, long long samples) {
  if (samples <= 0) return threads;
  const size_t per_thread = static_cast<size_t>(std::max(samples, 1LL)) * kSampleBytes + kDeviateBytes;
  const size_t fit = kSamplingMemory / per_thread;
  // A million samples need over 100 MB for planes and positions alone, so `fit` is 0 and the clamp
  // lifts it to 1. The inner max keeps the upper bound from falling below the lower when `threads`
  // is 0.
  return static_cast<unsigned>(std::clamp<size_t>(fit, 1, std::max(threads, 1u)));
}

void PreparePlanes(SampleWork& work) {
  work.planes.resize(work.samples.size());
  for (size_t k = 0; k < work.samples.size(); ++k) work.planes[k] = PlaneOrbitOf(work.samples[k]);
}

PositionSpread SpreadAt(const StarPrecession& precession, Real epoch, SampleWork& work) {
  const size_t n = work.planes.size();
  work.theta.resize(n);
  work.rho.resize(n);
  work.east.resize(n);
  work.north.resize(n);
  // The same turn of θ for every sample: worked out once. SpreadOf takes
  // θ modulo 360, so the sums need no reduction.
  const Real shift = precession.Refer(0, epoch);
  const Real to_radians = std::numbers::pi / 180;
  const Real shift_sin = std::sin(shift * to_radians), shift_cos = std::cos(shift * to_radians);
  PlanePositions(work.planes.data(), n, epoch, work.theta.data(), work.rho.data(), work.east.data(),
                 work.north.data());
  for (size_t k = 0; k < n; ++k) {
    // Both old components are copied first because each new one needs both. This is the sine and
    // cosine of a sum: east 1, north 0 (90°) with a shift of 90° gives 0 and -1, which is 180°.
    const Real east = work.east[k], north = work.north[k];
    work.theta[k] += shift;
    work.east[k] = east * shift_cos + north * shift_sin;
    work.north[k] = north * shift_cos - east * shift_sin;
  }
  return SpreadOfDirections(work.theta.data(), work.east.data(), work.north.data(), work.rho.data(),
                            n);
}

std::string SamplingSummary(const SamplingPlan& plan) {
  return std::to_string(plan.samples) + " samples, seed " + std::to_string(plan.seed);
}

std::string CorrelationNote(const SamplingPlan& plan) {
  if (plan.factor != nullptr) return "the element errors are drawn with their correlations";
  return "the element errors are taken as independent (the catalogue publishes no correlations)";
}
