// The angle and arithmetic helpers and the apparent eccentricity: tables of
// worked values, each row with its own tolerance.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "orbit/orbitutil.h"

namespace {

// One row of the tables below. A helper of one argument leaves y at 0 and reads x alone, and in
// the Trigonometry table x already holds the computed result.
struct PairCase {
  std::string name;
  Real x;
  Real y;
  Real expected;
  Real tolerance;
};

// The bound is inclusive, so a tolerance of 0 demands the expected value exactly. A NaN result
// makes the comparison false and so fails as well, which a test written as "off by more than"
// would let through.
void ExpectNear(const std::string& name, Real got, Real expected, Real tolerance) {
  EXPECT_LE(std::fabs(got - expected), tolerance)
      << name << ": expected " << expected << ", got " << got << " (off by " << got - expected
      << ", tolerance " << tolerance << ")";
}

// The angle is in degrees, counterclockwise from the positive x axis, and the origin counts as 0.
// Near the y axis the expected figures follow from 1.570796 radians, which is 89.99998128 degrees:
// 1.872e-5 short of 90, mirrored to 90.00001872 on the other side.
TEST(QuadrantAngle, WorkedCases) {
  const std::vector<PairCase> cases = {
      {"origin", 0, 0, 0, 0},
      {"positive x axis", 5, 0, 0, 0},
      {"negative x axis", -5, 0, 180, 0},
      {"positive y axis", 0, 5, 90, 0},
      {"negative y axis", 0, -5, 270, 0},
      {"first quadrant diagonal", 1, 1, 45, 1e-10},
      {"second quadrant diagonal", -1, 1, 135, 1e-10},
      {"third quadrant diagonal", -1, -1, 225, 1e-10},
      {"fourth quadrant diagonal", 1, -1, 315, 1e-10},
      {"3-4-5 steep", 3, 4, 53.1301024, 1e-7},
      {"3-4-5 shallow", 4, 3, 36.8698976, 1e-7},
      // Next to the y axis the ratio rounds to exactly 1 and ArcSin's fixed
      // value shows in the fifth decimal; the general formula would give
      // 89.99999994.
      {"just right of +y", 1e-9, 1, 89.99998128, 1e-8},
      {"just left of +y", -1e-9, 1, 90.00001872, 1e-8},
      {"just left of -y", -1e-9, -1, 269.99998128, 1e-8},
      {"just right of -y", 1e-9, -1, 270.00001872, 1e-8},
      // y negligible below the x axis: 360 - tiny rounds to 360, not 0.
      {"just below +x", 1, -1e-30, 360, 0},
      {"just above -x", -1, 1e-30, 180, 0},
      {"just below -x", -1, -1e-30, 180, 0},
      {"tiny vector", 1e-300, 1e-300, 45, 1e-10},
  };
  for (const auto& c : cases) ExpectNear(c.name, QuadrantAngle(c.x, c.y), c.expected, c.tolerance);
}

TEST(QuadrantAngle, StaysInOneTurnAndMatchesTheDirection) {
  // Away from the axes, the angle is the direction of the vector to ~1e-9.
  for (int k = 1; k < 3600; ++k) {
    // Skips 90, 180 and 270 degrees. At 90, for one, the cosine comes out tiny instead of zero,
    // the ratio rounds to 1 and ArcSin's fixed value puts the angle about 1.9e-5 degrees off, far
    // beyond the 1e-8 allowed here.
    if (k % 900 == 0) continue;
    const Real degrees = k * 0.1;
    const Real radians = degrees * 3.14159265358979323846 / 180;
    // The length 2.5 instead of 1 shows that the angle depends on the direction and not on the
    // size of the vector.
    const Real got = QuadrantAngle(2.5 * std::cos(radians), 2.5 * std::sin(radians));
    ASSERT_TRUE(got >= 0 && got <= 360) << degrees << " gave " << got;
    ExpectNear("direction " + std::to_string(degrees), got, degrees, 1e-8);
  }
}

// The last row sits one step below 1, where the true arcsine is about sqrt(2 * 1.1e-16) = 1.49e-8
// short of pi/2, hence 1.5707963118. Its tolerance of 1e-9 tells that apart from the fixed
// 1.570796 at exactly 1.
TEST(ArcSin, WorkedCases) {
  const std::vector<PairCase> cases = {
      {"one is the fixed value, not pi/2", 1, 0, 1.570796, 0},
      {"one half", 0.5, 0, 0.5235987756, 1e-10},
      {"zero", 0, 0, 0, 0},
      {"negative", -0.5, 0, -0.5235987756, 1e-10},
      {"just below one takes the formula", std::nextafter(1.0, 0.0), 0, 1.5707963118, 1e-9},
  };
  for (const auto& c : cases) ExpectNear(c.name, ArcSin(c.x), c.expected, c.tolerance);
  EXPECT_EQ(ArcSin(1), 1.570796);
}

// The helpers run while the table is built, so each row compares a finished result in x. The round
// trip of 180 degrees and the two whole-number hypotenuses must come out exact.
TEST(Trigonometry, ConversionsAndTangent) {
  const std::vector<PairCase> cases = {
      {"180 degrees there and back", RadToDeg(DegToRad(180)), 0, 180, 0},
      {"90 degrees is just about pi/2", DegToRad(90), 0, 1.5707963267948966, 1e-12},
      {"one radian", RadToDeg(1), 0, 57.29577951308232, 1e-12},
      {"tan 0", Tan(0), 0, 0, 0},
      {"tan 45 degrees", Tan(DegToRad(45)), 0, 1, 1e-12},
      {"tan -30 degrees", Tan(DegToRad(-30)), 0, -0.5773502691896258, 1e-12},
      {"hypot 3 4", Hypot(3, 4), 0, 5, 0},
      {"hypot with a negative", Hypot(-5, 12), 0, 13, 0},
  };
  for (const auto& c : cases) ExpectNear(c.name, c.x, c.expected, c.tolerance);
  // DegToRad(90) is not exactly pi/2: its cosine is tiny but not zero, so
  // the tangent there is large and finite.
  EXPECT_NE(std::cos(DegToRad(90)), 0.0);
  EXPECT_TRUE(std::isfinite(Tan(DegToRad(90))));
  // For the double nearest pi/2 the cosine is about 6.1e-17 and the tangent about 1.6e16. A
  // conversion one last place off would still give more than 3e15, so the bound does not hang on
  // the exact rounding.
  EXPECT_GT(std::fabs(Tan(DegToRad(90))), 1e15);
}

// The result takes the sign of the first argument: -370 leaves -10, where PositiveMod would give
// 350. Callers that need an angle within one turn cannot use this one for negative input.
TEST(Remainder, WorkedCases) {
  const std::vector<PairCase> cases = {
      {"one turn and ten", 370, 360, 10, 0},  // exact at extended precision
      {"negative keeps the sign", -370, 360, -10, 0},
      {"whole turns", 720, 360, 0, 0},
      {"below one turn", 10, 360, 10, 0},
      {"fraction of a year", 7.25, 2, 1.25, 0},
      {"many turns", 3600000.5, 360, 0.5, 1e-9},
  };
  for (const auto& c : cases) ExpectNear(c.name, Remainder(c.x, c.y), c.expected, c.tolerance);
}

// Truncation is toward zero and comes before the addition, so -2.5 becomes -2 and then -1, and
// -0.5 becomes 1, the same as 0. This is not a ceiling: the whole number 2 gives 3.
TEST(TruncPlusOne, WorkedCasesAndLimits) {
  struct Case {
    std::string name;
    Real x;
    int32_t expected;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // The limits apply to the sum, not to the truncated value: 2147483646.5 gives exactly the
  // maximum, and -2147483649 does not fit 32 bits itself but gives the minimum once 1 is added.
  // Narrowing before adding would break that row.
  const std::vector<Case> cases = {
      {"fraction", 2.7, 3},
      {"whole number", 2, 3},
      {"zero", 0, 1},
      {"small negative truncates toward zero", -0.5, 1},
      {"negative", -2.5, -1},
      {"largest that fits", 2147483646.5, kMax},
      {"too large saturates", 1e15, kMax},
      {"infinity saturates", std::numeric_limits<Real>::infinity(), kMax},
      {"most negative whole number", -2147483648.0, kMin + 1},
      {"smallest that fits", -2147483649.0, kMin},
      {"too small saturates", -1e300, kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncPlusOne(c.x), c.expected) << c.name;
}

// Positive input lands in [0, 360), while zero and negative input lands in (0, 360], so 360 gives
// 0 but 0 and -360 give 360. For the far rows, 1e12 leaves 280 after whole turns, and 360 - 280 =
// 80; two to the sixtieth leaves 136, hence 224.
TEST(PositiveMod, WorkedCases) {
  const std::vector<PairCase> cases = {
      {"one turn and ten", 370, 360, 10, 0},
      {"one turn is 0", 360, 360, 0, 0},
      {"two turns are 0", 720, 360, 0, 0},
      {"inside", 10, 360, 10, 0},
      {"small negative", -10, 360, 350, 0},
      {"negative two turns", -730, 360, 350, 0},
      {"zero is a whole turn", 0, 360, 360, 0},
      {"minus one turn is a whole turn", -360, 360, 360, 0},
      {"minus two turns is a whole turn", -720, 360, 360, 0},
      // Past the 32-bit count of periods: no saturation, and no count from
      // a rounded quotient (1e18 / 360 rounds up to a whole number).
      {"far back", -1e12, 360, 80, 0},
      {"very, very far back", -1e18, 360, 80, 0},
      {"two to the sixtieth back", -1152921504606846976.0, 360, 224, 0},
      {"very far back", -7.2e15 - 90, 360, 270, 0},
  };
  for (const auto& c : cases) ExpectNear(c.name, PositiveMod(c.x, c.y), c.expected, c.tolerance);
}

TEST(PositiveMod, AnyFiniteValueLandsInOneTurn) {
  // Huge magnitudes no longer resolve the angle, but the result must still
  // lie in one turn, with no fault raised and no undefined conversion.
  const std::vector<Real> values = {-1e300, -1.7e38, -1e20, -9.1e18, -3.3e18, -1e16, -7.8e11,
                                    -7.7e11, 1e300, 1.7e38, 1e20};
  for (Real x : values) {
    // The flags are sticky, so they are cleared for each value; otherwise one fault would be
    // blamed on the values after it. Inexact is left out of the check below because ordinary
    // rounding raises it.
    std::feclearexcept(FE_ALL_EXCEPT);
    const Real got = PositiveMod(x, 360);
    EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) << x;
    // The closed end of the turn changes with the sign of the input, as in the worked cases.
    if (x > 0) {
      EXPECT_TRUE(got >= 0 && got < 360) << x << " gave " << got;
    } else {
      EXPECT_TRUE(got > 0 && got <= 360) << x << " gave " << got;
    }
  }
}

// With e 0.5 and i 60, omega 0 foreshortens the minor axis: 0.866 * 0.5 = 0.433, and sqrt(1 -
// 0.1875) = 0.9014. Omega 90 foreshortens the major axis to 0.5 against 0.866, giving sqrt(1 -
// 1/3) = 0.8165. Inclinations of -60, 120 and 240 agree with 60 because the size of cos i is the
// same.
TEST(ApparentEccentricity, WorkedCases) {
  struct Case {
    std::string name;
    Real e, omega, i, expected, tolerance;
  };
  const std::vector<Case> cases = {
      {"circle face-on", 0, 0, 0, 0, 0},
      {"circle at 30", 0, 0, 30, 0.5, 1e-12},
      {"circle edge-on", 0, 0, 90, 1, 1e-12},
      {"face-on omega 0", 0.5, 0, 0, 0.5, 1e-12},
      {"face-on omega 37", 0.5, 37, 0, 0.5, 1e-12},
      {"face-on omega 90", 0.5, 90, 0, 0.5, 1e-12},
      {"omega 0 i 60", 0.5, 0, 60, 0.9013878189, 1e-10},
      {"omega 90 i 60", 0.5, 90, 60, 0.8164965809, 1e-10},
      {"omega 45 i 60", 0.5, 45, 60, 0.8708451077, 1e-10},
      {"omega 30 i 45", 0.5, 30, 45, 0.7635474862, 1e-10},
      {"omega 30 i 60", 0.5, 30, 60, 0.8879533276, 1e-10},
      {"omega 30 i -60", 0.5, 30, -60, 0.8879533276, 1e-10},
      {"omega 30 i 120", 0.5, 30, 120, 0.8879533276, 1e-10},
      {"omega 30 i 240", 0.5, 30, 240, 0.8879533276, 1e-10},
      {"omega 30 i 180", 0.5, 30, 180, 0.5, 1e-12},
      {"edge-on", 0.9, 0, 90, 1, 1e-12},
      {"no ellipse face-on", 2, 0, 0, 2, 1e-12},
  };
  for (const auto& c : cases) ExpectNear(c.name, ApparentEccentricity(c.e, c.omega, c.i), c.expected, c.tolerance);
}

TEST(ApparentEccentricity, InUnitRangeWithoutFaultsForEveryEllipse) {
  for (Real e : {0.0, 0.3, 0.97, 0.999999999}) {
    for (int omega = -360; omega <= 360; omega += 15) {
      // Steps of 5 degrees hit 0, 90 and 180 of either sign, where the projection is undistorted
      // or collapses to a line. Both ends of the range are reached: 0 by a face-on circle, 1
      // edge-on.
      for (int i = -180; i <= 180; i += 5) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const Real got = ApparentEccentricity(e, omega, i);
        ASSERT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW))
            << "e " << e << " omega " << omega << " i " << i;
        ASSERT_TRUE(got >= 0 && got <= 1) << "e " << e << " omega " << omega << " i " << i << " gave " << got;
      }
    }
  }
}

}  // namespace
