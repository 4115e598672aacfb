// The double-precision path of samples and fits: Kepler's equation solved to
// the last bits, and positions that agree with ApparentPosition wherever the
// elements may lie, including the faults of an epoch whose phase overflows;
// the spreads of samples through it, and the memory their threads hold.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "orbit/ephemeris.h"
#include "orbit/sky_position.h"
#include "orbit/thiele_innes.h"
#include "orbit/uncertainty.h"

namespace {

constexpr Real kPi = std::numbers::pi;

// Circular separation of two angles, degrees.
Real AngleApart(Real a, Real b) { return std::fabs(std::remainder(a - b, 360.0)); }

TEST(KeplerSinCos, SolvesTheEquationOverManyTurnsAtEveryEccentricity) {
  for (Real e : {0.0, 0.3, 0.9, 0.975, 0.9999, 0.999999})
    for (Real M = -20; M < 20; M += 0.0137) {
      Real s, c;
      KeplerSinCos(M, e, s, c);
      const Real E = std::atan2(s, c);
      const Real residual = std::remainder(E - e * s - M, 2 * kPi);
      EXPECT_NEAR(residual, 0, 4e-15) << "e " << e << " M " << M;
      EXPECT_NEAR(s * s + c * c, 1, 1e-15) << "e " << e << " M " << M;
    }
}

struct Orbit {
  const char* name;
  OrbitElements el;
};


TEST(PlanePosition, AgreesWithApparentPosition) {
  const Orbit orbits[] = {
      {"Sirius", {50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.4, 149.161}},
      {"circular, edge-on", {10, 2000, 0, 1, 90, 30, 0}},
      {"face-on, direct", {3.3, 2001.2, 0.2, 0.05, 0, 200, 75}},
      {"face-on, retrograde", {3.3, 2001.2, 0.2, 0.05, 180, 200, 75}},
      {"e 0.97", {80, 1990, 0.97, 2, 60, 10, 300}},
      {"e 0.999", {120, 2010.5, 0.999, 0.4, 120, 170, 10}},
      {"node and longitude beyond one turn", {7.5, 1999, 0.4, 1, 33, 725, -400}},
  };
  for (const Orbit& o : orbits) {
    const PlaneOrbit plane = PlaneOrbitOf(o.el);
    // Around a whole period, and close to the periastron where an
    // eccentric orbit moves fastest.
    for (int k = -40; k <= 440; ++k) {
      const Real t = o.el.periastron + o.el.period * k / 400.0 + (k == 3 ? 1e-6 : 0);
      Real rho, theta, E, plane_theta, plane_rho;
      ApparentPosition(t, o.el.period, o.el.periastron, o.el.eccentricity, o.el.axis,
                       o.el.inclination, o.el.node, o.el.longitude, rho, theta, E);
      PlanePosition(plane, t, plane_theta, plane_rho);
      ASSERT_GE(plane_theta, 0) << o.name;
      ASSERT_LT(plane_theta, 360) << o.name;
      // Where ρ is tiny (edge-on through the primary) θ is undetermined.
      const Real scale = rho / o.el.axis;
      if (scale > 1e-6) {
        EXPECT_LT(AngleApart(plane_theta, theta), 1e-9 / scale) << o.name << " at " << t;
      }
      // ApparentPosition's own separation is good to ~1e-10 where it
      // changes formula near the line of the nodes.
      EXPECT_NEAR(plane_rho, rho, 1e-9 * o.el.axis) << o.name << " at " << t;
    }
  }
}

TEST(PlanePosition, ZeroAxisKeepsTheDirection) {
  const OrbitElements el{10, 2000, 0.3, 0, 50, 20, 80};
  Real rho, theta, E, plane_theta, plane_rho;
  ApparentPosition(2003.7, el.period, el.periastron, el.eccentricity, el.axis, el.inclination,
                   el.node, el.longitude, rho, theta, E);
  PlanePosition(PlaneOrbitOf(el), 2003.7, plane_theta, plane_rho);
  EXPECT_EQ(plane_rho, 0);
  EXPECT_NEAR(plane_theta, theta, 1e-9);
}

TEST(PlanePosition, AnOverflowingPhaseRaisesWhatApparentPositionRaises) {
  // 360 / 1e-307 years overflows; so does the phase of a far epoch.
  const OrbitElements cases[] = {{1e-307, 2000, 0.5, 1, 60, 30, 45}, {1e-3, -1e306, 0.5, 1, 60, 30, 45}};
  for (const OrbitElements& el : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    Real rho, theta, E;
    ApparentPosition(2025, el.period, el.periastron, el.eccentricity, el.axis, el.inclination,
                     el.node, el.longitude, rho, theta, E);
    const int model = std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
    std::feclearexcept(FE_ALL_EXCEPT);
    PlanePosition(PlaneOrbitOf(el), 2025, theta, rho);
    const int plane = std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_NE(model, 0) << "P " << el.period << " T " << el.periastron;
    EXPECT_EQ(plane & model, model) << "P " << el.period << " T " << el.periastron;
  }
}

}  // namespace

