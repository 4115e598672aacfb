// The precession of θ with the star's rate worked out once: the same bits as
// the formula evaluated whole at every epoch, its overflow included.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

#include "orbit/sky_position.h"
#include "base/real_text.h"

namespace {

// The correction as it is written, evaluated whole at each epoch.
Real WholeFormula(Real ra, Real dec, Real years) {
  const long double pi = 3.14159265358979323846264338327950288L;
  const long double r = ra * pi / 180.0L, d = dec * pi / 180.0L;
  return RoundToReal(0.00557L * std::sin(r) / std::cos(d) * years);
}

bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Star {
  const char* name;
  Real ra, dec, equinox;
};

TEST(StarPrecession, CorrectionHasTheBitsOfTheWholeFormulaAtEveryEpoch) {
  const Star stars[] = {
      {"Sirius", 101.28708333, -16.71611111, 2000},
      {"alpha Cen", 219.90208333333334, -60.833888888888886, 1950},
      {"near the pole", 37.95, 89.99, 2000},
      {"RA 0h", 0, 45, 2000},
      {"RA 18h, south", 270, -75.5, 1900.5},
  };
  const Real epochs[] = {2000, 2025, 2025.37, 1950.000001, -4712.5, 9999.99, 1e12, -3.3e15};
  for (const Star& s : stars) {
    const StarPrecession star(Precession{true, s.ra, s.dec, s.equinox});
    for (Real epoch : epochs) {
      const Real want = WholeFormula(s.ra, s.dec, epoch - s.equinox);
      EXPECT_TRUE(SameBits(star.CorrectionAt(epoch), want))
          << s.name << " at " << epoch << ": got " << star.CorrectionAt(epoch) << ", want " << want;
      EXPECT_TRUE(SameBits(PositionAnglePrecession(s.ra, s.dec, epoch - s.equinox), want))
          << s.name << " at " << epoch;
    }
  }
}

TEST(StarPrecession, ReferIntoOneTurnAndOverflowBeyondAReal) {
  const StarPrecession off(Precession{});
  EXPECT_EQ(off.Refer(359.5, 1e300), 359.5);
  EXPECT_EQ(off.CorrectionAt(1e300), 0);

  // 0.00557 degrees a year on the equator at RA 6h.
  const StarPrecession star(Precession{true, 90, 0, 2000});
  EXPECT_NEAR(star.Refer(359.99, 2010), 0.0457, 1e-12);           // past 360
  EXPECT_NEAR(star.Refer(0.01, 1990), 359.9543, 1e-12);           // below 0
  EXPECT_NEAR(star.Refer(10, 2000 + 3600 / 0.00557), 10, 1e-9);  // ten whole turns

  // Near the pole some 32 degrees a year: over 1e308 years the correction
  // is beyond a Real, θ is left as it was and the overflow flag says so
  // (not invalid, which fmod of infinity gives).
  const StarPrecession polar(Precession{true, 90, 89.99, 2000});
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(polar.Refer(123.5, 1e308), 123.5);
  EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));
  EXPECT_FALSE(std::fetestexcept(FE_INVALID));
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
