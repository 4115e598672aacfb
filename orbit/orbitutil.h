// Angle and arithmetic helpers, Kepler's equation and the anomalies, and the
// apparent eccentricity. Pure functions of their arguments: no state, no I/O.
//
// Angles are in degrees at every interface; radians only as the arguments and
// results of sine, cosine, tangent and arctangent. Intermediates inside a
// routine are held at extended precision (long double, 64-bit significand on
// x86-64) where noted; what is returned is a Real.
#pragma once

#include <cstdint>

#include "base/real.h"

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
// The same with RadToDeg(e) worked out by the caller, once for an orbit:
// the same bits.
Real SolveKepler(Real M, Real e, Real eDeg);

// Epochs worked in lock-step by the routines that take several at once.
constexpr int kLockstepEpochs = 4;

// SolveKepler(M[j], e, eDeg) for each j: the same bits and the same
// floating-point flags, the lanes' steps taken in turn (faster than one
// after the other). Leaves LastKeplerIterations alone.
void SolveKeplerLockstep(const Real M[kLockstepEpochs], Real e, Real eDeg, Real E[kLockstepEpochs]);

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
