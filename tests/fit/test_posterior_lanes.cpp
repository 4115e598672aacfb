// The posterior likelihood of many orbits at once in vector lanes against
// the one-orbit path: the same value to rounding over orbits from circular
// to e = 0.99999 (where Kepler's start falls back to the monotone solver),
// with flips, precession shifts and velocities; the same bits for an orbit
// wherever it stands in a batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fit/combined.h"
#include "fit/posterior.h"
#include "fit/velocity_posterior.h"
#include "fit_data.h"
#include "orbit/plane_batch.h"
#include "posterior_checks.h"

namespace {

// 203 orbits about `centre` (a leftover past the lanes' groups of 4), each
// element moved by up to `spread` of its own scale; e kept in [0, 1).
std::vector<ElementArray> OrbitsAbout(const OrbitElements& centre, Real spread, uint64_t seed) {
  NormalSource source(seed);
  std::vector<ElementArray> list;
  for (int k = 0; k < 203; ++k) {
    ElementArray p = ToArray(centre);
    p[kFitPeriod] *= std::exp(spread * source.Normal());
    p[kFitPeriastron] += spread * p[kFitPeriod] * source.Normal();
    p[kFitEccentricity] = std::clamp<Real>(p[kFitEccentricity] + spread * 0.1 * source.Normal(), 0, 0.99999);
    p[kFitAxis] *= std::exp(spread * source.Normal());
    for (int angle : {kFitInclination, kFitNode, kFitLongitude}) p[angle] += 30 * spread * source.Normal();
    list.push_back(p);
  }
  return list;
}

TEST(PosteriorLanes, ManyOrbitsAtOnceAreEachOrbitsLikelihood) {
  if (!HasFourLanes()) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  struct Case {
    const char* what;
    OrbitElements orbit;
    Real spread;
    bool flip;
    Real shift;        // degrees of precession on every measure
    bool velocities;   // a velocity term in the sums
  } cases[] = {
      {"moderate", {20, 2003, 0.5, 1.0, 60, 30, 45}, 0.05, false, 0, false},
      {"circular, face-on", {20, 2003, 0.0, 1.0, 0, 30, 45}, 0.02, false, 0, false},
      {"edge-on, eccentric", {7.3, 1999.2, 0.9, 0.3, 90, 170, 300}, 0.05, false, 0, false},
      {"near parabolic, flips", {150, 2060, 0.99, 2.0, 130, 10, 200}, 0.02, true, 0, false},
      {"past the start table's reach", {50, 1980, 0.99999, 1.5, 40, 100, 10}, 0.01, false, 0.7, false},
      {"periastron at a measure", {20, 2005, 0.9995, 1.0, 60, 30, 45}, 0.002, false, 0, false},
      {"far from the data, flips, shifted", {33, 2010, 0.3, 0.8, 120, 60, 250}, 0.5, true, -1.3, false},
      {"with velocities", {20, 2003, 0.5, 1.0, 60, 30, 45}, 0.05, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Measurement> list = MakeMeasurements(ThirtyYearsPlan(37));
    for (Measurement& m : list) m.theta_shift = c.shift;
    PosteriorModel model(list, TestPrior(list, 1, 1000), c.flip, 1.7);
    std::vector<VelocityMeasurement> rv;
    for (int k = 0; k < 8; ++k) rv.push_back({1995.0 + 3 * k, 5.0 + std::sin(k), 0.5, false, 0});
    const VelocityLikelihood velocities(rv, 1);
    if (c.velocities) model.SetVelocities(&velocities);

    const std::vector<ElementArray> orbits = OrbitsAbout(c.orbit, c.spread, 77);
    std::vector<Real> one(orbits.size()), lanes(orbits.size());
    model.LogLikelihoodsInLanes(1, orbits.data(), orbits.size(), one.data());
    model.LogLikelihoodsInLanes(4, orbits.data(), orbits.size(), lanes.data());
    for (size_t k = 0; k < orbits.size(); ++k) {
      ASSERT_TRUE(std::isfinite(one[k])) << k;
      // libmvec's sine and cosine of the start, a few units of the last
      // place, carried through Newton's steps and summed over 37 terms.
      EXPECT_NEAR(lanes[k], one[k], 1e-12 * (1 + std::fabs(one[k]))) << "orbit " << k;
    }
    if (c.velocities) {
      // The velocities' term is in every sum.
      model.SetVelocities(nullptr);
      std::vector<Real> bare(orbits.size());
      model.LogLikelihoodsInLanes(4, orbits.data(), orbits.size(), bare.data());
      for (size_t k = 0; k < orbits.size(); k += 50)
        EXPECT_NEAR(lanes[k] - bare[k], velocities.LogLikelihood(orbits[k]), 1e-9 * (1 + std::fabs(lanes[k])));
    }
  }
}

TEST(PosteriorLanes, AnOrbitsValueDoesNotDependOnItsPlaceInTheBatch) {
  if (!HasFourLanes()) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  const std::vector<Measurement> list = MakeMeasurements(WellCoveredPlan(5));
  const PosteriorModel model(list, TestPrior(list, 1, 1000), true, 1);
  const std::vector<ElementArray> orbits = OrbitsAbout({12, 2004, 0.45, 0.8, 55, 70, 130}, 0.1, 78);
  std::vector<Real> all(orbits.size());
  model.LogLikelihoods(orbits.data(), orbits.size(), all.data());
  // Reversed, and in batches of 1, 3 and 65 (past one block of lanes).
  std::vector<ElementArray> reversed(orbits.rbegin(), orbits.rend());
  std::vector<Real> back(orbits.size());
  model.LogLikelihoods(reversed.data(), reversed.size(), back.data());
  for (size_t k = 0; k < orbits.size(); ++k) EXPECT_EQ(back[orbits.size() - 1 - k], all[k]) << k;
  for (size_t size : {size_t{1}, size_t{3}, size_t{65}}) {
    for (size_t first = 0; first + size <= orbits.size(); first += size) {
      std::vector<Real> part(size);
      model.LogLikelihoods(orbits.data() + first, size, part.data());
      for (size_t k = 0; k < size; ++k) EXPECT_EQ(part[k], all[first + k]) << "batch " << size << " at " << first + k;
    }
  }
}

}  // namespace
