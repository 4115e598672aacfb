// The orbit model against an independent computation of the same positions:
// Kepler's equation solved by bisection to the last bit of a long double and
// the orbit projected on the sky through the Thiele-Innes constants, a
// different route from the model's (true anomaly, argument of latitude,
// position angle from the node). Over random orbits with a fixed seed and
// over cases whose positions follow from geometry alone; the bits of a few
// positions are pinned too, as the tables and goldens depend on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "orbit/ephemeris.h"

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

struct Elements {
  Real P, T, e, a, i, Node, Omega;
};

struct Sky {
  long double x, y;  // toward the north and the east, in the unit of a
};

// E - e sin E = M in radians, by bisection: the root to the last bit.
long double EccentricAnomaly(long double M, long double e) {
  long double low = M - e, high = M + e;  // |E - M| <= e
  for (int k = 0; k < 200 && low < high; ++k) {
    const long double mid = (low + high) / 2;
    if (mid <= low || mid >= high) break;
    (mid - e * std::sin(mid) < M ? low : high) = mid;
  }
  return (low + high) / 2;
}

// The companion at epoch t through the Thiele-Innes constants.
Sky Independent(const Elements& el, Real t) {
  const long double rad = kPi / 180;
  long double phase = std::fmod((static_cast<long double>(t) - el.T) / el.P, 1.0L);
  if (phase < 0) phase += 1;
  const long double E = EccentricAnomaly(2 * kPi * phase, el.e);
  const long double X = std::cos(E) - el.e;
  const long double Y = std::sqrt(1 - static_cast<long double>(el.e) * el.e) * std::sin(E);
  const long double w = el.Omega * rad, n = el.Node * rad, ci = std::cos(el.i * rad);
  const long double A = std::cos(w) * std::cos(n) - std::sin(w) * std::sin(n) * ci;
  const long double B = std::cos(w) * std::sin(n) + std::sin(w) * std::cos(n) * ci;
  const long double F = -std::sin(w) * std::cos(n) - std::cos(w) * std::sin(n) * ci;
  const long double G = -std::sin(w) * std::sin(n) + std::cos(w) * std::cos(n) * ci;
  return {el.a * (A * X + F * Y), el.a * (B * X + G * Y)};
}

struct Position {
  Real rho, theta, E;
};

Position Model(const Elements& el, Real t) {
  Position p{};
  ApparentPosition(t, el.P, el.T, el.e, el.a, el.i, el.Node, el.Omega, p.rho, p.theta, p.E);
  return p;
}

// How far the model's position lies from `want`, in the unit of a.
long double Distance(const Position& got, const Sky& want, Real a) {
  const long double th = got.theta * kPi / 180;
  return std::hypot(got.rho * std::cos(th) - want.x, got.rho * std::sin(th) - want.y) / a;
}

std::string Text(const Elements& el, Real t) {
  char text[400];
  std::snprintf(text, sizeof text, "P %.17g T %.17g e %.17g a %.17g i %.17g Node %.17g omega %.17g t %.17g",
                el.P, el.T, el.e, el.a, el.i, el.Node, el.Omega, t);
  return text;
}

// This part of the semimajor axis: the model's positions lie within 4e-11
// of the independent ones over the random orbits below (Kepler's equation
// stops within 1e-5 degrees below e = 0.97, but the last Newton step lands
// much nearer the root), and any mistake of sign, quadrant, convention or
// lost digits lies far above it.
constexpr long double kTolerance = 1e-8L;

TEST(ModelValues, RandomOrbitsLieWhereThieleInnesPutsThem) {
  std::mt19937_64 random(20270102);
  auto uniform = [&](Real low, Real high) { return std::uniform_real_distribution<Real>(low, high)(random); };
  long double worst = 0;
  std::string worst_case;
  for (int k = 0; k < 20000; ++k) {
    const Real u = uniform(0, 1);
    const Real e = u < 0.6 ? uniform(0, 0.97) : u < 0.9 ? uniform(0.97, 1) : 1 - std::pow(10.0, uniform(-9, -2));
    const Elements el{std::pow(10.0, uniform(-1, 3)), uniform(1800, 2100), e, std::pow(10.0, uniform(-3, 2)),
                      uniform(0, 180), uniform(-360, 720), uniform(-360, 720)};
    const Real t = el.T + el.P * uniform(-50, 50);
    const Position got = Model(el, t);
    ASSERT_TRUE(got.rho >= 0 && got.theta >= 0 && got.theta <= 360 && got.E >= 0 && got.E <= 360)
        << Text(el, t) << ": rho " << got.rho << " theta " << got.theta << " E " << got.E;
    const long double off = Distance(got, Independent(el, t), el.a);
    if (off > worst) {
      worst = off;
      worst_case = Text(el, t);
    }
  }
  EXPECT_LE(worst, kTolerance) << "worst: " << worst_case;
}

