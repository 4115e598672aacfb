// Radial velocities of the two stars of a binary on its orbit.
//
// The convention: the elements are those of the visual orbit, the secondary
// about the primary, with the node Ω where the secondary moves away from the
// observer (its velocity relative to the primary positive). Then
//   V2 - V1 = K (cos(ν + ω) + e cos ω),  K = K1 + K2,
//   V1 = γ - K1 (cos(ν + ω) + e cos ω),
//   V2 = γ + K2 (cos(ν + ω) + e cos ω),
// so that the primary's spectroscopic longitude of periastron is ω + 180°.
// Velocities are positive away from the observer.
#pragma once

#include "base/real.h"
#include "orbit/elements.h"

// The spectroscopic part of a combined orbit, km/s.
struct VelocityElements {
  Real k1 = 0;     // semi-amplitude of the primary, >= 0
  Real k2 = 0;     // of the secondary, >= 0 (0 for a single-lined record)
  Real gamma = 0;  // the systemic velocity
};

// cos(ν + ω) + e cos ω at epoch t (Besselian years), from P (years), T
// (years), e in [0, 1) and ω (degrees); in [-1 - e, 1 + e]. The true anomaly
// is that of ApparentPosition (the same solution of Kepler's equation).
Real VelocityShape(Real t, Real P, Real T, Real e, Real omega);

// The primary's and the secondary's velocity at epoch t, km/s.
void RadialVelocities(Real t, const OrbitElements& orbit, const VelocityElements& velocity, Real& v1, Real& v2);
