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

#include "base/angles.h"
#include "orbit/orbitutil.h"

namespace orbit_inline {

// The extended value nearest pi.
constexpr Extended kPi = kExtendedPi;

// ArcSin's result at exactly 1: the Real nearest 1.570796, not pi/2.
constexpr Real kArcSinOfOne = 1.570796;

// The degree conversions at extended precision, rounded once: x / 180 * pi
// and x * 180 / pi (x * 360 / 2 is the exact product x * 180).
inline Real DegToRad(Real x) { return static_cast<Real>(static_cast<Extended>(x) / 180 * kPi); }
inline Real RadToDeg(Real x) { return static_cast<Real>(static_cast<Extended>(x) * 180 / kPi); }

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
