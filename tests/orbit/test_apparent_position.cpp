// The apparent position of the companion at an epoch: worked cases, the
// separation next to the line across the nodes, and the arithmetic faults the
// caller reads from the floating-point flags.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "orbit/ephemeris.h"
#include "base/faults.h"
#include "support.h"

namespace {

// Runs ApparentPosition on chosen and random orbits and holds its separation, position angle and
// eccentric anomaly against worked figures, allowed ranges and a second formula. At hands the
// fields of Elements to the model and gathers the three results in a Position. ReferenceSeparation
// starts from the eccentric anomaly in that Position, so the sweeps test the projection on the
// sky, not the solution of Kepler's equation. The last test holds the path through OrbitConstants
// to the same bits as the path through the elements.
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// The defaults are the base orbit that tests alter field by field. The constants test fills rows
// by position, so the field order matters; angles are in degrees.
struct Elements {
  Real P = 10, T = 2000, e = 0.5, a = 1, i = 60, Node = 30, Omega = 45;
};

// Starts at -1, outside the ranges the tests accept, so a result the model failed to write shows
// up.
struct Position {
  Real rho = -1, theta = -1, eccAnomaly = -1;
};

Position At(Real t, const Elements& el) {
  Position p;
  ApparentPosition(t, el.P, el.T, el.e, el.a, el.i, el.Node, el.Omega, p.rho, p.theta, p.eccAnomaly);
  return p;
}

Elements With(void (*change)(Elements&)) {
  Elements el;
  change(el);
  return el;
}

// Here theta comes before rho, the reverse of Position. One tolerance serves all three values of a
// row.
struct PositionCase {
  std::string name;
  Elements elements;
  Real t;
  Real theta, rho, eccAnomaly;  // NaN where a row does not pin the value
  Real tolerance;
};

void ExpectNear(const std::string& name, Real got, Real expected, Real tolerance) {
  // A NaN expectation has to leave early, since a comparison with NaN is false and would fail the
  // row. A NaN result still fails, for the same reason.
  if (std::isnan(expected)) return;
  EXPECT_LE(std::fabs(got - expected), tolerance)
      << name << ": expected " << expected << ", got " << got << " (off by " << got - expected
      << ", tolerance " << tolerance << ")";
}

constexpr Real kAny = std::numeric_limits<Real>::quiet_NaN();

TEST(ApparentPosition, WorkedCases) {
  const Elements base;
  // Turning i from 60 to 120 only flips the sign of cos i: rho stays, and theta is mirrored about
  // the node, 2 * 30 - 206.7191 + 360 = 213.2809.
  const Elements retrograde = With([](Elements& el) { el.i = 120; });
  const Elements faceOnCircle = With([](Elements& el) {
    el.e = 0;
    el.i = 0;
    el.Node = 0;
    el.Omega = 0;
    el.a = 2;
  });
  // At 2002 the circle has turned 72 degrees, and only the part along the node line is seen: 2 cos
  // 72 = 0.618034, at the node's own angle of 10.
  const Elements edgeOn = With([](Elements& el) {
    el.e = 0;
    el.a = 2;
    el.i = 90;
    el.Node = 10;
    el.Omega = 0;
  });
  const Elements acrossNodes = With([](Elements& el) { el.Omega = 90; });
  const std::vector<PositionCase> cases = {
      {"t 2002", base, 2002, 206.7191, 1.083195, 100.1955, 1e-4},
      {"t 2002 retrograde", retrograde, 2002, 213.2809, 1.083195, 100.1955, 1e-4},
      {"t 2008", base, 2008, 312.9148, 0.554743, 259.8045, 1e-4},
      {"at periastron M is a whole turn", base, 2000, 56.5651, 0.395285, 360, 1e-4},
      {"one period before", base, 1990, 56.5651, 0.395285, 360, 1e-4},
      {"one period after M is 0", base, 2010, 56.5651, 0.395285, 0, 1e-4},
      {"apastron", base, 2005, 236.5651, 1.185854, 180, 1e-4},
      {"theta wraps past 360", base, 1999, 2.4353, 0.591588, kAny, 1e-4},
      {"face-on circle", faceOnCircle, 2002, 72, 2, 72, 1e-9},
      {"edge-on circle", edgeOn, 2002, 10, 0.618034, 72, 1e-6},
      // Next to the line across the nodes the position angle carries the
      // fixed value beside the y axis, and the separation is the true one,
      // a (1 - e) |cos i| = 0.25, not a quotient of two vanishing numbers.
      {"across the nodes at M 0", acrossNodes, 2010, 119.99998128, 0.25, 0, 1e-8},
      {"across the nodes at periastron", acrossNodes, 2000, 119.99998128, 0.25, 360, 1e-8},
  };
  for (const auto& c : cases) {
    const Position p = At(c.t, c.elements);
    ExpectNear(c.name + " theta", p.theta, c.theta, c.tolerance);
    ExpectNear(c.name + " rho", p.rho, c.rho, c.tolerance);
    ExpectNear(c.name + " E", p.eccAnomaly, c.eccAnomaly, c.tolerance);
  }
}

TEST(ApparentPosition, MeanAnomalyKeepsTheRoundingOfTheMeanMotion) {
  // 360 / 39 * 39 is 359.99999999999994 in doubles: a shade short of a whole
  // turn, so the eccentric anomaly is just below 360 rather than 0.
  Elements el;
  el.P = 39;
  const Position p = At(el.T + 39, el);
  EXPECT_GT(p.eccAnomaly, 359.99);
  EXPECT_LE(p.eccAnomaly, 360);
}

TEST(ApparentPosition, EdgeOnOrbitStaysOnTheLineOfNodes) {
  Elements el;
  el.i = 90;
  el.Node = 10;
  for (int k = 0; k < 100; ++k) {
    const Position p = At(2000 + 0.1 * k + 0.05, el);
    // Both ends of the node line count, so the angle is folded to half a turn, and the 360 keeps
    // fmod's argument positive. Just below the node, theta 9.9999999 folds to 179.9999999, which
    // the fmin below turns into a distance of 1e-7.
    const Real offNode = std::fmod(p.theta - el.Node + 360, 180);
    EXPECT_LT(std::fmin(offNode, 180 - offNode), 1e-6) << "t " << 2000 + 0.1 * k << " theta " << p.theta;
  }
}

// Reference separation from first principles at extended precision, from the
// eccentric anomaly the model returned.
long double ReferenceSeparation(const Elements& el, Real eccAnomaly) {
  const long double E = eccAnomaly * kPi / 180;
  const long double r = el.a * (1 - el.e * std::cos(E));
  // Needs e below 1. Near E = 180 the tangent may take either sign, giving nu near 180 or -180;
  // the squares in the result make the two equal.
  const long double nu = 2 * std::atan(std::sqrt((1 + el.e) / (1 - el.e)) * std::tan(E / 2));
  const long double u = nu + el.Omega * kPi / 180;
  const long double cosI = std::cos(el.i * kPi / 180);
  // The part along the nodes keeps its length and the part across them shrinks by cos i. With no
  // quotient, nothing breaks down at u = 90. The base orbit at periastron gives 0.5 * sqrt(0.5 +
  // 0.5 * 0.25) = 0.3953.
  return r * std::sqrt(std::cos(u) * std::cos(u) + std::sin(u) * std::sin(u) * cosI * cosI);
}

TEST(ApparentPosition, SeparationIsTrueNextToTheLineAcrossTheNodes) {
  // Sweep the argument of latitude through 90 and 270 degrees in fine steps
  // across the switch between the quotient and the direct length.
  for (Real i : {0.0, 30.0, 60.0, 89.0, 120.0}) {
    for (Real centre : {90.0, 270.0}) {
      for (int k = -200; k <= 200; ++k) {
        Elements el;
        el.i = i;
        el.Omega = centre + k * 0.001;
        // These epochs are periastron, one period later and apastron, where the true anomaly is 0
        // or half a turn, so sweeping Omega by 0.2 degrees either way sweeps the argument of
        // latitude equally.
        for (Real t : {2000.0, 2010.0, 2005.0}) {
          const Position p = At(t, el);
          const long double expected = ReferenceSeparation(el, p.eccAnomaly);
          ASSERT_LE(std::fabs(p.rho - expected), 1e-9 * expected + 1e-12)
              << "i " << i << " omega " << el.Omega << " t " << t << " rho " << p.rho << " expected "
              << static_cast<double>(expected);
        }
      }
    }
  }
}

TEST(ApparentPosition, RandomOrbitsStayInRangeWithoutFaults) {
  std::mt19937_64 random(20260101);
  std::uniform_real_distribution<Real> unit(0, 1);
  for (int k = 0; k < 200000; ++k) {
    Elements el;
    // Every fourth orbit is nearly parabolic. The factor just under 1 keeps e below 1 even if the
    // draw rounds up to 1.
    el.e = k % 4 == 0 ? 0.97 + 0.03 * unit(random) * (1 - 1e-9) : unit(random) * 0.97;
    el.P = 0.1 + 200 * unit(random);
    el.T = 1800 + 400 * unit(random);
    el.a = 0.01 + 10 * unit(random);
    el.i = 360 * unit(random) - 180;
    el.Node = 720 * unit(random) - 360;
    el.Omega = k % 5 == 0 ? 90 : 720 * unit(random) - 360;
    // When k is a multiple of 35, this and the line above combine: periastron falls at the epoch
    // with Omega 90, squarely across the nodes.
    const Real t = k % 7 == 0 ? el.T : 1800 + 400 * unit(random);
    // The flags are sticky, so a fault left by earlier arithmetic would otherwise be charged to
    // this case.
    ClearArithmeticFaults();
    const Position p = At(t, el);
    const std::string where = "case " + std::to_string(k) + " e " + std::to_string(el.e);
    ASSERT_EQ(ArithmeticFaultCode(), 0) << where;
    ASSERT_TRUE(p.theta >= 0 && p.theta <= 360) << where << " theta " << p.theta;
    ASSERT_TRUE(p.eccAnomaly >= 0 && p.eccAnomaly <= 360) << where << " E " << p.eccAnomaly;
    const long double expected = ReferenceSeparation(el, p.eccAnomaly);
    ASSERT_LE(std::fabs(p.rho - expected), 1e-8 * expected + 1e-12) << where << " rho " << p.rho;
  }
}

TEST(ApparentPosition, ArithmeticFaultsReachTheCaller) {
  struct Case {
    std::string name;
    Elements elements;
    Real t;
    int code;
  };
  const Elements zeroPeriod = With([](Elements& el) { el.P = 0; });
  // The mean motion 360 / 1e-305 = 3.6e307 still fits a double; multiplying it by the 100 years to
  // 2100 overflows.
  const Elements tinyPeriod = With([](Elements& el) { el.P = 1e-305; });
  // Each epoch is finite, but their difference, 3.4e308, is beyond the largest double.
  const Elements farEpoch = With([](Elements& el) { el.T = -1.7e308; });
  const std::vector<Case> cases = {
      {"zero period divides by zero", zeroPeriod, 2002, kErrorDivisionByZero},
      {"zero period at the periastron epoch", zeroPeriod, 2000, kErrorDivisionByZero},
      {"mean anomaly too large", tinyPeriod, 2100, kErrorFloatOverflow},
      {"epoch difference too large", farEpoch, 1.7e308, kErrorFloatOverflow},
      {"ordinary orbit", Elements{}, 2002, 0},
      {"large but finite epochs", Elements{}, 1.7e38, 0},
      {"negative period runs backwards", With([](Elements& el) { el.P = -10; }), 2002, 0},
  };
  for (const auto& c : cases) {
    ClearArithmeticFaults();
    At(c.t, c.elements);
    EXPECT_EQ(ArithmeticFaultCode(), c.code) << c.name;
  }
}

}  // namespace

