// Where the companion stands at one epoch, as the commands report it: the
// apparent position of the orbit model, with θ referred to the equinox of
// the epoch when the star's place on the sky is known.
#pragma once

#include "base/real.h"
#include "orbit/elements.h"
#include "orbit/orbitutil.h"

// Referring θ to the equinox of each epoch: Δθ = 0.00557° sin α sec δ
// (t - equinox), applied when `on`.
struct Precession {
  bool on = false;
  Real ra = 0;   // degrees
  Real dec = 0;  // degrees, strictly between -90 and 90
  Real equinox = 2000;
};

// A Precession with its star's rate worked out once: the correction at an
// epoch is then one product, the same bits as PositionAnglePrecession.
// Made from a Precession wherever one is passed, so that a single position
// needs nothing more; loops over many epochs make it once.
class StarPrecession {
 public:
  StarPrecession(const Precession& precession);  // NOLINT: implicit on purpose

  bool on() const { return on_; }
  // Δθ at `epoch`, degrees: PositionAnglePrecession(ra, dec, epoch - equinox);
  // beyond a Real, infinity of its sign. 0 when off.
  Real CorrectionAt(Real epoch) const;
  // `theta` (degrees, [0, 360]) with the correction at `epoch` added, in
  // [0, 360); when off, `theta` itself. A correction beyond a Real raises the
  // overflow flag and leaves `theta` as it is.
  Real Refer(Real theta, Real epoch) const;

 private:
  bool on_;
  long double rate_;  // degrees a year
  Real equinox_;
};

struct EphemerisRow {
  Real epoch = 0;        // Besselian years
  Real theta = 0;        // degrees, [0, 360)
  Real rho = 0;          // arcseconds
  Real ecc_anomaly = 0;  // degrees
};

// Change of the position angle by precession between the equinox of the
// elements and an epoch, degrees: 0.00557 deg * sin(ra) * sec(dec) * years,
// with ra and dec in degrees and years = epoch - equinox. Add it to a
// position angle referred to the equinox of the elements to refer it to the
// equinox of the epoch.
Real PositionAnglePrecession(Real ra_degrees, Real dec_degrees, Real years);

// Its rate, degrees a year, unrounded: 0.00557 deg * sin(ra) * sec(dec). The
// change over `years` is RoundToReal(rate * years), the same bits as
// PositionAnglePrecession, so that a star's rate is computed once for all
// its epochs (the extended sine and cosine cost more than an epoch).
long double PositionAnglePrecessionRate(Real ra_degrees, Real dec_degrees);

// ApparentPosition at `epoch` with the precession correction. Faults are
// left in the floating-point flags for the caller to test; a correction
// beyond the range of a Real raises the overflow flag.
void PositionAt(const OrbitElements& elements, const StarPrecession& precession, Real epoch,
                EphemerisRow& row);

// The same from the constants of the orbit (OrbitConstantsOf), made once
// for many epochs: the same row.
struct OrbitConstants;
void PositionAt(const OrbitConstants& orbit, const StarPrecession& precession, Real epoch,
                EphemerisRow& row);

// PositionAt(orbit, precession, epochs[j], rows[j]) for each j, the same
// rows and flags, the epochs worked in lock-step (ApparentPositions).
void PositionsAt(const OrbitConstants& orbit, const StarPrecession& precession,
                 const Real epochs[kLockstepEpochs], EphemerisRow rows[kLockstepEpochs]);

// One row by PositionAt, its faults tested: the run-time error code it
// raised (200, 205, 207) or 0.
int ComputeEphemerisRow(const OrbitElements& elements, const StarPrecession& precession, Real epoch,
                        EphemerisRow& row);
