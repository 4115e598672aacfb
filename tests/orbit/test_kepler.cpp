// Kepler's equation, the true anomaly and the radius vector.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orbit/orbitutil.h"

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

void ExpectNear(const std::string& name, Real got, Real expected, Real tolerance) {
  EXPECT_LE(std::fabs(got - expected), tolerance)
      << name << ": expected " << expected << ", got " << got << " (off by " << got - expected
      << ", tolerance " << tolerance << ")";
}

// Kepler's equation E - e sin E - M in radians, from angles in degrees, at
// extended precision: rises strictly with E for 0 <= e < 1.
long double KeplerResidual(long double E_deg, long double M_deg, long double e) {
  const long double E = E_deg * kPi / 180;
  return E - e * std::sin(E) - M_deg * kPi / 180;
}

// True when the root of Kepler's equation lies within `tolerance` degrees of E.
bool RootWithin(Real E, Real M, Real e, Real tolerance) {
  return KeplerResidual(static_cast<long double>(E) - tolerance, M, e) <= 0 &&
         KeplerResidual(static_cast<long double>(E) + tolerance, M, e) >= 0;
}

struct AnomalyCase {
  std::string name;
  Real M, e;
  Real E;        // expected eccentric anomaly, degrees
  Real nu;       // expected true anomaly, degrees
  Real r;        // expected radius vector for a = 1
  int steps;     // expected number of Newton steps, 0 when not pinned
  Real tolerance;
};

TEST(SolveKepler, WorkedCases) {
  const std::vector<AnomalyCase> cases = {
      {"M 60 e 0.5", 60, 0.5, 88.6398, 118.8150, 0.98813, 5, 1e-4},
      {"M 300 e 0.5 mirrors, true anomaly negative", 300, 0.5, 271.3602, -118.8150, 0.98813, 5, 1e-4},
      {"M 10 e 0.9", 10, 0.9, 48.7980, 126.3424, 0.40716, 7, 1e-4},
      {"circle returns M after one step", 72, 0, 72, 72, 1, 1, 0},
      {"circle past half a turn", 250, 0, 250, -110, 1, 1, 1e-12},
      {"periastron", 0, 0.5, 0, 0, 0.5, 1, 0},
      {"apastron", 180, 0.5, 180, 180, 1.5, 0, 1e-9},
      {"a whole turn is 360, not 0", 360, 0.5, 360, 0, 0.5, 0, 1e-9},
      {"whole turn at the plain limit", 360, 0.97, 360, 0, 0.03, 0, 1e-9},
      {"apastron, nearly parabolic", 180, 0.99, 180, 180, 1.99, 0, 1e-9},
      {"whole turn, nearly parabolic", 360, 0.999, 360, 0, 0.001, 0, 1e-9},
      {"periastron, nearly parabolic", 0, 0.999, 0, 0, 0.001, 1, 1e-15},
  };
  for (const auto& c : cases) {
    const Real E = SolveKepler(c.M, c.e);
    const int steps = LastKeplerIterations();
    ExpectNear(c.name + " E", E, c.E, c.tolerance);
    if (c.steps != 0) {
      EXPECT_EQ(steps, c.steps) << c.name;
    }
    // The apastron value may come out at either end of the half turn.
    const Real nu = TrueAnomaly(c.e, E);
    ExpectNear(c.name + " nu", c.E == 180 ? std::fabs(nu) : nu, c.nu, c.tolerance);
    ExpectNear(c.name + " r", RadiusVector(1, c.e, E), c.r, c.tolerance);
  }
}

TEST(SolveKepler, PlainIterationSettlesWithinTenStepsUpTo097) {
  for (Real e : {0.1, 0.5, 0.8, 0.9, 0.95, 0.97}) {
    for (int k = 0; k <= 3600; ++k) {
      const Real M = k * 0.1;
      const Real E = SolveKepler(M, e);
      ASSERT_LE(LastKeplerIterations(), 10) << "M " << M << " e " << e;
      ASSERT_TRUE(RootWithin(E, M, e, 1e-5)) << "M " << M << " e " << e << " E " << E;
    }
  }
}

