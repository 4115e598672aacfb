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
