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

// One step of Kepler's equation by Newton's method in degrees, exactly as
// the program has always taken it: the update at extended precision, the
// iterate a Real.
inline Real NewtonIterate(Real M, Real e, Real eDeg, Real E) {
  const Real x = orbit_inline::DegToRad(E);
  const Extended numerator = static_cast<Extended>(M) + static_cast<Extended>(eDeg) * std::sin(x) - E;
  const Extended slope = 1 - static_cast<Extended>(e) * std::cos(x);
  return static_cast<Real>(E + numerator / slope);
}

// Whether the iteration stops after the step from `previous` to `E`, the
// `steps`-th: once a step is within the tolerance, or at the cap.
inline bool NewtonSettled(Real previous, Real E, int steps) {
  return std::fabs(previous - E) <= kKeplerTolerance || steps >= kPlainNewtonMaxSteps;
}

// Kepler's equation by Newton's method from E = M, stopping as
// NewtonSettled says; the last iterate is returned.
Real SolveKeplerFromMeanAnomaly(Real M, Real e, Real eDeg) {
  Real E = M;
  Real previous;
  int steps = 0;
  do {
    previous = E;
    E = NewtonIterate(M, e, eDeg, E);
    ++steps;
  } while (!NewtonSettled(previous, E, steps));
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
// The solver's state, so that several roots can be sought in lock-step.
struct BracketedKepler {
  Real M = 0;
  Real low = 0, high = 0;  // the bracket
  Real E = 0;              // the current iterate
  int steps = 0;
  bool done = false;
};

BracketedKepler StartBracketed(Real M, Real e) {
  const Real pi = static_cast<Real>(kExtendedPi);
  BracketedKepler s;
  s.M = M;
  s.low = M;  // sin E >= 0 on [0, pi], so M <= E <= M + e
  s.high = std::fmin(pi, M + e);
  s.E = MarkleyStart(M, e);
  if (!(s.E >= s.low && s.E <= s.high))
    s.E = std::isfinite(s.E) ? std::fmin(std::fmax(s.E, s.low), s.high) : (s.low + s.high) / 2;
  s.done = kSafeguardedMaxSteps <= 0;
  return s;
}

// One step; `done` once the root is hit, a step is within `tolerance`, the
// bracket has closed or the cap is reached.
inline void StepBracketed(BracketedKepler& s, Real e, Real tolerance) {
  ++s.steps;
  const Real sinE = std::sin(s.E);
  const Real slope = 1 - e * std::cos(s.E);
  const Real f = s.E - e * sinE - s.M;
  if (f == 0) {
    s.done = true;
    return;
  }
  if (f < 0) {
    s.low = s.E;
  } else {
    s.high = s.E;
  }
  const Real newton = f / slope;
  const Real halleyDivisor = slope - 0.5 * newton * e * sinE;
  Real next = halleyDivisor > 0.5 * slope ? s.E - f / halleyDivisor : s.E - newton;
  if (!(next >= s.low && next <= s.high)) next = s.E - newton;
  if (!(next >= s.low && next <= s.high)) next = (s.low + s.high) / 2;
  const Real step = std::fabs(next - s.E);
  s.E = next;
  s.done = step <= tolerance || s.low == s.high || s.steps >= kSafeguardedMaxSteps;
}

Real SolveKeplerSafeguarded(Real M, Real e, Real tolerance) {
  BracketedKepler s = StartBracketed(M, e);
  while (!s.done) StepBracketed(s, e, tolerance);
  last_kepler_iterations = s.steps;
  return s.E;
}

// The solver works on [0, 180]; the other half turn is its mirror image,
// and 360 - M is exact there. M = 360 therefore still gives 360.
inline bool Mirrored(Real M) { return M > 180; }
inline Real Folded(Real M) { return Mirrored(M) ? 360 - M : M; }
inline Real Unfolded(Real M, Real E) { return Mirrored(M) ? 360 - E : E; }

// The bracketed solver's tolerance, radians.
inline Real SafeguardedTolerance() { return orbit_inline::DegToRad(kKeplerTolerance); }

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
  const Real folded = orbit_inline::DegToRad(Folded(M));
  return Unfolded(M, orbit_inline::RadToDeg(SolveKeplerSafeguarded(folded, e, SafeguardedTolerance())));
}

// Each lane takes the steps SolveKepler takes, in turn with the others, so
// that the lanes' independent chains of dependent steps overlap in the
// processor; a lane that has settled takes no more.
void SolveKeplerLockstep(const Real M[kLockstepEpochs], Real e, Real eDeg, Real E[kLockstepEpochs]) {
  if (!(e > kPlainNewtonLimit)) {
    bool settled[kLockstepEpochs];
    for (int j = 0; j < kLockstepEpochs; ++j) {
      E[j] = M[j];
      settled[j] = false;
    }
    bool any = true;
    for (int steps = 1; any; ++steps) {
      any = false;
      for (int j = 0; j < kLockstepEpochs; ++j) {
        if (settled[j]) continue;
        const Real previous = E[j];
        E[j] = NewtonIterate(M[j], e, eDeg, E[j]);
        settled[j] = NewtonSettled(previous, E[j], steps);
        any = any || !settled[j];
      }
    }
    return;
  }
  const Real tolerance = SafeguardedTolerance();
  BracketedKepler lanes[kLockstepEpochs];
  for (int j = 0; j < kLockstepEpochs; ++j) lanes[j] = StartBracketed(orbit_inline::DegToRad(Folded(M[j])), e);
  bool any = true;
  while (any) {
    any = false;
    for (BracketedKepler& lane : lanes) {
      if (lane.done) continue;
      StepBracketed(lane, e, tolerance);
      any = any || !lane.done;
    }
  }
  for (int j = 0; j < kLockstepEpochs; ++j) E[j] = Unfolded(M[j], orbit_inline::RadToDeg(lanes[j].E));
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
