#include "orbit/uncertainty.h"

#include "base/real_text.h"

bool DrawSamples(const OrbitElements& nominal, const SamplingPlan& plan, SampleWork& work,
                 std::string& problem) {
  // The samples lie around the elements: elements outside the limits leave
  // few inside, or none.
  if (!(nominal.period > 0)) {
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
  if (outcome.ok) return true;
  problem = "the errors leave too few samples with a period above 0, an eccentricity in [0, 1) "
            "and a semimajor axis not below 0 (" +
            std::to_string(outcome.accepted) + " of " + std::to_string(outcome.drawn) +
            " draws); give smaller errors";
  return false;
}

PositionSpread SpreadAt(const StarPrecession& precession, Real epoch, SampleWork& work) {
  const size_t n = work.samples.size();
  work.theta.resize(n);
  work.rho.resize(n);
  for (size_t k = 0; k < n; ++k) {
    EphemerisRow row;
    PositionAt(work.samples[k], precession, epoch, row);
    work.theta[k] = row.theta;
    work.rho[k] = row.rho;
  }
  return SpreadOf(work.theta.data(), work.rho.data(), n);
}

std::string SamplingSummary(const SamplingPlan& plan) {
  return std::to_string(plan.samples) + " samples, seed " + std::to_string(plan.seed);
}

std::string CorrelationNote(const SamplingPlan& plan) {
  if (plan.factor != nullptr) return "the element errors are drawn with their correlations";
  return "the element errors are taken as independent (the catalogue publishes no correlations)";
}
