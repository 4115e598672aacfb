// The orbit in plain double precision, through the Thiele–Innes constants:
// the one path for work that needs many positions but not the printed
// digits of ApparentPosition — the fit's search and derivatives, and the
// positions of element samples, whose spread is a Monte Carlo estimate.
// Same inputs, same bits on a build; no extended arithmetic.
#pragma once

#include "base/real.h"
#include "orbit/elements.h"

// Thiele–Innes constants (arcseconds) of the elements: y = A X + F Y,
// x = B X + G Y with X = cos E - e, Y = sqrt(1 - e²) sin E, x = ρ sin θ
// towards the east, y = ρ cos θ towards the north. a in arcseconds, the
// angles in degrees.
struct ThieleInnes {
  Real A = 0, B = 0, F = 0, G = 0;
};
ThieleInnes ThieleInnesOf(Real a, Real i, Real node, Real omega);

// Their formula, from a and the cosine of i and the sines and cosines of
// the node and ω: for a double or a vector of lanes (GCC's vector
// extension, rounding lane by lane as a double does). Internal to each
// file that uses it, so that a copy built for other instructions never
// stands in for another's.
template <class V>
static inline void ThieleInnesFrom(V a, V ci, V sn, V cn, V sw, V cw, V& A, V& B, V& F, V& G) {
  A = a * (cw * cn - sw * sn * ci);
  B = a * (cw * sn + sw * cn * ci);
  F = a * (-sw * cn - cw * sn * ci);
  G = a * (-sw * sn + cw * cn * ci);
}

// The eccentric anomaly of mean anomaly M (radians, any turn) for
// 0 <= e < 1, as its sine and cosine: Newton's method from a start where it
// converges monotonically, to the last bits of a double; capped at 40 steps.
void KeplerSinCos(Real M, Real e, Real& sinE, Real& cosE);

// One orbit made ready for positions at many epochs.
struct PlaneOrbit {
  Real mean_motion = 0;  // degrees a year, 360 / P
  Real periastron = 0;   // years
  Real eccentricity = 0;
  Real beta = 1;      // sqrt(1 - e²)
  Real axis = 0;      // arcseconds
  ThieleInnes unit;   // of a semimajor axis of 1
};
PlaneOrbit PlaneOrbitOf(const OrbitElements& elements);

// θ (degrees, [0, 360)) and ρ (arcseconds) at epoch t, years. Within some
// 1e-12 of ApparentPosition's for e < 1; its mean anomaly is reduced as
// ApparentPosition reduces it, so that an epoch whose phase overflows raises
// the same floating-point flags. A zero axis gives the direction of a unit
// orbit and ρ = 0, as ApparentPosition does.
void PlanePosition(const PlaneOrbit& orbit, Real t, Real& theta, Real& rho);

// The same, with the direction of the position as well: `east` = sin θ,
// `north` = cos θ (0 and 1 where the companion stands on the primary).
void PlanePosition(const PlaneOrbit& orbit, Real t, Real& theta, Real& rho, Real& east,
                   Real& north);
