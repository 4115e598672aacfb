#include "orbit/sky_position.h"

#include <cfenv>
#include <cmath>

#include "base/faults.h"
#include "base/real_text.h"
#include "orbit/ephemeris.h"

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

}  // namespace

Real PositionAnglePrecession(Real ra_degrees, Real dec_degrees, Real years) {
  long double ra = ra_degrees * kPi / 180.0L;
  long double dec = dec_degrees * kPi / 180.0L;
  return RoundToReal(0.00557L * std::sin(ra) / std::cos(dec) * years);
}

void PositionAt(const OrbitElements& el, const Precession& precession, Real epoch,
                EphemerisRow& row) {
  Real rho, theta, ecc_anomaly;
  ApparentPosition(epoch, el.period, el.periastron, el.eccentricity, el.axis, el.inclination,
                   el.node, el.longitude, rho, theta, ecc_anomaly);
  if (precession.on) {
    Real correction =
        PositionAnglePrecession(precession.ra, precession.dec, epoch - precession.equinox);
    if (std::isinf(correction)) {
      // Beyond a Real: an overflow, not the invalid operation that
      // reducing an infinity into one turn would raise.
      std::feraiseexcept(FE_OVERFLOW);
      correction = 0;
    }
    theta = std::fmod(theta + correction, 360.0);
    if (theta < 0) theta += 360;
    if (theta >= 360) theta = 0;  // -1e-17 + 360 rounds to 360
  }
  row = {epoch, theta, rho, ecc_anomaly};
}

int ComputeEphemerisRow(const OrbitElements& el, const Precession& precession, Real epoch,
                        EphemerisRow& row) {
  ClearArithmeticFaults();
  PositionAt(el, precession, epoch, row);
  return ArithmeticFaultCode();
}
