/*
 * Builds rows of position angle, separation and eccentric anomaly, with the angle moved to the
 * equinox of each epoch. Constructing a StarPrecession computes the star's rate once; CorrectionAt
 * then needs one product per epoch, and Refer adds it to the orbit model's angle. The single and
 * lock-step paths differ only in how they call that model. The floating-point flags carry any
 * fault out to the caller.
 */
#include "orbit/sky_position.h"

#include <cfenv>
#include <cmath>

#include "base/angles.h"
#include "base/faults.h"
#include "base/real_text.h"
#include "orbit/ephemeris.h"

long double PositionAnglePrecessionRate(Real ra_degrees, Real dec_degrees) {
  long double ra = ra_degrees * kExtendedPi / 180.0L;
  long double dec = dec_degrees * kExtendedPi / 180.0L;
  // At ra 90 and dec 60 this is 0.00557 * 1 / 0.5 = 0.01114 degrees a year; the divisor shrinks
  // towards the poles, so the rate grows without bound there.
  return 0.00557L * std::sin(ra) / std::cos(dec);
}

Real PositionAnglePrecession(Real ra_degrees, Real dec_degrees, Real years) {
  return RoundToReal(PositionAnglePrecessionRate(ra_degrees, dec_degrees) * years);
}

StarPrecession::StarPrecession(const Precession& precession)
    : on_(precession.on),
      rate_(precession.on ? PositionAnglePrecessionRate(precession.ra, precession.dec) : 0),
      equinox_(precession.equinox) {}

Real StarPrecession::CorrectionAt(Real epoch) const {
  return on_ ? RoundToReal(rate_ * (epoch - equinox_)) : 0;
}

Real StarPrecession::Refer(Real theta, Real epoch) const {
  if (!on_) return theta;
  Real correction = CorrectionAt(epoch);
  if (std::isinf(correction)) {
    // Beyond a Real: an overflow, not the invalid operation that reducing
    // an infinity into one turn would raise.
    std::feraiseexcept(FE_OVERFLOW);
    // The angle still passes through OneTurn below, so the result stays finite while the flag
    // reports the fault.
    correction = 0;
  }
  return OneTurn(theta + correction);
}

void PositionAt(const OrbitElements& el, const StarPrecession& precession, Real epoch,
                EphemerisRow& row) {
  Real rho, theta, ecc_anomaly;
  ApparentPosition(epoch, el.period, el.periastron, el.eccentricity, el.axis, el.inclination,
                   el.node, el.longitude, rho, theta, ecc_anomaly);
  row = {epoch, precession.Refer(theta, epoch), rho, ecc_anomaly};
}

void PositionAt(const OrbitConstants& orbit, const StarPrecession& precession, Real epoch,
                EphemerisRow& row) {
  Real rho, theta, ecc_anomaly;
  ApparentPosition(orbit, epoch, rho, theta, ecc_anomaly);
  row = {epoch, precession.Refer(theta, epoch), rho, ecc_anomaly};
}

void PositionsAt(const OrbitConstants& orbit, const StarPrecession& precession,
                 const Real epochs[kLockstepEpochs], EphemerisRow rows[kLockstepEpochs]) {
  Real rho[kLockstepEpochs], theta[kLockstepEpochs], ecc_anomaly[kLockstepEpochs];
  ApparentPositions(orbit, epochs, rho, theta, ecc_anomaly);
  for (int j = 0; j < kLockstepEpochs; ++j)
    rows[j] = {epochs[j], precession.Refer(theta[j], epochs[j]), rho[j], ecc_anomaly[j]};
}

int ComputeEphemerisRow(const OrbitElements& el, const StarPrecession& precession, Real epoch,
                        EphemerisRow& row) {
  // The flags are sticky: without this, a fault left by earlier work would be reported as this
  // row's.
  ClearArithmeticFaults();
  PositionAt(el, precession, epoch, row);
  return ArithmeticFaultCode();
}