// The spreads through the double path against those of ApparentPosition
// itself, precession included: the same to far below what is printed.
TEST(SpreadAt, AgreesWithTheSpreadOfApparentPositions) {
  const OrbitElements sirius{50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.4, 149.161};
  SamplingPlan plan;
  plan.errors = {0.5, 0.3, 0.02, 0.1, 2, 3, 4};  // wide: a spread of some degrees
  plan.samples = 500;
  SampleWork work;
  std::string problem;
  ASSERT_TRUE(DrawSamples(sirius, plan, work, problem)) << problem;
  const StarPrecession star(Precession{true, 101.28708333, -16.71611111, 2000});
  for (Real epoch : {1990.0, 2025.0, 2043.7}) {
    std::vector<Real> theta, rho;
    for (const OrbitElements& s : work.samples) {
      EphemerisRow row;
      PositionAt(s, star, epoch, row);
      theta.push_back(row.theta);
      rho.push_back(row.rho);
    }
    const PositionSpread want = SpreadOf(theta.data(), rho.data(), theta.size());
    const PositionSpread got = SpreadAt(star, epoch, work);
    EXPECT_LT(AngleApart(got.theta_mean, want.theta_mean), 1e-9) << epoch;
    EXPECT_NEAR(got.theta_sigma, want.theta_sigma, 1e-9) << epoch;
    EXPECT_LT(AngleApart(got.theta_lo, want.theta_lo), 1e-9) << epoch;
    EXPECT_LT(AngleApart(got.theta_hi, want.theta_hi), 1e-9) << epoch;
    EXPECT_NEAR(got.rho_mean, want.rho_mean, 1e-10) << epoch;
    EXPECT_NEAR(got.rho_sigma, want.rho_sigma, 1e-10) << epoch;
    EXPECT_NEAR(got.rho_lo, want.rho_lo, 1e-10) << epoch;
    EXPECT_NEAR(got.rho_hi, want.rho_hi, 1e-10) << epoch;
  }
}

// However many cores, the threads that hold samples hold at most the
// sampling memory together; one thread always runs.
TEST(SamplingThreads, HoldTheSamplesWithinTheirMemory) {
  struct Case {
    unsigned threads;
    long long samples;
  };
  const Case cases[] = {{1, 2000}, {15, 2000}, {64, 2000}, {4096, 2000},
                        {64, 100000}, {64, 1000000}, {1, 1000000}, {32, 2}};
  for (const Case& c : cases) {
    const unsigned got = SamplingThreads(c.threads, c.samples);
    const size_t held = got * (static_cast<size_t>(c.samples) * kSampleBytes + kDeviateBytes);
    EXPECT_GE(got, 1u) << c.threads << " threads, " << c.samples << " samples";
    EXPECT_LE(got, c.threads) << c.threads << " threads, " << c.samples << " samples";
    if (got > 1) {
      EXPECT_LE(held, kSamplingMemory) << c.threads << " threads, " << c.samples << " samples";
    }
  }
  EXPECT_EQ(SamplingThreads(15, 2000), 15u);  // a default run on this machine keeps its cores
  EXPECT_EQ(SamplingThreads(48, 0), 48u);     // nothing drawn
}