namespace {

// The constants of an orbit made once give every epoch the bits the
// elements give, on both Kepler solvers and across the node line.
TEST(ApparentPositionConstants, GiveTheBitsOfTheElementsAtEveryEpoch) {
  const Elements orbits[] = {{50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.4, 149.161},
                             {10, 2000, 0, 1, 90, 30, 0},
                             {80, 1990, 0.985, 2, 60, 710, -300},
                             {0.3, 2001.2, 0.2, 0.05, 180, -20, 75}};
  std::mt19937_64 draw(17);
  std::uniform_real_distribution<Real> span(-300, 300);
  for (const Elements& el : orbits) {
    const OrbitConstants c = OrbitConstantsOf(el.P, el.T, el.e, el.a, el.i, el.Node, el.Omega);
    for (int k = 0; k < 2000; ++k) {
      const Real t = el.T + span(draw);
      const Position want = At(t, el);
      Position got;
      ApparentPosition(c, t, got.rho, got.theta, got.eccAnomaly);
      // Comparing bytes is stricter than ==, as it also tells 0 from -0. It relies on Position
      // holding nothing but three Reals, with no padding between them.
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
          << "P " << el.P << " e " << el.e << " at " << t << ": theta " << got.theta << " vs "
          << want.theta << ", rho " << got.rho << " vs " << want.rho;
    }
  }
}

}  // namespace
