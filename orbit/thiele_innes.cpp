#include "orbit/thiele_innes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/angles.h"
#include "orbit/orbitutil_inline.h"

namespace {

constexpr Real kDeg = kPi / 180;

}  // namespace

ThieleInnes ThieleInnesOf(Real a, Real i, Real node, Real omega) {
  const Real ci = std::cos(i * kDeg);
  const Real sn = std::sin(node * kDeg), cn = std::cos(node * kDeg);
  const Real sw = std::sin(omega * kDeg), cw = std::cos(omega * kDeg);
  ThieleInnes t;
  ThieleInnesFrom(a, ci, sn, cn, sw, cw, t.A, t.B, t.F, t.G);
  return t;
}

void KeplerSinCos(Real M, Real e, Real& sinE, Real& cosE) {
  Real folded = std::fmod(M, 2 * kPi);
  if (folded < 0) folded += 2 * kPi;
  const bool mirrored = folded > kPi;
  if (mirrored) folded = 2 * kPi - folded;
  // On [0, π] E - e sin E - M is convex and increasing; from a start where
  // it is not negative Newton's steps fall monotonically onto the root.
  Real E = std::min(folded + e, kPi);
  Real s = std::sin(E), c = std::cos(E);
  for (int k = 0; k < 40; ++k) {
    const Real step = (E - e * s - folded) / (1 - e * c);
    E -= step;
    s = std::sin(E);
    c = std::cos(E);
    // The step after one this small would be below a double's resolution.
    if (!(std::fabs(step) > 1e-10)) break;
  }
  sinE = mirrored ? -s : s;
  cosE = c;
}

PlaneOrbit PlaneOrbitOf(const OrbitElements& el) {
  PlaneOrbit o;
  o.mean_motion = 360 / el.period;
  o.periastron = el.periastron;
  o.eccentricity = el.eccentricity;
  o.beta = std::sqrt((1 - el.eccentricity) * (1 + el.eccentricity));
  o.axis = el.axis;
  o.unit = ThieleInnesOf(1, el.inclination, el.node, el.longitude);
  return o;
}

namespace {

// The sky components of the unit orbit at epoch t.
inline void UnitSky(const PlaneOrbit& o, Real t, Real& x, Real& y) {
  // As ApparentPosition: degrees, reduced into [0, 360].
  const Real M = orbit_inline::ReduceToTurn(o.mean_motion * (t - o.periastron));
  Real s, c;
  KeplerSinCos(M * kDeg, o.eccentricity, s, c);
  const Real X = c - o.eccentricity, Y = o.beta * s;
  x = o.unit.B * X + o.unit.G * Y;
  y = o.unit.A * X + o.unit.F * Y;
}

inline Real AngleOf(Real x, Real y) {
  Real angle = std::atan2(x, y) / kDeg;
  if (angle < 0) angle += 360;
  if (angle >= 360) angle = 0;  // -1e-17 + 360 rounds to 360
  return angle;
}

}  // namespace

void PlanePosition(const PlaneOrbit& o, Real t, Real& theta, Real& rho) {
  Real x, y;
  UnitSky(o, t, x, y);
  theta = AngleOf(x, y);
  rho = o.axis * std::sqrt(x * x + y * y);
}

void PlanePosition(const PlaneOrbit& o, Real t, Real& theta, Real& rho, Real& east, Real& north) {
  Real x, y;
  UnitSky(o, t, x, y);
  theta = AngleOf(x, y);
  const Real r = std::sqrt(x * x + y * y);
  rho = o.axis * r;
  east = r > 0 ? x / r : 0;
  north = r > 0 ? y / r : 1;
}
