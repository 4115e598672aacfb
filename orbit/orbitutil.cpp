#include "orbit/orbitutil.h"

#include <cmath>
#include <limits>

#include "orbit/orbitutil_inline.h"

namespace {

// Newton's method stops once a step is no larger than this (degrees).
constexpr Real kKeplerTolerance = 0.00001;

// Above this eccentricity the iteration from E = M is slow or does not settle
// at all; a better start and a safeguarded step take over.
constexpr Real kPlainNewtonLimit = 0.97;

// Caps on the number of steps. The plain iteration needs at most ten for
// e <= 0.97 and M in [0, 360]; the cap only stops a non-finite input from
// looping for ever. The safeguarded solver settles in two; bisection alone
// would narrow its bracket below a Real's resolution within its cap.
constexpr int kPlainNewtonMaxSteps = 100;
constexpr int kSafeguardedMaxSteps = 60;

thread_local int last_kepler_iterations = 0;

// Kepler's equation by Newton's method in degrees, from E = M, exactly as the
// program has always done it: the update at extended precision, each iterate
// a Real, stop when a step is within the tolerance, return the last iterate.
Real SolveKeplerFromMeanAnomaly(Real M, Real e, Real eDeg) {
  Real E = M;
  Real previous;
  int steps = 0;
  do {
    previous = E;
    const Real x = orbit_inline::DegToRad(E);
    const Extended numerator = static_cast<Extended>(M) + static_cast<Extended>(eDeg) * std::sin(x) - E;
    const Extended slope = 1 - static_cast<Extended>(e) * std::cos(x);
    E = static_cast<Real>(E + numerator / slope);
    ++steps;
  } while (!(std::fabs(previous - E) <= kKeplerTolerance) && steps < kPlainNewtonMaxSteps);
  last_kepler_iterations = steps;
  return E;
}

// Markley's cubic starting value for E - e sin E = M, radians, M in [0, pi].
// Its error stays below 4e-4 rad for every e < 1, so that one Halley step
// lands on the root and a second confirms it. NaN is possible only for
// e >= 1, which the caller absorbs.
Real MarkleyStart(Real M, Real e) {
  const Real pi = static_cast<Real>(kExtendedPi);
  const Real alpha = (3 * pi * pi + 1.6 * pi * (pi - M) / (1 + e)) / (pi * pi - 6);
  const Real d = 3 * (1 - e) + alpha * e;
  const Real q = 2 * alpha * d * (1 - e) - M * M;
  const Real r = 3 * alpha * d * (d - 1 + e) * M + M * M * M;
  const Real discriminant = std::fmax(0.0, q * q * q + r * r);
  const Real base = std::fabs(r) + std::sqrt(discriminant);
  const Real w = std::cbrt(base * base);
  return (2 * r * w / (w * w + w * q + q * q) + M) / d;
}

// Root of E - e sin E = M in radians for M in [0, pi] and 0.97 < e < 1:
// Halley's step from Markley's start, kept inside a bracket of the root and
// falling back to Newton's step or bisection when a step would leave it.
Real SolveKeplerSafeguarded(Real M, Real e, Real tolerance) {
  const Real pi = static_cast<Real>(kExtendedPi);
  Real low = M;  // sin E >= 0 on [0, pi], so M <= E <= M + e
  Real high = std::fmin(pi, M + e);
  Real E = MarkleyStart(M, e);
  if (!(E >= low && E <= high)) E = std::isfinite(E) ? std::fmin(std::fmax(E, low), high) : (low + high) / 2;
  int steps = 0;
  while (steps < kSafeguardedMaxSteps) {
    ++steps;
    const Real sinE = std::sin(E);
    const Real slope = 1 - e * std::cos(E);
    const Real f = E - e * sinE - M;
    if (f == 0) break;
    if (f < 0) {
      low = E;
    } else {
      high = E;
    }
    const Real newton = f / slope;
    const Real halleyDivisor = slope - 0.5 * newton * e * sinE;
    Real next = halleyDivisor > 0.5 * slope ? E - f / halleyDivisor : E - newton;
    if (!(next >= low && next <= high)) next = E - newton;
    if (!(next >= low && next <= high)) next = (low + high) / 2;
    const Real step = std::fabs(next - E);
    E = next;
    if (step <= tolerance || low == high) break;
  }
  last_kepler_iterations = steps;
  return E;
}

}  // namespace

// The sine, cosine and arctangent of the helpers are the Real ones of the
// standard library: accurate to a Real, and several times faster than the
// extended ones, which would dominate the cost of an epoch. The arithmetic
// around them stays extended. The helpers themselves are inline, in
// orbitutil_inline.h; these are their entry points for other modules.

Real Tan(Real x) { return orbit_inline::Tan(x); }

Real ArcSin(Real x) { return orbit_inline::ArcSin(x); }

Real DegToRad(Real x) { return orbit_inline::DegToRad(x); }

Real RadToDeg(Real x) { return orbit_inline::RadToDeg(x); }

Real Remainder(Real x, Real m) { return orbit_inline::Remainder(x, m); }

int32_t TruncPlusOne(Real x) { return orbit_inline::TruncPlusOne(x); }

Real Hypot(Real x, Real y) { return orbit_inline::Hypot(x, y); }

Real QuadrantAngle(Real x, Real y) { return orbit_inline::QuadrantAngle(x, y); }

Real PositiveMod(Real x, Real m) { return orbit_inline::PositiveMod(x, m); }

Real SolveKepler(Real M, Real e) { return SolveKepler(M, e, orbit_inline::RadToDeg(e)); }

Real SolveKepler(Real M, Real e, Real eDeg) {
  if (!(e > kPlainNewtonLimit)) return SolveKeplerFromMeanAnomaly(M, e, eDeg);
  // The solver works on [0, 180]; the other half turn is its mirror image,
  // and 360 - M is exact there. M = 360 therefore still gives 360.
  const bool mirrored = M > 180;
  const Real folded = mirrored ? 360 - M : M;
  const Real tolerance = orbit_inline::DegToRad(kKeplerTolerance);
  const Real E = orbit_inline::RadToDeg(SolveKeplerSafeguarded(orbit_inline::DegToRad(folded), e, tolerance));
  return mirrored ? 360 - E : E;
}

int LastKeplerIterations() { return last_kepler_iterations; }

Real TrueAnomaly(Real e, Real E) { return orbit_inline::TrueAnomaly(e, E); }

Real RadiusVector(Real a, Real e, Real E) { return orbit_inline::RadiusVector(a, e, E); }

Real ApparentEccentricity(Real e, Real omega, Real i) {
  const Real w = orbit_inline::DegToRad(omega);
  const Real incl = orbit_inline::DegToRad(i);
  const Extended ee = static_cast<Extended>(e) * e;
  const Extended cosW = std::cos(static_cast<Extended>(w));
  const Extended sinW = std::sin(static_cast<Extended>(w));
  const Extended cosI = std::cos(static_cast<Extended>(incl));
  const Real A = static_cast<Real>((1 - ee * (cosW * cosW)) * (cosI * cosI));
  const Real B = static_cast<Real>(ee * sinW * cosW * cosI);
  const Real C = static_cast<Real>(1 - ee * (sinW * sinW));
  const Extended difference = static_cast<Extended>(A) - C;
  const Real D = static_cast<Real>(difference * difference + (static_cast<Extended>(B) * B) * 4);
  const Extended rootD = std::sqrt(static_cast<Extended>(D));
  return static_cast<Real>(std::sqrt(rootD * 2 / ((static_cast<Extended>(A) + C) + rootD)));
}
