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

// The helpers are the inline forms of orbitutil_inline.h, which give the bits
// of the documented ones; PositiveMod(x, 360) is ReduceToTurn(x), and the
// true anomaly is TrueAnomaly's formula with its k made once.
void ApparentPosition(const OrbitConstants& o, Real t, Real& Rho, Real& Theta, Real& EccAnomaly) {
  using orbit_inline::DegToRad;
  using orbit_inline::QuadrantAngle;
  using orbit_inline::RadiusVector;
  using orbit_inline::RadToDeg;
  using orbit_inline::ReduceToTurn;
  const Real sinceTurns = o.meanMotion * (t - o.T);
  const Real M = ReduceToTurn(sinceTurns);
  const Real E = SolveKepler(M, o.e, o.eDeg);
  EccAnomaly = E;

  const Real r = RadiusVector(o.a, o.e, E);
  const Real halfAngle = DegToRad(E) / 2;
  const Real nu = RadToDeg(2 * std::atan(o.k * orbit_inline::Tan(halfAngle)));
  const Real u = DegToRad(nu) + o.omegaRad;  // argument of latitude, radians
  const Real X = std::cos(u);
  const Real Y = std::sin(u) * o.cosI;

  const Real phi = QuadrantAngle(X, Y);
  const Real theta = ReduceToTurn(phi + o.Node);
  Theta = theta;

  const Real fromNode = theta - o.Node;
  Rho = Separation(r, X, Y, std::cos(DegToRad(fromNode)), o.Node);
}

void ApparentPosition(Real t, Real P, Real T, Real e, Real a, Real i, Real Node, Real Omega,
                      Real& Rho, Real& Theta, Real& EccAnomaly) {
  ApparentPosition(OrbitConstantsOf(P, T, e, a, i, Node, Omega), t, Rho, Theta, EccAnomaly);
}
