// The combined fit of positions and radial velocities: recovery of known
// orbits (single- and double-lined, e from 0 to 0.9, i from 10° to 170°),
// the node the velocities choose, velocities alone, instruments' zero points,
// and the derivatives against differences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fit/combined.h"
#include "fit_data.h"
#include "orbit/masses.h"
#include "support.h"

namespace {

// The start a visual fit gives: the elements a little off, and the node
// folded into [0, 180) as positions alone leave it.
OrbitElements VisualStart(OrbitElements el) {
  el.period *= 1.01;
  el.periastron += 0.02 * el.period;
  el.eccentricity = std::min(0.95, el.eccentricity + 0.03);
  el.axis *= 0.97;
  el.inclination += el.inclination < 90 ? 3 : -3;
  el.longitude += 5;
  if (el.node >= 180) {
    el.node -= 180;
    el.longitude += 180;
  }
  return el;
}

Real AngleDifference(Real a, Real b) {
  Real d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// Each fitted parameter within `sigmas` of its formal error of the truth
// (angles compared across their wrap); the ones the data leave open skipped.
void ExpectWithinErrors(const CombinedResult& r, const std::vector<Real>& truth, Real sigmas, const std::string& what) {
  for (size_t k = 0; k < truth.size(); ++k) {
    if (!r.free[k] || !std::isfinite(r.errors[k])) continue;
    // A circle has no periastron: T and ω are one angle, checked apart.
    if (truth[kFitEccentricity] == 0 && (k == kFitPeriastron || k == kFitLongitude)) continue;
    const bool angle = k == kFitInclination || k == kFitNode || k == kFitLongitude;
    Real d = angle ? AngleDifference(r.values[k], truth[k]) : r.values[k] - truth[k];
    if (k == kFitPeriastron) d = std::remainder(d, truth[kFitPeriod]);
    EXPECT_LE(std::fabs(d), sigmas * r.errors[k] + 1e-9)
        << what << ": " << CombinedParameterName(static_cast<int>(k)) << " " << r.values[k] << " +- " << r.errors[k]
        << ", true " << truth[k];
  }
}

std::vector<Real> Truth(const OrbitElements& el, const VelocityElements& v, const std::vector<Real>& offsets = {}) {
  ElementArray a = ToArray(el);
  std::vector<Real> t(a.begin(), a.end());
  t.push_back(v.k1);
  t.push_back(v.k2);
  t.push_back(v.gamma);
  t.insert(t.end(), offsets.begin(), offsets.end());
  return t;
}

struct RecoveryCase {
  const char* name;
  OrbitElements orbit;
  VelocityElements velocity;
  bool double_lined;
};

const RecoveryCase kCases[] = {
    {"SB2 circular, i 60", {12, 2003.0, 0.0, 0.8, 60, 40, 0}, {8, 12, -5}, true},
    {"SB2 e 0.3, i 10", {10, 2001.3, 0.3, 0.5, 10, 250, 70}, {3, 4, 12}, true},
    {"SB1 e 0.5, i 120", {6, 2002.0, 0.5, 0.3, 120, 200, 300}, {9, 0, 1}, false},
    {"SB2 e 0.6, i 170, node below 180", {15, 2004.2, 0.6, 1.1, 170, 100, 200}, {4, 6, 30}, true},
    {"SB1 e 0.9, i 80", {8, 2003.5, 0.9, 0.4, 80, 310, 45}, {10, 0, -20}, false},
    {"SB2 e 0.75, i 95", {5, 2001.0, 0.75, 0.2, 95, 190, 130}, {15, 25, 3}, true},
};

TEST(CombinedRecovery, KnownOrbitsComeBackWithTheRightNode) {
  int seed = 100;
  for (const RecoveryCase& c : kCases) {
    SyntheticPlan positions;
    positions.orbit = c.orbit;
    positions.from = 2000;
    positions.to = 2000 + 1.6 * c.orbit.period;
    positions.count = 30;
    positions.polar = true;
    positions.sigma_rho = 0.004 * c.orbit.axis;
    positions.sigma_theta = 0.4;
    positions.seed = ++seed;
    VelocityPlan velocities;
    velocities.orbit = c.orbit;
    velocities.velocity = c.velocity;
    velocities.from = 2000;
    velocities.to = 2000 + 2.2 * c.orbit.period;
    velocities.count = 60;
    velocities.sigma = 0.3;
    velocities.secondary_every = c.double_lined ? 2 : 0;
    velocities.seed = ++seed;
    const auto measured = MakeMeasurements(positions);
    const auto rv = MakeVelocities(velocities);
    ASSERT_EQ(CombinedRefusal(measured, rv, 1), "") << c.name;
    const CombinedResult r = FitCombined(measured, rv, 1, VisualStart(c.orbit), CombinedSettings{});
    ASSERT_TRUE(r.converged) << c.name << ": " << r.note;
    EXPECT_LT(std::fabs(AngleDifference(r.elements.node, c.orbit.node)), 10) << c.name << ": the node chosen";
    EXPECT_GT(r.other_node_chi2, r.chi2_velocities + 25) << c.name << ": the other node is clearly worse";
    ExpectWithinErrors(r, Truth(c.orbit, c.velocity), 4, c.name);
    EXPECT_EQ(r.free[kFitK2], c.double_lined) << c.name;
    EXPECT_EQ(r.dof, 2 * 30 + static_cast<int>(rv.size()) - (c.double_lined ? 10 : 9)) << c.name;
    EXPECT_NEAR(r.rms_rv1, 0.3, 0.1) << c.name;
    if (c.orbit.eccentricity == 0) {
      // The argument of latitude at one epoch, which a circle does fix.
      const auto u = [](const OrbitElements& el) { return el.longitude + 360 * (2005 - el.periastron) / el.period; };
      EXPECT_LT(std::fabs(AngleDifference(u(r.elements), u(c.orbit))), 3) << c.name;
    }
  }
}

TEST(CombinedRecovery, VelocitiesAloneGiveTheSpectroscopicElements) {
  int seed = 300;
  for (const RecoveryCase& c : kCases) {
    if (c.orbit.eccentricity == 0) continue;  // T and ω undefined
    VelocityPlan plan;
    plan.orbit = c.orbit;
    plan.velocity = c.velocity;
    plan.to = 2000 + 3 * c.orbit.period;
    plan.count = 80;
    plan.sigma = 0.3;
    plan.secondary_every = c.double_lined ? 1 : 0;
    plan.seed = ++seed;
    const auto rv = MakeVelocities(plan);
    OrbitElements start = c.orbit;
    start.period *= 1.003;
    start.periastron += 0.01 * start.period;
    start.eccentricity *= 0.9;
    start.longitude += 8;
    start.axis = 1;  // nothing to do with velocities: kept
    const CombinedResult r = FitCombined({}, rv, 1, start, CombinedSettings{});
    ASSERT_TRUE(r.converged) << c.name << ": " << r.note;
    EXPECT_TRUE(r.velocities_only);
    EXPECT_FALSE(r.free[kFitAxis] || r.free[kFitInclination] || r.free[kFitNode]) << c.name;
    EXPECT_EQ(r.elements.axis, 1) << c.name;
    ExpectWithinErrors(r, Truth(c.orbit, c.velocity), 4, c.name);
  }
}

// 30 positions of `orbit` from 2000 to 2012, 1° in θ and 6 mas in ρ.
std::vector<Measurement> PolarPositions(const OrbitElements& orbit) {
  SyntheticPlan positions;
  positions.orbit = orbit;
  positions.to = 2012;
  positions.polar = true;
  positions.sigma_rho = 0.006;
  return MakeMeasurements(positions);
}

TEST(CombinedRecovery, EachInstrumentHasItsZeroPoint) {
  const OrbitElements orbit{7, 2002.0, 0.4, 0.6, 50, 300, 20};
  VelocityPlan plan;
  plan.orbit = orbit;
  plan.velocity = {6, 9, -2};
  plan.to = 2020;
  plan.count = 90;
  plan.instruments = 3;
  plan.offset_step = 2.5;
  const auto rv = MakeVelocities(plan);
  const auto measured = PolarPositions(orbit);
  const CombinedResult r = FitCombined(measured, rv, 3, VisualStart(orbit), CombinedSettings{});
  ASSERT_TRUE(r.converged) << r.note;
  ASSERT_EQ(r.offsets.size(), 2u);
  ExpectWithinErrors(r, Truth(orbit, plan.velocity, {2.5, 5.0}), 4, "three instruments");
  EXPECT_EQ(CombinedParameterName(kFitFirstOffset + 1), "offset2");
  // An instrument named but without a velocity is refused.
  EXPECT_EQ(CombinedRefusal(measured, rv, 4), "instrument 4 has no velocities");
}

TEST(CombinedRecovery, QuadrantErrorsAreFlippedWithAllowFlip) {
  const OrbitElements orbit{7, 2002.0, 0.4, 0.6, 50, 300, 20};
  VelocityPlan plan;
  plan.orbit = orbit;
  plan.velocity = {6, 9, -2};
  plan.count = 40;
  const auto rv = MakeVelocities(plan);
  auto measured = PolarPositions(orbit);
  // Three positions written in the wrong quadrant.
  const std::vector<int> wrong = {4, 11, 23};
  for (int k : wrong) measured[k].theta = std::fmod(measured[k].theta + 180, 360.0);
  CombinedSettings settings;
  const CombinedResult plain = FitCombined(measured, rv, 1, VisualStart(orbit), settings);
  settings.allow_flip = true;
  const CombinedResult flipping = FitCombined(measured, rv, 1, VisualStart(orbit), settings);
  ASSERT_TRUE(flipping.converged) << flipping.note;
  EXPECT_EQ(flipping.flipped, wrong);
  EXPECT_TRUE(plain.flipped.empty());
  // Counted as measured, the three pull the orbit off; flipped, the orbit
  // and the velocities' node come back, and the θ residuals are the noise.
  EXPECT_GT(plain.chi2_positions, 10 * flipping.chi2_positions);
  ExpectWithinErrors(flipping, Truth(orbit, plan.velocity), 4, "three quadrant errors flipped");
  EXPECT_LT(flipping.rms_theta, 2);
  EXPECT_GT(flipping.other_node_chi2, flipping.chi2_velocities + 25);
}

TEST(CombinedRefusal, TooFewData) {
  const OrbitElements orbit{7, 2002.0, 0.4, 0.6, 50, 300, 20};
  VelocityPlan plan;
  plan.orbit = orbit;
  plan.velocity = {6, 0, -2};
  plan.count = 6;
  plan.secondary_every = 0;
  EXPECT_EQ(CombinedRefusal({}, MakeVelocities(plan), 1),
            "a combined orbit of 6 parameters needs more than 6 data (a position counts twice); there are 6");
  EXPECT_EQ(CombinedRefusal({}, {}, 1), "there are no velocities to fit");
}

// Fourteen noisy positions whose own search misses the period, and 171
// velocities that know it: the combined search finds the orbit.
TEST(CombinedSearch, TheVelocitiesFindThePeriodThePositionsMiss) {
  const OrbitElements& orbit = kHipLikeOrbit;
  const auto measured = HipLikePositions();
  const auto rv = HipLikeVelocities();
  // The positions alone: a period far from the true one.
  FitSettings visual;
  visual.threads = 2;
  const SearchResult alone = SearchOrbit(measured, {}, visual);
  ASSERT_GT(std::fabs(alone.best.elements.period - orbit.period), 0.5);
  const CombinedSearchResult found = SearchCombined(measured, rv, 1, {alone.best.elements}, CombinedSettings{}, 2);
  ASSERT_TRUE(found.best.converged) << found.best.note;
  EXPECT_LT(found.period_low, orbit.period);
  EXPECT_GT(found.period_high, 2 * (2019.9 - 1964.7) - 1) << "twice the span of both kinds of data";
  ExpectWithinErrors(found.best, Truth(orbit, kHipLikeVelocity), 4, "the search's orbit");
  EXPECT_LT(std::fabs(AngleDifference(found.best.elements.node, orbit.node)), 10);
}

// HIP 111170, double-lined, 14 positions and 167 velocities: the source's
// maximum-likelihood solution.
TEST(CombinedRealRecord, Hip111170) {
  const std::string folder = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/combined/hip111170/";
  // The rows of a CSV file after its header, each a vector of numbers
  // (NaN for an empty field).
  auto rows = [](const std::string& path) {
    std::vector<std::vector<Real>> out;
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
    for (size_t k = 1; k < lines.size(); ++k) {
      if (lines[k].empty()) continue;
      std::vector<Real> row;
      for (const std::string& field : CsvFields(lines[k]))
        row.push_back(field.empty() ? std::numeric_limits<Real>::quiet_NaN() : std::stod(field));
      out.push_back(row);
    }
    return out;
  };
  std::vector<Measurement> positions;
  for (const auto& row : rows(folder + "astrometry.csv")) {  // epoch,theta,rho,theta_err,rho_err
    Measurement m;
    m.epoch = row[0];
    m.theta = row[1];
    m.rho = row[2];
    m.theta_err = row[3];
    m.rho_err = row[4];
    positions.push_back(m);
  }
  std::vector<VelocityMeasurement> rv;
  for (const auto& row : rows(folder + "rv.csv")) {  // epoch,rv1,rv1_err,rv2,rv2_err
    if (!std::isnan(row[1])) rv.push_back({row[0], row[1], row[2], false, 0});
    if (row.size() > 3 && !std::isnan(row[3])) rv.push_back({row[0], row[3], row[4], true, 0});
  }
  ASSERT_EQ(positions.size(), 14u);
  ASSERT_EQ(rv.size(), 167u);
  // Where the visual orbit alone would start: the node folded below 180.
  const OrbitElements start{1.73, 1965.5, 0.35, 0.067, 66, 82, 352};
  const CombinedResult r = FitCombined(positions, rv, 1, start, CombinedSettings{});
  ASSERT_TRUE(r.converged) << r.note;
  // The source's 95 % intervals; its ω is the primary's, its Ω turned with
  // it: both 180° from this program's.
  const MassesWithErrors masses = MassesOfParameters(r.values, r.covariance, MassSource::kVelocities);
  struct Interval {
    const char* name;
    Real got, low, high;
  };
  const Interval intervals[] = {
      {"P", r.elements.period, 1.73, 1.732},
      {"T", r.elements.periastron, 1965.45, 1965.487},
      {"e", r.elements.eccentricity, 0.347, 0.386},
      {"a", r.elements.axis, 0.066, 0.069},
      {"i", r.elements.inclination, 62.375, 70.827},
      {"node", r.elements.node + 180, 260.091, 264.027},
      {"omega", r.elements.longitude - 180, 168.358, 175.462},
      {"gamma", r.velocity.gamma, -9.744, -9.38},
      {"parallax (mas)", 1000 * masses.value.parallax, 33.564, 38.563},
      {"M1", masses.value.primary, 1.147, 1.741},
      {"M2", masses.value.secondary, 0.654, 0.88},
  };
  for (const Interval& c : intervals) {
    EXPECT_GE(c.got, c.low) << c.name;
    EXPECT_LE(c.got, c.high) << c.name;
  }
  // Its maximum-likelihood K1 and K2, and the spread of the velocities
  // about the curve as the errors say (1.11 and 2.9 km/s).
  EXPECT_NEAR(r.velocity.k1, 11.095, 0.05);
  EXPECT_NEAR(r.velocity.k2, 20.755, 0.1);
  EXPECT_NEAR(r.rms_rv1, 1.2, 0.05);
  EXPECT_NEAR(r.rms_rv2, 2.92, 0.1);
  EXPECT_GT(r.other_node_chi2, 50 * r.chi2_velocities) << "the node is the velocities' clear choice";
  // Each error as large as the 95 % interval's half-width allows or less.
  EXPECT_LT(masses.error.primary, 0.3);
  EXPECT_LT(1000 * masses.error.parallax, 2.5);
}

// The masses' errors from the covariance are honest: over 240 synthetic
// pairs the true masses and parallax lie within 1σ about 68 % of the time.
TEST(CombinedMasses, ErrorsCoverTheTruth) {
  const OrbitElements orbit{9, 2003.0, 0.45, 0.25, 65, 120, 75};
  const Real parallax = 0.04;  // arcseconds: a = 6.25 au, M = 2.98
  const BinaryMasses truth_p = MassesFromParallax(orbit, {}, parallax, false);
  const Real k = 2 * M_PI * truth_p.axis_au * std::sin(65 * M_PI / 180) /
                 (9 * std::sqrt(1 - 0.45 * 0.45)) * kKmPerSecondPerAuPerYear;
  const VelocityElements velocity{0.4 * k, 0.6 * k, 7};  // M1 = 0.6 M, M2 = 0.4 M
  const BinaryMasses truth = MassesFromVelocities(orbit, velocity);
  ASSERT_NEAR(truth.parallax, parallax, 1e-12);
  ASSERT_NEAR(truth.primary, 0.6 * truth_p.total, 1e-9);
  const int kTrials = 240;
  int within[3] = {0, 0, 0}, fitted = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SyntheticPlan positions;
    positions.orbit = orbit;
    positions.to = 2016;
    positions.count = 20;
    positions.polar = true;
    positions.sigma_rho = 0.004;
    positions.sigma_theta = 1;
    positions.seed = 1000 + trial;
    VelocityPlan plan;
    plan.orbit = orbit;
    plan.velocity = velocity;
    plan.to = 2018;
    plan.count = 30;
    plan.sigma = 0.8;
    plan.secondary_every = 2;
    plan.seed = 5000 + trial;
    const CombinedResult r = FitCombined(MakeMeasurements(positions), MakeVelocities(plan), 1, VisualStart(orbit),
                                         CombinedSettings{});
    if (!r.converged) continue;
    ++fitted;
    const MassesWithErrors m = MassesOfParameters(r.values, r.covariance, MassSource::kVelocities);
    within[0] += std::fabs(m.value.primary - truth.primary) < m.error.primary;
    within[1] += std::fabs(m.value.secondary - truth.secondary) < m.error.secondary;
    within[2] += std::fabs(m.value.parallax - truth.parallax) < m.error.parallax;
  }
  ASSERT_GE(fitted, kTrials - 2);
  const char* names[3] = {"M1", "M2", "orbital parallax"};
  for (int q = 0; q < 3; ++q) {
    const Real share = static_cast<Real>(within[q]) / fitted;
    EXPECT_GE(share, 0.60) << names[q];
    EXPECT_LE(share, 0.76) << names[q];
  }
}

// The total mass from a parallax and its error: the parallax's error alone
// gives 3 σ(ϖ)/ϖ of the mass, the elements' errors add to it.
TEST(CombinedMasses, TotalFromAParallaxAndItsError) {
  const OrbitElements orbit{10, 2000, 0.5, 0.5, 60, 30, 40};
  std::vector<Real> values(kFitFirstOffset, 0);
  const ElementArray a = ToArray(orbit);
  std::copy(a.begin(), a.end(), values.begin());
  std::vector<std::vector<Real>> covariance(kFitFirstOffset, std::vector<Real>(kFitFirstOffset, 0));
  MassesWithErrors m = MassesOfParameters(values, covariance, MassSource::kParallax, 0.05, 0.001);
  EXPECT_NEAR(m.value.total, 1000.0 / 100, 1e-12);  // (0.5 / 0.05)³ / 10²
  EXPECT_NEAR(m.error.total, 10 * 3 * 0.001 / 0.05, 1e-6);
  EXPECT_TRUE(std::isnan(m.value.primary));
  covariance[kFitAxis][kFitAxis] = 0.01 * 0.01;  // 2 % in a: 6 % in M
  m = MassesOfParameters(values, covariance, MassSource::kParallax, 0.05, 0.001);
  EXPECT_NEAR(m.error.total, 10 * std::hypot(0.06, 0.06), 1e-5);
  covariance[kFitPeriod][kFitPeriod] = std::numeric_limits<Real>::quiet_NaN();
  m = MassesOfParameters(values, covariance, MassSource::kParallax, 0.05, 0.001);
  EXPECT_TRUE(std::isnan(m.error.total)) << "an element not determined leaves the mass's error unknown";
}

}  // namespace
