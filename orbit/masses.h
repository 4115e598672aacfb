// The masses of a binary's stars and its distance, from the orbit.
//
// Units: masses in solar masses, by Kepler's third law M = a³ / P² with a in
// astronomical units and P in years (the difference between the year of the
// periods and the sidereal year, 2e-5, is far below any orbit's errors);
// velocities in km/s, 1 au a year being 4.740470464 km/s (the IAU au over the
// Julian year); angles in degrees; parallaxes and axes in arcseconds.
#pragma once

#include "base/real.h"
#include "orbit/elements.h"
#include "orbit/velocity.h"

// km/s in one astronomical unit a year.
constexpr Real kKmPerSecondPerAuPerYear = 4.740470463533348;

struct BinaryMasses {
  Real total = 0;     // M1 + M2
  Real primary = 0;   // M1; NaN when the data do not give it
  Real secondary = 0; // M2; NaN when not given
  Real parallax = 0;  // arcseconds: the orbital parallax (from K1 + K2), or the one given
  Real axis_au = 0;   // the relative orbit's semimajor axis, au
};

// The total mass from the visual orbit and a parallax: (a / ϖ)³ / P².
// a and ϖ in arcseconds (> 0), P in years (> 0).
Real TotalMassFromParallax(Real axis, Real period, Real parallax);

// a sin i in au of an orbit whose velocity semi-amplitude is `k` (km/s):
// k P sqrt(1 - e²) / (2π · 4.74047).
Real ProjectedAxisAu(Real k, Real period, Real eccentricity);

// Both lined and a visual orbit: the masses and the orbital parallax from
// K1 and K2 (> 0) and the inclination alone, whatever parallax is known.
// NaN everywhere when sin i is 0.
BinaryMasses MassesFromVelocities(const OrbitElements& orbit, const VelocityElements& velocity);

// A parallax (arcseconds, > 0) and a visual orbit: the total mass; with K1
// (> 0) also each star's (the secondary's share is a1 / a), else those two
// NaN. `parallax` comes back as given.
BinaryMasses MassesFromParallax(const OrbitElements& orbit, const VelocityElements& velocity, Real parallax,
                                bool use_k1);
