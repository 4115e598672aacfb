// The orbit model against a frozen copy of its earlier, slower form: every
// result, every count of Kepler steps and every fault flag the program reads
// must come out the same to the bit, over millions of random inputs with a
// fixed seed and over the worked cases. The copy in namespace `reference` is
// the yardstick: it is never edited, only compared against.
#include <gtest/gtest.h>

#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "orbit/ephemeris.h"
#include "orbit/orbitutil.h"

// The model as it stood before its fast form, copied without a change.
namespace reference {

// ---- orbit/orbitutil.h (declarations) ----
// Angle and arithmetic helpers, Kepler's equation and the anomalies, and the
// apparent eccentricity. Pure functions of their arguments: no state, no I/O.
//
// Angles are in degrees at every interface; radians only as the arguments and
// results of sine, cosine, tangent and arctangent. Intermediates inside a
// routine are held at extended precision (long double, 64-bit significand on
// x86-64) where noted; what is returned is a Real.



// Tangent of x radians, Sin(x) / Cos(x); large but finite near odd multiples
// of pi/2 (a Real never hits them exactly).
Real Tan(Real x);

// Arcsine in radians for -1 < x <= 1, in (-pi/2, pi/2). At x == 1 exactly it
// returns the Real nearest 1.570796 (not pi/2), a fixed value the position
// angle next to the y axis depends on.
Real ArcSin(Real x);

// Degrees to radians: x / 180 * pi, at extended precision, rounded once.
Real DegToRad(Real x);

// Radians to degrees: x * 360 / 2 / pi, at extended precision, rounded once.
Real RadToDeg(Real x);

// x - m * trunc(x / m), all at extended precision (m != 0). For m > 0 the
// result is 0 or has the sign of x, and its magnitude is below m.
Real Remainder(Real x, Real m);

// trunc(x) + 1 as a signed 32-bit integer: the smallest integer above x for
// x >= 0. Saturates at the 32-bit limits instead of overflowing; NaN gives 1.
int32_t TruncPlusOne(Real x);

// sqrt(x*x + y*y) at extended precision, rounded once.
Real Hypot(Real x, Real y);

// Polar angle of (x, y) in degrees, from +x toward +y, in [0, 360].
// (0, 0) gives 0; next to the y axis the fixed ArcSin value at 1 gives
// 89.99998128 and its mirror images.
Real QuadrantAngle(Real x, Real y);

// x moved by whole periods into one period (m > 0): [0, m) for x > 0,
// (0, m] for x <= 0, so 0 and negative multiples of m give m. For x at or
// below -(2^31 - 1) * m, past the 32-bit count of periods, the reduction is
// exact instead (fmod). Infinity or NaN give NaN.
Real PositiveMod(Real x, Real m);

// Eccentric anomaly in degrees for mean anomaly M in degrees (in [0, 360] as
// called) and eccentricity 0 <= e < 1; the result lies in [0, 360].
// For e <= 0.97: Newton's method from E = M, tolerance 1e-5 degrees, the last
// iterate returned (at most ten steps for M in [0, 360]). Above 0.97, where
// that iteration crawls or runs away: M folded into [0, 180], Markley's cubic
// start, then Halley steps kept inside a bracket of the root (Newton or
// bisection when a step would leave it), two steps for every M and every
// e up to the largest Real below 1, within 1e-12 degrees of the root.
// Every loop is capped, so it never loops without end, whatever the input.
Real SolveKepler(Real M, Real e);

// Number of iterations the last SolveKepler call on this thread took (for
// tests and benchmarks).
int LastKeplerIterations();

// True anomaly in degrees, in [-180, 180], from eccentricity e and eccentric
// anomaly E in degrees, by the half-angle formula.
Real TrueAnomaly(Real e, Real E);

// Radius vector a * (1 - e cos E), in the unit of a; E in degrees.
Real RadiusVector(Real a, Real e, Real E);

// Eccentricity of the projected ellipse from e, the longitude of periastron
// omega and the inclination i (degrees); in [0, 1] for 0 <= e < 1.
Real ApparentEccentricity(Real e, Real omega, Real i);

// ---- orbit/ephemeris.h (declaration) ----
// The apparent position of the companion at an epoch.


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

// ---- orbit/orbitutil.cpp ----
namespace {

// The extended value nearest pi (significand C90FDAA22168C235, exponent 1).
constexpr Extended kPi = 0xC.90FDAA22168C235p-2L;

// ArcSin's result at exactly 1: the Real nearest 1.570796, not pi/2.
constexpr Real kArcSinOfOne = 1.570796;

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
Real SolveKeplerFromMeanAnomaly(Real M, Real e) {
  const Real eDeg = RadToDeg(e);
  Real E = M;
  Real previous;
  int steps = 0;
  do {
    previous = E;
    const Real x = DegToRad(E);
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
  const Real pi = static_cast<Real>(kPi);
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
  const Real pi = static_cast<Real>(kPi);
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

// The sine, cosine and arctangent of the helpers below are the Real ones of
// the standard library: accurate to a Real, and several times faster than the
// extended ones, which would dominate the cost of an epoch. The arithmetic
// around them stays extended.

Real Tan(Real x) { return static_cast<Real>(static_cast<Extended>(std::sin(x)) / std::cos(x)); }

Real ArcSin(Real x) {
  if (x == 1) return kArcSinOfOne;
  const Extended ex = x;
  const Extended square = ex * ex;
  const Extended root = std::sqrt(1 - square);
  return std::atan(static_cast<Real>(ex / root));
}

Real DegToRad(Real x) { return static_cast<Real>(static_cast<Extended>(x) / 180 * kPi); }

Real RadToDeg(Real x) { return static_cast<Real>(static_cast<Extended>(x) * 360 / 2 / kPi); }

Real Remainder(Real x, Real m) {
  const Extended quotient = static_cast<Extended>(x) / m;
  const Extended fraction = quotient - std::trunc(quotient);
  return static_cast<Real>(fraction * m);
}

int32_t TruncPlusOne(Real x) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  if (std::isnan(x)) return 1;  // as if 0
  const Real whole = std::trunc(x);
  if (whole >= kMax) return kMax;
  if (whole < kMin) return kMin;  // whole + 1 <= kMin
  return static_cast<int32_t>(whole) + 1;
}

Real Hypot(Real x, Real y) {
  const Extended ex = x;
  const Extended ey = y;
  return static_cast<Real>(std::sqrt(ex * ex + ey * ey));
}

Real QuadrantAngle(Real x, Real y) {
  if (x == 0 && y == 0) return 0;
  if (y == 0 && x > 0) return 0;
  if (y == 0 && x < 0) return 180;
  if (x == 0 && y < 0) return 270;
  if (x == 0 && y > 0) return 90;
  const Real ratio = static_cast<Real>(static_cast<Extended>(std::fabs(y)) / Hypot(x, y));
  const Extended phi = RadToDeg(ArcSin(ratio));
  if (x > 0 && y > 0) return static_cast<Real>(phi);
  if (x > 0 && y < 0) return static_cast<Real>(360 - phi);
  if (x < 0 && y > 0) return static_cast<Real>(180 - phi);
  return static_cast<Real>(180 + phi);
}

Real PositiveMod(Real x, Real m) {
  if (x > 0) return Remainder(x, m);
  const Real periods = static_cast<Real>(std::fabs(static_cast<Extended>(x) / m));
  if (periods < std::numeric_limits<int32_t>::max()) {
    const Real count = TruncPlusOne(periods);
    return static_cast<Real>(x - (static_cast<Extended>(count) * -1) * m);
  }
  // Too many periods for the 32-bit count (an epoch some 2e9 periods before
  // the periastron epoch), or not a number at all. Here the quotient rounded
  // to a Real can miss the count by one or more, so reduce without a count:
  // fmod is exact and lies in (-m, 0], and adding m lands in (0, m].
  return std::fmod(x, m) + m;
}

Real SolveKepler(Real M, Real e) {
  if (!(e > kPlainNewtonLimit)) return SolveKeplerFromMeanAnomaly(M, e);
  // The solver works on [0, 180]; the other half turn is its mirror image,
  // and 360 - M is exact there. M = 360 therefore still gives 360.
  const bool mirrored = M > 180;
  const Real folded = mirrored ? 360 - M : M;
  const Real E = RadToDeg(SolveKeplerSafeguarded(DegToRad(folded), e, DegToRad(kKeplerTolerance)));
  return mirrored ? 360 - E : E;
}

int LastKeplerIterations() { return last_kepler_iterations; }

Real TrueAnomaly(Real e, Real E) {
  const Real k = std::sqrt((e + 1) / (1 - e));
  const Real halfAngle = DegToRad(E) / 2;
  const Real t = k * Tan(halfAngle);
  return RadToDeg(2 * std::atan(t));
}

Real RadiusVector(Real a, Real e, Real E) { return a * (1 - e * std::cos(DegToRad(E))); }

Real ApparentEccentricity(Real e, Real omega, Real i) {
  const Real w = DegToRad(omega);
  const Real incl = DegToRad(i);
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

// ---- orbit/ephemeris.cpp ----
namespace {

// Below this |cos(theta - Node)| the companion is within about 0.06 degrees
// of the line across the nodes (u near 90 or 270), where r cos u and
// cos(theta - Node) both nearly vanish and their quotient loses its digits
// (next to the y axis theta carries ArcSin's fixed value, which does not
// match X at all). There the separation is r * sqrt(X^2 + Y^2), the same
// quantity without the cancellation; at the switch both agree to ~1e-10.
constexpr Real kSeparationQuotientLimit = 1e-3;

// Separation in the unit of r from the sky components X, Y (units of r) and
// the cosine of the position angle counted from the node.
constexpr Real kNodeAngleLimit = 1e6;
Real Separation(Real r, Real X, Real Y, Real cosFromNode, Real Node) {
  if (std::fabs(cosFromNode) < kSeparationQuotientLimit || !(std::fabs(Node) <= kNodeAngleLimit)) return static_cast<Real>(r * static_cast<Extended>(Hypot(X, Y)));
  return static_cast<Real>(static_cast<Extended>(r) * X / cosFromNode);
}

}  // namespace

void ApparentPosition(Real t, Real P, Real T, Real e, Real a, Real i, Real Node, Real Omega,
                      Real& Rho, Real& Theta, Real& EccAnomaly) {
  const Real meanMotion = 360 / P;  // degrees a year; P = 0 raises division by zero
  const Real sinceTurns = meanMotion * (t - T);
  const Real M = PositiveMod(sinceTurns, 360);
  const Real E = SolveKepler(M, e);
  EccAnomaly = E;

  const Real r = RadiusVector(a, e, E);
  const Real nu = TrueAnomaly(e, E);
  const Real u = DegToRad(nu) + DegToRad(Omega);  // argument of latitude, radians
  const Real X = std::cos(u);
  const Real Y = std::sin(u) * std::cos(DegToRad(i));

  const Real phi = QuadrantAngle(X, Y);
  const Real theta = PositiveMod(phi + Node, 360);
  Theta = theta;

  const Real fromNode = theta - Node;
  Rho = Separation(r, X, Y, std::cos(DegToRad(fromNode)), Node);
}

}  // namespace reference

namespace {

// Under the sanitizers (and in unoptimised builds) the same checks run on a
// tenth of the inputs, to keep the suite's time in bounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kScaleDown = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kScaleDown = 10;
#elif !defined(__OPTIMIZE__)
constexpr int kScaleDown = 10;
#else
constexpr int kScaleDown = 1;
#endif
#elif !defined(__OPTIMIZE__)
constexpr int kScaleDown = 10;
#else
constexpr int kScaleDown = 1;
#endif

// The flags the program tests after an epoch (division by zero, overflow,
// invalid operation).
constexpr int kFaultFlags = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

// What one call gives back: up to three Reals, the Kepler step count where
// there is one, and the fault flags it raised.
struct Outcome {
  Real value[3] = {0, 0, 0};
  int steps = 0;
  int flags = 0;
};

uint64_t Bits(Real x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

bool SameBits(const Outcome& a, const Outcome& b) {
  for (int k = 0; k < 3; ++k) {
    if (Bits(a.value[k]) != Bits(b.value[k])) return false;
  }
  return a.steps == b.steps && a.flags == b.flags;
}

std::string Hex(Real x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

std::string Describe(const Outcome& o) {
  std::string text;
  for (Real v : o.value) text += Hex(v) + " ";
  return text + "steps " + std::to_string(o.steps) + " flags " + std::to_string(o.flags);
}

// Runs `call` with the flags cleared first and read after. The calls under
// test sit behind functions that are never inlined, so no arithmetic of
// theirs can move across the flag reads.
Outcome Measure(const std::function<void(Outcome&)>& call) {
  Outcome o;
  std::feclearexcept(FE_ALL_EXCEPT);
  call(o);
  o.flags = std::fetestexcept(kFaultFlags);
  return o;
}

// ---- the inputs ---------------------------------------------------------

class Inputs {
 public:
  explicit Inputs(uint64_t seed) : random_(seed) {}

  Real Uniform(Real low, Real high) { return std::uniform_real_distribution<Real>(low, high)(random_); }
  int Integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(Real p) { return Uniform(0, 1) < p; }
  Real Sign() { return Chance(0.5) ? 1 : -1; }
  Real PowerOfTen(Real low, Real high) { return std::pow(10.0, Uniform(low, high)); }

  template <typename T>
  T Pick(const std::vector<T>& values) {
    return values[static_cast<size_t>(Integer(0, static_cast<int>(values.size()) - 1))];
  }

  // Any bit pattern: every finite Real, the subnormals, infinities and NaNs.
  Real AnyBits() {
    const uint64_t bits = random_();
    Real x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  }

  // An eccentricity of an ellipse, weighted toward the switch at 0.97 and
  // the nearly parabolic orbits above it.
  Real Eccentricity() {
    const Real u = Uniform(0, 1);
    if (u < 0.30) return Uniform(0, 1);
    if (u < 0.45) return Uniform(0.95, 0.99);
    if (u < 0.50) return Steps(0.97, Integer(-3, 3));
    if (u < 0.75) return Uniform(0.97, 1);
    if (u < 0.95) return 1 - PowerOfTen(-9.5, -1);
    return Pick<Real>({0, 1e-300, 0.1, 0.5, 0.9, 0.97, 0.999, 0.999999, std::nextafter(1.0, 0.0)});
  }

  // An eccentricity that describes no ellipse.
  Real EccentricityOutsideTheModel() {
    return Pick<Real>({1, std::nextafter(1.0, 2.0), 1.2, 2, -0.5, -1e-300, Uniform(1, 3), -Uniform(0, 1)});
  }

  // An angle in degrees: mostly within a turn or two, some on and next to
  // the axes, some large.
  Real Angle() {
    const Real u = Uniform(0, 1);
    if (u < 0.45) return Uniform(-360, 720);
    if (u < 0.60) return Integer(-8, 8) * 90.0 + NearZero();
    if (u < 0.75) return Uniform(-1e5, 1e5);
    if (u < 0.90) return Uniform(0, 360);
    return Sign() * PowerOfTen(-300, 15);
  }

  // A small offset, often exactly 0.
  Real NearZero() {
    return Pick<Real>(
        {0, 0, 0, 1e-12, -1e-12, 1e-6, -1e-6, Uniform(-1e-3, 1e-3), Sign() * PowerOfTen(-300, -15)});
  }

  // A period in years, of either sign.
  Real Period() {
    const Real u = Uniform(0, 1);
    Real magnitude;
    if (u < 0.6) {
      magnitude = PowerOfTen(-1, 3);
    } else if (u < 0.8) {
      magnitude = Integer(1, 100);
    } else if (u < 0.9) {
      magnitude = PowerOfTen(-6, 8);
    } else {
      magnitude = Pick<Real>({10, 39, 0.5, 1, 360, 1e-305});
    }
    return (Chance(0.2) ? -1 : 1) * magnitude;
  }

  // An epoch near the periastron epoch T (on it, on whole periods from it,
  // a hair beside them) or far from it, past the 32-bit count of turns.
  Real Epoch(Real P, Real T) {
    const Real u = Uniform(0, 1);
    if (u < 0.30) return T + P * Uniform(-3, 3);
    if (u < 0.45) return T + P * Integer(-5, 5);
    if (u < 0.55) return T + P * Integer(-5, 5) + std::fabs(P) * NearZero();
    if (u < 0.65) return T;
    if (u < 0.80) return Uniform(1800, 2200);
    if (u < 0.90) return T + P * Uniform(-1e7, 1e7);
    return T + P * Sign() * PowerOfTen(7, 12);
  }

  Real MeanAnomaly() {
    const Real u = Uniform(0, 1);
    if (u < 0.80) return Uniform(0, 360);
    if (u < 0.90) return Integer(0, 4) * 90.0 + std::fabs(NearZero()) * (Chance(0.5) ? 1 : -1);
    return Pick<Real>({0, 180, 360, 1e-300, std::nextafter(360.0, 0.0), std::nextafter(180.0, 0.0), 337.4});
  }

 private:
  static Real Steps(Real x, int count) {
    for (; count > 0; --count) x = std::nextafter(x, 2.0);
    for (; count < 0; ++count) x = std::nextafter(x, -2.0);
    return x;
  }

  std::mt19937_64 random_;
};

// ---- ApparentPosition ---------------------------------------------------

struct Orbit {
  Real t, P, T, e, a, i, Node, Omega;
};

std::string Describe(const Orbit& o) {
  return "t " + Hex(o.t) + " P " + Hex(o.P) + " T " + Hex(o.T) + " e " + Hex(o.e) + " a " + Hex(o.a) +
         " i " + Hex(o.i) + " Node " + Hex(o.Node) + " Omega " + Hex(o.Omega);
}

[[gnu::noinline]] void CurrentPosition(const Orbit& o, Outcome& out) {
  ApparentPosition(o.t, o.P, o.T, o.e, o.a, o.i, o.Node, o.Omega, out.value[0], out.value[1], out.value[2]);
  out.steps = LastKeplerIterations();
}

[[gnu::noinline]] void ReferencePosition(const Orbit& o, Outcome& out) {
  reference::ApparentPosition(o.t, o.P, o.T, o.e, o.a, o.i, o.Node, o.Omega, out.value[0], out.value[1],
                              out.value[2]);
  out.steps = reference::LastKeplerIterations();
}

// Compares both forms on each orbit; reports the first few that differ.
void ExpectSamePositions(const std::string& family, const std::function<Orbit(Inputs&)>& make, int count,
                         uint64_t seed) {
  Inputs inputs(seed);
  int differing = 0;
  for (int k = 0; k < count; ++k) {
    const Orbit orbit = make(inputs);
    const Outcome expected = Measure([&](Outcome& o) { ReferencePosition(orbit, o); });
    const Outcome got = Measure([&](Outcome& o) { CurrentPosition(orbit, o); });
    if (SameBits(expected, got)) continue;
    if (++differing <= 5) {
      ADD_FAILURE() << family << " #" << k << ": " << Describe(orbit) << "\n  expected rho theta E "
                    << Describe(expected) << "\n  got                 " << Describe(got);
    }
  }
  EXPECT_EQ(differing, 0) << family << ": " << differing << " of " << count << " orbits differ";
}

struct PositionFamily {
  std::string name;
  int count;
  std::function<Orbit(Inputs&)> make;
};

TEST(ModelIdentity, ApparentPositionOverRandomOrbits) {
  const auto ordinary = [](Inputs& in) {
    Orbit o;
    o.P = in.Period();
    o.T = in.Uniform(1800, 2200);
    o.t = in.Epoch(o.P, o.T);
    o.e = in.Eccentricity();
    o.a = in.PowerOfTen(-3, 3);
    o.i = in.Angle();
    o.Node = in.Angle();
    o.Omega = in.Angle();
    return o;
  };
  const std::vector<PositionFamily> families = {
      {"random orbits", 1'200'000, ordinary},
      {"nearly parabolic orbits", 400'000,
       [&](Inputs& in) {
         Orbit o = ordinary(in);
         o.e = 1 - in.PowerOfTen(-9.5, -1.5);
         return o;
       }},
      {"next to the line across the nodes", 300'000,
       [&](Inputs& in) {
         Orbit o = ordinary(in);
         o.Omega = in.Pick<Real>({90, 270, -90}) + in.NearZero();
         o.i = in.Chance(0.3) ? in.Pick<Real>({0, 90, 180, 60}) : o.i;
         o.t = in.Chance(0.5) ? o.T + o.P * in.Integer(-2, 2) : o.t;
         return o;
       }},
      {"far from the periastron epoch", 200'000,
       [&](Inputs& in) {
         Orbit o = ordinary(in);
         o.t = o.T + o.P * in.Sign() * in.PowerOfTen(6, 15);
         return o;
       }},
      {"outside the model and arithmetic faults", 100'000,
       [&](Inputs& in) {
         Orbit o = ordinary(in);
         switch (in.Integer(0, 6)) {
           case 0: o.e = in.EccentricityOutsideTheModel(); break;
           case 1: o.P = 0; break;
           case 2: o.P = in.Sign() * 1e-305; break;
           case 3: o.T = -1.7e308; o.t = 1.7e308; break;
           case 4: o.t = std::numeric_limits<Real>::quiet_NaN(); break;
           case 5: o.i = in.Sign() * std::numeric_limits<Real>::infinity(); break;
           default: o.Node = in.AnyBits(); o.Omega = in.AnyBits(); break;
         }
         return o;
       }},
  };
  uint64_t seed = 20261222;
  for (const auto& family : families) {
    ExpectSamePositions(family.name, family.make, family.count / kScaleDown, seed++);
  }
}

TEST(ModelIdentity, ApparentPositionWorkedCases) {
  // P = 10, T = 2000, e = 0.5, a = 1, i = 60, Node = 30, omega = 45 unless a
  // row says otherwise.
  struct Case {
    std::string name;
    Orbit orbit;
  };
  const Orbit base{2002, 10, 2000, 0.5, 1, 60, 30, 45};
  const auto faceOnCircle = [](Orbit& o) {
    o.e = 0;
    o.i = 0;
    o.Node = 0;
    o.Omega = 0;
    o.a = 2;
  };
  auto with = [&](Real t, void (*change)(Orbit&)) {
    Orbit o = base;
    o.t = t;
    if (change) change(o);
    return o;
  };
  const std::vector<Case> cases = {
      {"t 2002", with(2002, nullptr)},
      {"t 2002 retrograde", with(2002, [](Orbit& o) { o.i = 120; })},
      {"t 2008", with(2008, nullptr)},
      {"at periastron", with(2000, nullptr)},
      {"one period before", with(1990, nullptr)},
      {"one period after", with(2010, nullptr)},
      {"apastron", with(2005, nullptr)},
      {"theta wraps past 360", with(1999, nullptr)},
      {"period 39, one period on", with(2039, [](Orbit& o) { o.P = 39; })},
      {"face-on circle", with(2002, faceOnCircle)},
      {"face-on circle at periastron", with(2000, faceOnCircle)},
      {"edge-on circle", with(2002, [](Orbit& o) { o.e = 0; o.a = 2; o.i = 90; o.Node = 10; o.Omega = 0; })},
      {"across the nodes at M 0", with(2010, [](Orbit& o) { o.Omega = 90; })},
      {"across the nodes at periastron", with(2000, [](Orbit& o) { o.Omega = 90; })},
      {"zero period", with(2002, [](Orbit& o) { o.P = 0; })},
      {"eccentricity 1", with(2002, [](Orbit& o) { o.e = 1; })},
      {"eccentricity 1.2", with(2002, [](Orbit& o) { o.e = 1.2; })},
      {"runaway of the plain iteration", with(2000 + 337.4 / 36, [](Orbit& o) { o.e = 0.9999; })},
  };
  for (const auto& c : cases) {
    const Outcome expected = Measure([&](Outcome& o) { ReferencePosition(c.orbit, o); });
    const Outcome got = Measure([&](Outcome& o) { CurrentPosition(c.orbit, o); });
    EXPECT_TRUE(SameBits(expected, got)) << c.name << "\n  expected " << Describe(expected) << "\n  got      "
                                         << Describe(got);
  }
}

// ---- the routines one by one ---------------------------------------------

// Every routine seen as one of three Reals to a Real, so one table holds them.
using Routine = Real (*)(Real, Real, Real);

template <Real (*F)(Real)>
Real TakeOne(Real x, Real, Real) {
  return F(x);
}
template <Real (*F)(Real, Real)>
Real TakeTwo(Real x, Real y, Real) {
  return F(x, y);
}
template <Real (*F)(Real, Real, Real)>
Real TakeThree(Real x, Real y, Real z) {
  return F(x, y, z);
}
template <int32_t (*F)(Real)>
Real TakeOneInteger(Real x, Real, Real) {
  return F(x);
}

// Called through a pointer the compiler cannot see through, so the routine
// runs whole between the flag reads.
Outcome Call(Routine routine, int (*steps)(), const Real (&x)[3]) {
  volatile Routine opaque = routine;
  return Measure([&](Outcome& o) {
    o.value[0] = opaque(x[0], x[1], x[2]);
    if (steps) o.steps = steps();
  });
}

struct RoutineCase {
  std::string name;
  int count;
  std::function<void(Inputs&, Real (&)[3])> make;
  Routine reference;
  Routine current;
  int (*referenceSteps)() = nullptr;
  int (*currentSteps)() = nullptr;
};

TEST(ModelIdentity, EachRoutineOverRandomArguments) {
  using In = Inputs;
  using X = Real (&)[3];
  const std::vector<RoutineCase> cases = {
      {"DegToRad", 300'000, [](In& in, X x) { x[0] = in.Chance(0.5) ? in.AnyBits() : in.Angle(); },
       TakeOne<reference::DegToRad>, TakeOne<::DegToRad>},
      {"RadToDeg", 300'000, [](In& in, X x) { x[0] = in.Chance(0.5) ? in.AnyBits() : in.Uniform(-7, 7); },
       TakeOne<reference::RadToDeg>, TakeOne<::RadToDeg>},
      {"Tan", 300'000, [](In& in, X x) { x[0] = in.Chance(0.3) ? in.AnyBits() : in.Uniform(-3.2, 3.2); },
       TakeOne<reference::Tan>, TakeOne<::Tan>},
      {"ArcSin", 300'000,
       [](In& in, X x) {
         const Real special = in.Pick<Real>({1, -1, 0, std::nextafter(1.0, 0.0)});
         x[0] = in.Chance(0.1) ? in.AnyBits() : in.Chance(0.1) ? special : in.Uniform(-1, 1);
       },
       TakeOne<reference::ArcSin>, TakeOne<::ArcSin>},
      {"Remainder", 300'000,
       [](In& in, X x) {
         x[0] = in.Chance(0.3) ? in.AnyBits() : in.Sign() * in.PowerOfTen(-5, 20);
         x[1] = in.Chance(0.7) ? 360 : in.Chance(0.5) ? in.AnyBits() : in.Sign() * in.PowerOfTen(-3, 5);
       },
       TakeTwo<reference::Remainder>, TakeTwo<::Remainder>},
      {"TruncPlusOne", 300'000,
       [](In& in, X x) { x[0] = in.Chance(0.5) ? in.AnyBits() : in.Sign() * in.PowerOfTen(-3, 11); },
       TakeOneInteger<reference::TruncPlusOne>, TakeOneInteger<::TruncPlusOne>},
      {"Hypot", 300'000,
       [](In& in, X x) {
         x[0] = in.Chance(0.3) ? in.AnyBits() : in.Uniform(-1, 1);
         x[1] = in.Chance(0.3) ? in.AnyBits() : in.Uniform(-1, 1);
       },
       TakeTwo<reference::Hypot>, TakeTwo<::Hypot>},
      {"QuadrantAngle", 600'000,
       [](In& in, X x) {
         const Real u = in.Uniform(-8, 8);
         x[0] = in.Chance(0.2) ? in.AnyBits() : in.Chance(0.1) ? in.NearZero() : std::cos(u);
         const Real across = std::sin(u) * in.Uniform(-1, 1);
         x[1] = in.Chance(0.2) ? in.AnyBits() : in.Chance(0.1) ? in.NearZero() : across;
       },
       TakeTwo<reference::QuadrantAngle>, TakeTwo<::QuadrantAngle>},
      {"PositiveMod", 600'000,
       [](In& in, X x) {
         const Real u = in.Uniform(0, 1);
         if (u < 0.2) {
           x[0] = in.AnyBits();
         } else if (u < 0.4) {
           x[0] = 360.0 * in.Integer(-10, 10) + in.NearZero();
         } else if (u < 0.5) {
           x[0] = -2147483647.0 * 360 * in.Uniform(0.999999, 1.000001);
         } else {
           x[0] = in.Sign() * in.PowerOfTen(-10, 14);
         }
         x[1] = in.Chance(0.8) ? 360 : in.Chance(0.5) ? in.AnyBits() : in.PowerOfTen(-3, 5);
       },
       TakeTwo<reference::PositiveMod>, TakeTwo<::PositiveMod>},
      {"SolveKepler", 1'000'000,
       [](In& in, X x) {
         x[0] = in.Chance(0.02) ? in.AnyBits() : in.MeanAnomaly();
         x[1] = in.Chance(0.02) ? in.EccentricityOutsideTheModel() : in.Eccentricity();
       },
       TakeTwo<reference::SolveKepler>, TakeTwo<::SolveKepler>, reference::LastKeplerIterations,
       ::LastKeplerIterations},
      {"TrueAnomaly", 500'000,
       [](In& in, X x) {
         x[0] = in.Chance(0.02) ? in.EccentricityOutsideTheModel() : in.Eccentricity();
         x[1] = in.Chance(0.05) ? in.AnyBits() : in.MeanAnomaly();
       },
       TakeTwo<reference::TrueAnomaly>, TakeTwo<::TrueAnomaly>},
      {"RadiusVector", 500'000,
       [](In& in, X x) {
         x[0] = in.Chance(0.05) ? in.AnyBits() : in.PowerOfTen(-3, 3);
         x[1] = in.Chance(0.02) ? in.EccentricityOutsideTheModel() : in.Eccentricity();
         x[2] = in.Chance(0.05) ? in.AnyBits() : in.MeanAnomaly();
       },
       TakeThree<reference::RadiusVector>, TakeThree<::RadiusVector>},
      {"ApparentEccentricity", 500'000,
       [](In& in, X x) {
         x[0] = in.Chance(0.05) ? in.EccentricityOutsideTheModel() : in.Eccentricity();
         x[1] = in.Chance(0.05) ? in.AnyBits() : in.Angle();
         x[2] = in.Chance(0.05) ? in.AnyBits() : in.Angle();
       },
       TakeThree<reference::ApparentEccentricity>, TakeThree<::ApparentEccentricity>},
  };
  uint64_t seed = 1969;
  for (const auto& c : cases) {
    Inputs inputs(seed++);
    int differing = 0;
    const int count = c.count / kScaleDown;
    for (int k = 0; k < count; ++k) {
      Real x[3] = {0, 0, 0};
      c.make(inputs, x);
      const Outcome expected = Call(c.reference, c.referenceSteps, x);
      const Outcome got = Call(c.current, c.currentSteps, x);
      if (SameBits(expected, got)) continue;
      if (++differing <= 5) {
        ADD_FAILURE() << c.name << " #" << k << " (" << Hex(x[0]) << ", " << Hex(x[1]) << ", " << Hex(x[2])
                      << ")\n  expected " << Describe(expected) << "\n  got      " << Describe(got);
      }
    }
    EXPECT_EQ(differing, 0) << c.name << ": " << differing << " of " << count << " arguments differ";
  }
}

}  // namespace
