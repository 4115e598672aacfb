// The epochs worked in lock-step against the same epochs one after another:
// every bit of every position and every fault flag must come out the same,
// on both Kepler solvers, in the edge-on and face-on orbits, across long
// runs of epochs and where the phase overflows.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "orbit/ephemeris.h"
#include "orbit/orbitutil.h"
#include "orbit/sky_position.h"

namespace {

constexpr int kFlags = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID | FE_UNDERFLOW | FE_INEXACT;

struct Orbit {
  const char* name;
  Real P, T, e, a, i, Node, Omega;
};

struct Position {
  Real rho, theta, eccAnomaly;
};

std::string Bits(Real x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

// One group of epochs both ways: equal bits lane by lane and equal flags.
void ExpectSameGroup(const char* name, const OrbitConstants& c, const Real t[kLockstepEpochs]) {
  Position one[kLockstepEpochs];
  std::feclearexcept(kFlags);
  for (int j = 0; j < kLockstepEpochs; ++j) ApparentPosition(c, t[j], one[j].rho, one[j].theta, one[j].eccAnomaly);
  const int oneFlags = std::fetestexcept(kFlags);

  Real rho[kLockstepEpochs], theta[kLockstepEpochs], ecc[kLockstepEpochs];
  std::feclearexcept(kFlags);
  ApparentPositions(c, t, rho, theta, ecc);
  const int lockstepFlags = std::fetestexcept(kFlags);

  ASSERT_EQ(lockstepFlags, oneFlags) << name << " at " << t[0] << "..." << t[kLockstepEpochs - 1];
  for (int j = 0; j < kLockstepEpochs; ++j) {
    const Position got{rho[j], theta[j], ecc[j]};
    ASSERT_EQ(std::memcmp(&got, &one[j], sizeof got), 0)
        << name << " at " << Bits(t[j]) << ": rho " << Bits(got.rho) << " vs " << Bits(one[j].rho)
        << ", theta " << Bits(got.theta) << " vs " << Bits(one[j].theta) << ", E " << Bits(got.eccAnomaly)
        << " vs " << Bits(one[j].eccAnomaly);
  }
}

const Orbit kOrbits[] = {
    {"Sirius", 50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.4, 149.161},
    {"circular", 10, 2000, 0, 1, 60, 30, 45},
    {"face-on", 3.7, 2000.3, 0.3, 0.8, 0, 10, 200},
    {"edge-on", 12, 1999, 0.45, 1.5, 90, 170, 90},
    {"face-on retrograde", 7.1, 2003, 0.6, 2, 180, 300, 15},
    {"last plain Newton", 40, 1980, 0.97, 3, 120, 80, 250},
    {"first bracketed", 40, 1980, 0.9700000000000001, 3, 120, 80, 250},
    {"e 0.999", 50.1284, 1994.5715, 0.999, 7.4957, 136.336, 45.4, 149.161},
    {"e below 1", 100, 1950, 0.9999999999999999, 0.4, 33, 12, 359},
    {"node and omega beyond a turn", 80, 1990, 0.2, 2, 60, 710, -300},
    {"short period", 0.3, 2001.2, 0.2, 0.05, 179.9, -20, 75},
};

// Long runs of epochs stepped by addition, as the commands step them.
TEST(LockstepPositions, GiveTheBitsOfOneEpochAtATime) {
  for (const Orbit& o : kOrbits) {
    const OrbitConstants c = OrbitConstantsOf(o.P, o.T, o.e, o.a, o.i, o.Node, o.Omega);
    const Real step = o.P / 4999;  // prime divisions of the period: every phase
    Real epoch = o.T - 3 * o.P;
    for (int group = 0; group < 5000; ++group) {
      Real t[kLockstepEpochs];
      for (Real& lane : t) {
        lane = epoch;
        epoch = epoch + step;
      }
      ExpectSameGroup(o.name, c, t);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Lanes far apart: random epochs within ±1e4 periods, the periastron
// itself (E = 360 within rounding), and epochs whose phase overflows or is
// not a number, which raise flags in some lanes only.
TEST(LockstepPositions, GiveTheBitsAndFlagsOfScatteredAndFaultyEpochs) {
  std::mt19937_64 draw(29);
  const Real inf = std::numeric_limits<Real>::infinity();
  for (const Orbit& o : kOrbits) {
    const OrbitConstants c = OrbitConstantsOf(o.P, o.T, o.e, o.a, o.i, o.Node, o.Omega);
    std::uniform_real_distribution<Real> span(-1e4 * o.P, 1e4 * o.P);
    for (int group = 0; group < 2000; ++group) {
      Real t[kLockstepEpochs];
      for (Real& lane : t) lane = o.T + span(draw);
      ExpectSameGroup(o.name, c, t);
      if (::testing::Test::HasFatalFailure()) return;
    }
    const Real edges[][kLockstepEpochs] = {{o.T, o.T + o.P, o.T - o.P, o.T + o.P / 2},
                                           {o.T, 1e300, o.T + 1, -1e300},
                                           {inf, o.T, -inf, std::nan("")},
                                           {o.T + 1e-300, o.T - 1e-300, 1e15, -1e15}};
    for (const auto& t : edges) {
      ExpectSameGroup(o.name, c, t);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// The solver alone over the whole turn, its ends and a NaN, at
// eccentricities on both sides of the switch between its two methods.
TEST(LockstepKepler, GivesTheBitsOfOneSolveAtATime) {
  std::mt19937_64 draw(31);
  std::uniform_real_distribution<Real> turn(0, 360);
  for (const Real e : {0.0, 1e-9, 0.3, 0.9, 0.97, 0.9700000000000001, 0.995, 0.999999, 0.9999999999999999}) {
    const Real eDeg = RadToDeg(e);
    std::vector<Real> anomalies = {0, 360, 180, 179.99999999999997, 180.00000000000003, 1e-300, std::nan("")};
    for (int k = 0; k < 4000; ++k) anomalies.push_back(turn(draw));
    while (anomalies.size() % kLockstepEpochs != 0) anomalies.push_back(turn(draw));
    for (size_t g = 0; g < anomalies.size(); g += kLockstepEpochs) {
      Real one[kLockstepEpochs], lanes[kLockstepEpochs];
      std::feclearexcept(kFlags);
      for (int j = 0; j < kLockstepEpochs; ++j) one[j] = SolveKepler(anomalies[g + j], e, eDeg);
      const int oneFlags = std::fetestexcept(kFlags);
      std::feclearexcept(kFlags);
      SolveKeplerLockstep(&anomalies[g], e, eDeg, lanes);
      ASSERT_EQ(std::fetestexcept(kFlags), oneFlags) << "e " << e << " M " << anomalies[g];
      for (int j = 0; j < kLockstepEpochs; ++j)
        ASSERT_EQ(Bits(lanes[j]), Bits(one[j])) << "e " << e << " M " << Bits(anomalies[g + j]);
    }
  }
}

// With the precession referred, the rows match PositionAt's one by one.
TEST(LockstepPositions, RowsWithPrecessionMatchOneRowAtATime) {
  Precession on;
  on.on = true;
  on.ra = 101.287;
  on.dec = -16.716;
  on.equinox = 2000;
  const StarPrecession star(on);
  const Orbit& o = kOrbits[0];
  const OrbitConstants c = OrbitConstantsOf(o.P, o.T, o.e, o.a, o.i, o.Node, o.Omega);
  Real epoch = 1800;
  for (int group = 0; group < 500; ++group) {
    Real t[kLockstepEpochs];
    EphemerisRow one[kLockstepEpochs], lanes[kLockstepEpochs];
    for (int j = 0; j < kLockstepEpochs; ++j) {
      t[j] = epoch;
      PositionAt(c, star, epoch, one[j]);
      epoch = epoch + 0.37;
    }
    PositionsAt(c, star, t, lanes);
    for (int j = 0; j < kLockstepEpochs; ++j)
      ASSERT_EQ(std::memcmp(&lanes[j], &one[j], sizeof one[j]), 0) << "at " << t[j];
  }
}

}  // namespace