// Positions that geometry alone gives: P 10, T 2000, a 2 unless a row says
// otherwise. A direct orbit (i < 90) runs through rising position angles.
TEST(ModelValues, PositionsGeometryGives) {
  struct Case {
    std::string name;
    Elements el;
    Real t;
    Real theta, rho, E;
  };
  const std::vector<Case> cases = {
      {"face-on circle at T", {10, 2000, 0, 2, 0, 0, 0}, 2000, 0, 2, 0},
      {"face-on circle, a quarter on", {10, 2000, 0, 2, 0, 0, 0}, 2002.5, 90, 2, 90},
      {"face-on circle, half a period on", {10, 2000, 0, 2, 0, 0, 0}, 2005, 180, 2, 180},
      {"retrograde face-on circle, a quarter on", {10, 2000, 0, 2, 180, 0, 0}, 2002.5, 270, 2, 90},
      {"node at 30 turns the sky", {10, 2000, 0, 2, 0, 30, 0}, 2002.5, 120, 2, 90},
      {"edge-on circle at the node", {10, 2000, 0, 2, 90, 10, 0}, 2000, 10, 2, 0},
      {"edge-on circle, half a period on", {10, 2000, 0, 2, 90, 10, 0}, 2005, 190, 2, 180},
      {"periastron of a face-on ellipse", {10, 2000, 0.5, 2, 0, 0, 40}, 2010, 40, 1, 0},
      {"apastron of a face-on ellipse", {10, 2000, 0.5, 2, 0, 0, 40}, 2005, 220, 3, 180},
      {"periastron, omega 90, i 60", {10, 2000, 0.5, 2, 60, 0, 90}, 2000, 90, 0.5, 0},
      {"a whole turn of 39 years", {39, 1980, 0.3, 1, 0, 0, 0}, 2019, 0, 0.7, 0},
  };
  for (const Case& c : cases) {
    const Position got = Model(c.el, c.t);
    // 360 and 0 are the same direction, and the same anomaly.
    const Real dtheta = std::remainder(got.theta - c.theta, 360.0);
    const Real dE = std::remainder(got.E - c.E, 360.0);
    EXPECT_LE(std::fabs(dtheta), 1e-4) << c.name << ": theta " << got.theta;
    EXPECT_NEAR(got.rho, c.rho, 1e-9) << c.name;
    EXPECT_LE(std::fabs(dE), 1e-4) << c.name << ": E " << got.E;
  }
}

uint64_t Bits(Real x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The bits of positions on either Kepler solver, across the line of nodes
// and next to the y axis: a change to them changes what every table and
// chart writes, which must be done on purpose.
TEST(ModelValues, PinnedBits) {
  struct Case {
    Elements el;
    Real t;
    uint64_t rho, theta, E;
  };
  const std::vector<Case> cases = {
      {{50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.4, 149.161}, 2026.97,
       0x402612a75cb5bfc4, 0x404b8ff5ab3db5a4, 0x406aba0db4fa985f},
      {{10, 2000, 0.5, 1, 60, 30, 90}, 2010,
       0x3fcffffffffffffe, 0x405dffffb1774ac6, 0x0000000000000000},
      {{10, 2000, 0.9999, 1, 60, 30, 45}, 2000 + 337.4 / 36,
       0x3fe42c38ad9b19d8, 0x406dab999abba17c, 0x407193386fc87fed},
      {{80, 1990, 0.985, 2, 60, 710, -300}, 2031.25,
       0x4004ed737ff14249, 0x406a65a14607a4f8, 0x4066dab2cdeac97d},
      {{10, 2000, 0, 2, 90, 0, 0}, 2002.5,
       0x3ca8f5a0be038ed7, 0x4046800000000001, 0x4056800000000000},
  };
  for (const Case& c : cases) {
    const Position got = Model(c.el, c.t);
    EXPECT_EQ(Bits(got.rho), c.rho) << Text(c.el, c.t);
    EXPECT_EQ(Bits(got.theta), c.theta) << Text(c.el, c.t);
    EXPECT_EQ(Bits(got.E), c.E) << Text(c.el, c.t);
  }
}

}  // namespace
