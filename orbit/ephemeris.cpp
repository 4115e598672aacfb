#include "orbit/ephemeris.h"

#include <cmath>

#include "orbit/orbitutil_inline.h"

namespace {

// Below this |cos(theta - Node)| the companion is within about 0.06 degrees
// of the line across the nodes (u near 90 or 270), where r cos u and
// cos(theta - Node) both nearly vanish and their quotient loses its digits
// (next to the y axis theta carries ArcSin's fixed value, which does not
// match X at all). There the separation is r * sqrt(X^2 + Y^2), the same
// quantity without the cancellation; at the switch both agree to ~1e-10.
constexpr Real kSeparationQuotientLimit = 1e-3;

// Beyond this size of the node angle (degrees) theta - Node no longer
// carries the direction from the node: its rounding error grows to whole
// degrees by 1e16, and the quotient gives any value, negative ones included.
// There too the separation is r * sqrt(X^2 + Y^2).
constexpr Real kNodeAngleLimit = 1e6;

// Separation in the unit of r from the sky components X, Y (units of r), the
// cosine of the position angle counted from the node, and the node angle.
Real Separation(Real r, Real X, Real Y, Real cosFromNode, Real Node) {
  if (std::fabs(cosFromNode) < kSeparationQuotientLimit || !(std::fabs(Node) <= kNodeAngleLimit)) {
    return static_cast<Real>(r * static_cast<Extended>(orbit_inline::Hypot(X, Y)));
  }
  return static_cast<Real>(static_cast<Extended>(r) * X / cosFromNode);
}

}  // namespace

OrbitConstants OrbitConstantsOf(Real P, Real T, Real e, Real a, Real i, Real Node, Real Omega) {
  OrbitConstants c;
  c.T = T;
  c.e = e;
  c.a = a;
  c.Node = Node;
  c.meanMotion = 360 / P;  // degrees a year; P = 0 raises division by zero
  c.eDeg = orbit_inline::RadToDeg(e);
  c.k = std::sqrt((e + 1) / (1 - e));
  c.omegaRad = orbit_inline::DegToRad(Omega);
  c.cosI = std::cos(orbit_inline::DegToRad(i));
  return c;
}

namespace {

// The steps of one epoch, shared by the one-epoch and the lock-step forms.
// The helpers are the inline forms of orbitutil_inline.h, which give the bits
// of the documented ones; PositiveMod(x, 360) is ReduceToTurn(x), and the
// true anomaly is TrueAnomaly's formula with its k made once.

// Mean anomaly at epoch t, degrees.
inline Real MeanAnomalyAt(const OrbitConstants& o, Real t) {
  return orbit_inline::ReduceToTurn(o.meanMotion * (t - o.T));
}

// Radius vector r (unit of a) and the direction (X, Y) in the sky of the
// companion at eccentric anomaly E (degrees), before the node is added.
struct SkyDirection {
  Real r, X, Y;
};
inline SkyDirection SkyDirectionAt(const OrbitConstants& o, Real E) {
  using orbit_inline::DegToRad;
  const Real r = orbit_inline::RadiusVector(o.a, o.e, E);
  const Real halfAngle = DegToRad(E) / 2;
  const Real nu = orbit_inline::RadToDeg(2 * std::atan(o.k * orbit_inline::Tan(halfAngle)));
  const Real u = DegToRad(nu) + o.omegaRad;  // argument of latitude, radians
  return {r, std::cos(u), std::sin(u) * o.cosI};
}

inline Real PositionAngleOf(const OrbitConstants& o, const SkyDirection& d) {
  return orbit_inline::ReduceToTurn(orbit_inline::QuadrantAngle(d.X, d.Y) + o.Node);
}

inline Real SeparationOf(const OrbitConstants& o, const SkyDirection& d, Real theta) {
  const Real fromNode = theta - o.Node;
  return Separation(d.r, d.X, d.Y, std::cos(orbit_inline::DegToRad(fromNode)), o.Node);
}

}  // namespace

void ApparentPosition(const OrbitConstants& o, Real t, Real& Rho, Real& Theta, Real& EccAnomaly) {
  const Real E = SolveKepler(MeanAnomalyAt(o, t), o.e, o.eDeg);
  EccAnomaly = E;
  const SkyDirection d = SkyDirectionAt(o, E);
  Theta = PositionAngleOf(o, d);
  Rho = SeparationOf(o, d, Theta);
}

// Each step for every lane before the next step: the lanes' chains overlap.
void ApparentPositions(const OrbitConstants& o, const Real t[kLockstepEpochs], Real Rho[kLockstepEpochs],
                       Real Theta[kLockstepEpochs], Real EccAnomaly[kLockstepEpochs]) {
  Real M[kLockstepEpochs];
  for (int j = 0; j < kLockstepEpochs; ++j) M[j] = MeanAnomalyAt(o, t[j]);
  SolveKeplerLockstep(M, o.e, o.eDeg, EccAnomaly);
  SkyDirection d[kLockstepEpochs];
  for (int j = 0; j < kLockstepEpochs; ++j) d[j] = SkyDirectionAt(o, EccAnomaly[j]);
  for (int j = 0; j < kLockstepEpochs; ++j) Theta[j] = PositionAngleOf(o, d[j]);
  for (int j = 0; j < kLockstepEpochs; ++j) Rho[j] = SeparationOf(o, d[j], Theta[j]);
}

void ApparentPosition(Real t, Real P, Real T, Real e, Real a, Real i, Real Node, Real Omega,
                      Real& Rho, Real& Theta, Real& EccAnomaly) {
  ApparentPosition(OrbitConstantsOf(P, T, e, a, i, Node, Omega), t, Rho, Theta, EccAnomaly);
}