TEST(SolveKepler, HighEccentricitySettlesQuicklyOnTheRoot) {
  const std::vector<Real> eccentricities = {0.970001, 0.98,   0.99,       0.995,      0.999,
                                            0.9995,   0.9999, 0.99999,    1 - 1e-6,   1 - 1e-7,
                                            1 - 1e-8, 1 - 1e-9};
  std::vector<Real> anomalies;
  for (int k = 0; k <= 720; ++k) anomalies.push_back(k * 0.5);
  // Where the written iteration runs away or crawls, and next to the corners.
  for (Real M : {337.4, 1e-300, 1e-12, 1e-6, 0.001, 0.1, 179.999, 180.001, 359.9, 359.999999}) anomalies.push_back(M);
  for (Real e : eccentricities) {
    for (Real M : anomalies) {
      std::feclearexcept(FE_ALL_EXCEPT);
      const Real E = SolveKepler(M, e);
      const int steps = LastKeplerIterations();
      const std::string where = "M " + std::to_string(M) + " e " + std::to_string(e);
      ASSERT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) << where;
      ASSERT_TRUE(E >= 0 && E <= 360) << where << " gave " << E;
      ASSERT_LE(steps, 3) << where;
      ASSERT_TRUE(RootWithin(E, M, e, 1e-5)) << where << " gave " << E;
    }
  }
}

TEST(SolveKepler, NoJumpWhereTheMethodChanges) {
  const Real justAbove = std::nextafter(0.97, 1.0);
  for (int k = 0; k <= 360; ++k) {
    const Real M = k;
    ExpectNear("M " + std::to_string(k), SolveKepler(M, justAbove), SolveKepler(M, 0.97), 2e-5);
  }
}

TEST(SolveKepler, EndsOnInputsOutsideTheModel) {
  // Nothing here describes an ellipse; the solver must still come back after
  // a bounded number of steps (the caller sees the fault flags).
  struct Case {
    std::string name;
    Real M, e;
  };
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  const std::vector<Case> cases = {
      {"parabola at periastron", 0, 1},     {"parabola", 10, 1},
      {"hyperbola", 10, 1.5},               {"negative eccentricity", 10, -0.5},
      {"not a number, low e", nan, 0.5},    {"not a number, high e", nan, 0.99},
      {"infinite anomaly", std::numeric_limits<Real>::infinity(), 0.5},
      {"eccentricity not a number", 10, nan},
  };
  for (const auto& c : cases) {
    SolveKepler(c.M, c.e);
    EXPECT_LE(LastKeplerIterations(), 100) << c.name;
  }
}

TEST(TrueAnomaly, CircleAndQuarterPoints) {
  struct Case {
    std::string name;
    Real e, E, nu, r, tolerance;
  };
  const std::vector<Case> cases = {
      {"circle, first half", 0, 100, 100, 1, 1e-12},
      {"circle, second half", 0, 300, -60, 1, 1e-12},
      {"circle at 360", 0, 360, 0, 1, 1e-12},
      {"e 0.5 at E 90", 0.5, 90, 120, 1, 1e-10},
      {"e 0.5 at E 270", 0.5, 270, -120, 1, 1e-10},
      {"e 0.5 at E 0", 0.5, 0, 0, 0.5, 0},
      {"e 0.999999999 at E 90", 1 - 1e-9, 90, 179.99743765, 1, 1e-7},
  };
  for (const auto& c : cases) {
    ExpectNear(c.name + " nu", TrueAnomaly(c.e, c.E), c.nu, c.tolerance);
    ExpectNear(c.name + " r", RadiusVector(1, c.e, c.E), c.r, c.tolerance);
  }
  // At apastron the half angle is within rounding of 90 degrees: either end.
  ExpectNear("apastron", std::fabs(TrueAnomaly(0.5, 180)), 180, 1e-9);
  ExpectNear("apastron r", RadiusVector(2, 0.5, 180), 3, 1e-12);
}

}  // namespace
