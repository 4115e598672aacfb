#include "orbit/ephemeris.h"
// (stub)
void ApparentPosition(Real, Real, Real, Real, Real, Real, Real, Real, Real& Rho, Real& Theta,
                      Real& EccAnomaly) {
  EccAnomaly = 0;
  Theta = 0;
  Rho = 0;
}
