/*
 * Finds a binary's masses by two routes: both velocity amplitudes fix the axis in au, and from it
 * the parallax, while a given parallax turns the axis in arcseconds into au. Either way the total
 * is a³ / P².
 */
#include "orbit/masses.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "orbit/orbitutil.h"

namespace {
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
}

Real TotalMassFromParallax(Real axis, Real period, Real parallax) {
  const Real a_au = axis / parallax;
  return a_au * a_au * a_au / (period * period);
}

Real ProjectedAxisAu(Real k, Real period, Real eccentricity) {
  // (1 - e)(1 + e) keeps digits that 1 - e * e would lose as e nears 1.
  return k * period * std::sqrt((1 - eccentricity) * (1 + eccentricity)) /
         (2 * std::numbers::pi * kKmPerSecondPerAuPerYear);
}

BinaryMasses MassesFromVelocities(const OrbitElements& orbit, const VelocityElements& velocity) {
  BinaryMasses m;
  const Real sin_i = std::sin(DegToRad(orbit.inclination));
  // Negated so that a NaN inclination ends here too.
  if (!(std::fabs(sin_i) > 0)) return BinaryMasses{kNaN, kNaN, kNaN, kNaN, kNaN};
  const Real k = velocity.k1 + velocity.k2;
  m.axis_au = ProjectedAxisAu(k, orbit.period, orbit.eccentricity) / std::fabs(sin_i);
  m.total = m.axis_au * m.axis_au * m.axis_au / (orbit.period * orbit.period);
  // The lighter star moves faster: k1 = 10 and k2 = 30 give the primary 3/4 of the total.
  m.primary = m.total * velocity.k2 / k;
  m.secondary = m.total * velocity.k1 / k;
  m.parallax = orbit.axis / m.axis_au;
  return m;
}

BinaryMasses MassesFromParallax(const OrbitElements& orbit, const VelocityElements& velocity, Real parallax,
                                bool use_k1) {
  BinaryMasses m;
  m.parallax = parallax;
  m.axis_au = orbit.axis / parallax;
  m.total = TotalMassFromParallax(orbit.axis, orbit.period, parallax);
  m.primary = m.secondary = kNaN;
  const Real sin_i = std::sin(DegToRad(orbit.inclination));
  if (use_k1 && std::fabs(sin_i) > 0) {
    const Real a1 = ProjectedAxisAu(velocity.k1, orbit.period, orbit.eccentricity) / std::fabs(sin_i);
    // The primary's own orbit has a1 = a * M2 / total, solved here for M2.
    m.secondary = m.total * a1 / m.axis_au;
    m.primary = m.total - m.secondary;
  }
  return m;
}
