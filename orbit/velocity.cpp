/*
 * Gets both stars' velocities from one solution of Kepler's equation, its shape factor scaled by
 * each semi-amplitude with opposite signs.
 */
#include "orbit/velocity.h"

#include <cmath>

#include "orbit/orbitutil.h"

Real VelocityShape(Real t, Real P, Real T, Real e, Real omega) {
  // Epochs before T fold forward: -90 degrees becomes 270.
  const Real M = PositiveMod(360 / P * (t - T), 360);
  const Real nu = TrueAnomaly(e, SolveKepler(M, e));
  const Real w = DegToRad(omega);
  return std::cos(DegToRad(nu) + w) + e * std::cos(w);
}

void RadialVelocities(Real t, const OrbitElements& orbit, const VelocityElements& velocity, Real& v1, Real& v2) {
  const Real f = VelocityShape(t, orbit.period, orbit.periastron, orbit.eccentricity, orbit.longitude);
  v1 = velocity.gamma - velocity.k1 * f;
  v2 = velocity.gamma + velocity.k2 * f;
}
