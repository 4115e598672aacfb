// The apparent position of the companion at an epoch.
#pragma once

#include "orbit/orbitutil.h"

// Position of the companion relative to the primary at epoch t (years), from
// the period P (mean solar years), the periastron epoch T (years), the
// eccentricity e (0 <= e < 1), the semimajor axis a (arcseconds), the
// inclination i, the position angle of the ascending node Node and the
// longitude of periastron Omega (degrees).
//
// Fills, in this order: EccAnomaly, degrees in [0, 360] (360 within rounding
// at t = T); Theta, the position angle in degrees in [0, 360]; Rho, the
// separation in arcseconds, never negative.
void ApparentPosition(Real t, Real P, Real T, Real e, Real a, Real i, Real Node,
                      Real Omega, Real& Rho, Real& Theta, Real& EccAnomaly);

// What ApparentPosition works out from the elements alone, made once for an
// orbit whose position is wanted at many epochs.
struct OrbitConstants {
  Real T = 0, e = 0, a = 0, Node = 0;
  Real meanMotion = 0;  // 360 / P, degrees a year
  Real eDeg = 0;        // e in degrees, for Kepler's equation
  Real k = 0;           // sqrt((1 + e) / (1 - e)), for the true anomaly
  Real omegaRad = 0;    // Omega in radians
  Real cosI = 0;        // cos i
};
OrbitConstants OrbitConstantsOf(Real P, Real T, Real e, Real a, Real i, Real Node, Real Omega);

// ApparentPosition at epoch t from the constants of an orbit: the same bits
// and the same floating-point flags, except those the constants raised once
// (P = 0 raises division by zero when they are made).
void ApparentPosition(const OrbitConstants& orbit, Real t, Real& Rho, Real& Theta, Real& EccAnomaly);

// ApparentPosition(orbit, t[j], Rho[j], Theta[j], EccAnomaly[j]) for each j:
// the same bits and flags, the epochs worked in lock-step, which overlaps
// their chains of dependent steps (faster than one epoch after another).
void ApparentPositions(const OrbitConstants& orbit, const Real t[kLockstepEpochs], Real Rho[kLockstepEpochs],
                       Real Theta[kLockstepEpochs], Real EccAnomaly[kLockstepEpochs]);
