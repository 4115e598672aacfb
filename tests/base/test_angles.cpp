// Angles brought into one turn, each the same bits as the formula says, and
// π as the model's extended formulas need it.
#include <gtest/gtest.h>

#include <cmath>

#include "base/angles.h"
#include "base/faults.h"

namespace {

TEST(WrapDegrees, IntoMinus180To180) {
  struct Case {
    Real in, out;
  };
  // The range leaves out -180 and includes 180, so -180 comes back as 180 and 540 does too, while
  // 181 passes the edge and becomes -179.
  const Case cases[] = {{0, 0},       {180, 180},   {-180, 180}, {359, -1},    {-359, 1},
                        {181, -179},  {-181, 179},  {540, 180},  {720, 0},     {-720, 0},
                        {179.5, 179.5}, {1e-12, 1e-12}, {360 + 1e-9, 1e-9}};
  for (const Case& c : cases)
    EXPECT_NEAR(WrapDegrees(c.in), c.out, 1e-9) << "wrap of " << c.in;
  // Fault flags stay set until cleared, so one left by earlier arithmetic would fail the check
  // below.
  ClearArithmeticFaults();
  EXPECT_TRUE(std::isnan(WrapDegrees(INFINITY)));
  EXPECT_TRUE(std::isnan(WrapDegrees(NAN)));
  EXPECT_EQ(ArithmeticFaultCode(), 0) << "no fault raised for a value that is not finite";
}

TEST(OneTurn, IntoZeroTo360) {
  // The results are compared exactly. For -1e-17, adding 360 rounds to 360 itself, which is
  // outside the range, so 0 is expected.
  const struct {
    Real in, out;
  } cases[] = {{0, 0},         {360, 0},     {-360, 0},   {720.5, 0.5}, {-0.5, 359.5},
               {359.75, 359.75}, {-1e-17, 0}, {1e-17, 1e-17}, {-360.25, 359.75}, {1e300, std::fmod(1e300, 360.0)}};
  for (const auto& c : cases) {
    const Real turn = OneTurn(c.in);
    EXPECT_EQ(turn, c.out) << "turn of " << c.in;
    EXPECT_TRUE(turn >= 0 && turn < 360) << c.in;
  }
  ClearArithmeticFaults();
  EXPECT_TRUE(std::isnan(OneTurn(INFINITY)));
  EXPECT_EQ(ArithmeticFaultCode(), kErrorInvalidFloatOp) << "the model's faults are raised";
}

TEST(Pi, TheRealAndTheExtendedNearest) {
  EXPECT_EQ(kPi, 0x1.921fb54442d18p1);
  EXPECT_EQ(static_cast<Real>(kExtendedPi), kPi);
  // A π with no more than double precision would be off by about 1.2e-16 and fail this bound.
  EXPECT_LT(std::fabs(kExtendedPi - 3.14159265358979323846264338327950288L), 1e-18L);
}

}  // namespace
