// The helpers of the orbit model as inline functions, shared by orbitutil.cpp
// and ephemeris.cpp so that one epoch runs through them without calls.
//
// Every routine gives exactly the bits of its extended-precision formula (the
// one documented in orbitutil.h). Where that formula is slow, a route in Real
// arithmetic is taken first, and its result is kept only when an exact error
// bound shows that the formula rounds to the same Real; otherwise the formula
// itself runs. The fault flags come out the same as well: the fast routes
// compare quietly and raise nothing on the inputs they accept.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "orbit/orbitutil.h"

namespace orbit_inline {

// The extended value nearest pi (significand C90FDAA22168C235, exponent 1).
constexpr Extended kPi = 0xC.90FDAA22168C235p-2L;

// ArcSin's result at exactly 1: the Real nearest 1.570796, not pi/2.
constexpr Real kArcSinOfOne = 1.570796;

// The extended formulas of the two conversions, out of line: they run only
// when the fast route cannot vouch for its rounding.
Real DegToRadExtended(Real x);
Real RadToDegExtended(Real x);

// ---- exact arithmetic in Reals ---------------------------------------------

struct SplitReal {
  Real high, low;  // high holds the leading 26 bits, low the rest, exactly
};

// Veltkamp's split of x (|x| below about 1e299).
constexpr SplitReal Split(Real x) {
  const Real t = x * 134217729.0;  // 2^27 + 1
  const Real high = t - (t - x);
  return {high, x - high};
}

// x * y minus its rounding `product` = x * y as a Real, exactly (Dekker's
// product; needs no fused multiply-add). Exact while no partial product
// underflows or overflows, which holds for the ranges the callers accept.
inline Real ProductError(Real x, SplitReal y, Real product) {
  const SplitReal s = Split(x);
  return ((s.high * y.high - product) + s.high * y.low + s.low * y.high) + s.low * y.low;
}

// True when `guess` is the Real nearest to every value within
// |guess| * margin of guess + offset. Needs a normal guess that is not a
// power of two, so that the gaps to both neighbours are the same.
inline bool RoundsToGuess(Real guess, Real offset, Real margin) {
  uint64_t bits;
  std::memcpy(&bits, &guess, sizeof bits);
  const uint64_t exponent = bits & 0x7FF0'0000'0000'0000u;
  const uint64_t fraction = bits & 0x000F'FFFF'FFFF'FFFFu;
  if (fraction == 0 || exponent < (uint64_t{100} << 52) || exponent == 0x7FF0'0000'0000'0000u) return false;
  Real power;  // 2^e for 2^e <= |guess| < 2^(e+1)
  std::memcpy(&power, &exponent, sizeof power);
  const Real halfGap = power * 0x1p-53;
  return __builtin_isless(std::fabs(offset) + std::fabs(guess) * margin, halfGap);
}

// Arguments for which the split and Dekker's product stay exact.
inline bool InProductRange(Real x) {
  const Real magnitude = std::fabs(x);
  return __builtin_isgreaterequal(magnitude, 0x1p-900) && __builtin_islessequal(magnitude, 0x1p900);
}

// ---- the conversions ---------------------------------------------------------
//
// DegToRad(x) rounds x / 180 to 64 bits, then times pi to 64 bits, then to a
// Real: within a relative 2^-63 of w = x * (pi / 180) with the extended pi.
// One extended product with pi / 180 rounded to 64 bits lands within 2^-63 of
// w as well, and its Real is taken once an exact offset from w, by Dekker's
// product on the Real parts of pi / 180, shows that both lie well inside the
// same rounding interval: all but about one argument in two hundred. The
// same holds for RadToDeg, whose x * 360 / 2 is exact at extended precision,
// so that it rounds x * 180 / pi once to 64 bits and then to a Real.

constexpr Extended kDegToRadExtended = 0x8EFA351294E9C8AEp-69L;  // pi / 180 to 64 bits
constexpr Real kDegToRadHigh = 0x1.1df46a2529d39p-6;             // to the nearest Real
constexpr Real kDegToRadLow = 0x1.5c71c71c71c72p-62;             // the rest, to 2^-53 of it
constexpr SplitReal kDegToRadHighSplit = Split(kDegToRadHigh);
constexpr Extended kRadToDegExtended = 0xE52EE0D31E0FBDC3p-58L;  // 180 / pi
constexpr Real kRadToDegHigh = 0x1.ca5dc1a63c1f8p+5;
constexpr Real kRadToDegLow = -0x1.1e9c756bdc275p-49;
constexpr SplitReal kRadToDegHighSplit = Split(kRadToDegHigh);

// The formulas' distance from w is below 2^-62.9 relative; the rest of the
// margin covers the error of the offset, about 2^-105.
constexpr Real kConversionMargin = 0x1p-62;

// Whether guess is the rounding of every value within 2^-62.9 of
// x * (high + low), high + low being the constant to about 2^-106.
inline bool ConversionRoundsTo(Real guess, Real x, Real high, SplitReal highSplit, Real low) {
  if (!InProductRange(x)) return false;
  const Real product = x * high;
  // product - guess is exact: the two lie within a factor of two.
  const Real offset = (product - guess) + ProductError(x, highSplit, product) + x * low;
  return RoundsToGuess(guess, offset, kConversionMargin);
}

inline Real DegToRad(Real x) {
  const Real guess = static_cast<Real>(x * kDegToRadExtended);
  if (ConversionRoundsTo(guess, x, kDegToRadHigh, kDegToRadHighSplit, kDegToRadLow)) return guess;
  return DegToRadExtended(x);
}

inline Real RadToDeg(Real x) {
  const Real guess = static_cast<Real>(x * kRadToDegExtended);
  if (ConversionRoundsTo(guess, x, kRadToDegHigh, kRadToDegHighSplit, kRadToDegLow)) return guess;
  return RadToDegExtended(x);
}

// ---- the other helpers, as documented in orbitutil.h ---------------------------

inline Real Tan(Real x) { return static_cast<Real>(static_cast<Extended>(std::sin(x)) / std::cos(x)); }

inline Real ArcSin(Real x) {
  if (x == 1) return kArcSinOfOne;
  const Extended ex = x;
  const Extended square = ex * ex;
  const Extended root = std::sqrt(1 - square);
  return std::atan(static_cast<Real>(ex / root));
}

inline Real Remainder(Real x, Real m) {
  const Extended quotient = static_cast<Extended>(x) / m;
  const Extended fraction = quotient - std::trunc(quotient);
  return static_cast<Real>(fraction * m);
}

inline int32_t TruncPlusOne(Real x) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  if (std::isnan(x)) return 1;  // as if 0
  const Real whole = std::trunc(x);
  if (whole >= kMax) return kMax;
  if (whole < kMin) return kMin;  // whole + 1 <= kMin
  return static_cast<int32_t>(whole) + 1;
}

inline Real Hypot(Real x, Real y) {
  const Extended ex = x;
  const Extended ey = y;
  return static_cast<Real>(std::sqrt(ex * ex + ey * ey));
}

// Whether 360 - phi, 180 - phi and 180 + phi are exact at extended
// precision: for 1/8 <= phi <= 90 no bit of the result lies more than 64
// places below its leading one. Then one Real operation rounds the same way.
inline bool TurnOffsetIsExact(Real phi) {
  return __builtin_isgreaterequal(phi, 0.125) && __builtin_islessequal(phi, 90);
}

inline Real QuadrantAngle(Real x, Real y) {
  if (x == 0 && y == 0) return 0;
  if (y == 0 && x > 0) return 0;
  if (y == 0 && x < 0) return 180;
  if (x == 0 && y < 0) return 270;
  if (x == 0 && y > 0) return 90;
  const Real ratio = static_cast<Real>(static_cast<Extended>(std::fabs(y)) / Hypot(x, y));
  const Real phi = RadToDeg(ArcSin(ratio));
  if (x > 0 && y > 0) return phi;
  const bool exact = TurnOffsetIsExact(phi);
  if (x > 0 && y < 0) return exact ? 360 - phi : static_cast<Real>(360 - static_cast<Extended>(phi));
  if (x < 0 && y > 0) return exact ? 180 - phi : static_cast<Real>(180 - static_cast<Extended>(phi));
  return exact ? 180 + phi : static_cast<Real>(180 + static_cast<Extended>(phi));
}

inline Real PositiveMod(Real x, Real m) {
  if (x > 0) return Remainder(x, m);
  const Real periods = static_cast<Real>(std::fabs(static_cast<Extended>(x) / m));
  if (periods < std::numeric_limits<int32_t>::max()) {
    const Real count = TruncPlusOne(periods);
    return static_cast<Real>(x - (static_cast<Extended>(count) * -1) * m);
  }
  // Too many periods for the 32-bit count (an epoch some 2e9 periods before
  // the periastron epoch), or not a number at all. Here the quotient rounded
  // to a Real can miss the count by one or more, so reduce without a count:
  // fmod is exact and lies in (-m, 0], and adding m lands in (0, m].
  return std::fmod(x, m) + m;
}

// PositiveMod(x, 360), the same bits. For 0 < x < 360 that is x itself: the
// quotient and the product each move it by a relative 2^-64 at most, far
// inside half a unit of x. For x up to 360 * 2^40 it is r = x - 360 n, exact
// here, whenever r is not small against x: Remainder lands within
// (x + r) * 2^-64 of r, inside half a unit of r once x <= 256 r, and its
// quotient keeps its whole part n once 360 - r > x * 2^-62.
inline Real ReduceToTurn(Real x) {
  if (__builtin_isgreater(x, 0) && __builtin_isless(x, 360)) return x;
  if (__builtin_isgreaterequal(x, 360) && __builtin_isless(x, 0x1p40 * 360)) {
    const Real turns = static_cast<Real>(static_cast<int64_t>(x / 360));
    const Real r = x - turns * 360;  // exact: 360 n <= 2x and 2 * 360 n >= x
    if (r >= 0 && r < 360 && r * 256 >= x && (360 - r) * 0x1p62 >= x) return r;
  }
  return PositiveMod(x, 360);
}

// ---- Kepler's equation and the anomalies ---------------------------------------

inline Real TrueAnomaly(Real e, Real E) {
  const Real k = std::sqrt((e + 1) / (1 - e));
  const Real halfAngle = DegToRad(E) / 2;
  const Real t = k * Tan(halfAngle);
  return RadToDeg(2 * std::atan(t));
}

inline Real RadiusVector(Real a, Real e, Real E) { return a * (1 - e * std::cos(DegToRad(E))); }

}  // namespace orbit_inline
