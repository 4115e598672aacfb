// The posterior likelihood's inner steps, written once for a plain double
// and for the lanes of a vector register: included by posterior.cpp (one
// orbit at a time) and posterior_avx2.cpp (4 orbits at a time, built for
// AVX2 and FMA). Everything here has internal linkage, so that code built
// for AVX2 never stands in for the baseline's.
#pragma once

#include <algorithm>
#include <cmath>

#include "fit/posterior.h"

namespace {

// Starting values of Kepler's equation over e in [0, 1] and M in [0, π],
// for bilinear interpolation: within a few 1e-3 rad of the root except near
// e = 1 and M = 0, where the Newton steps fall back to the fit's monotone
// solver.
constexpr int kKeplerRowsE = 64, kKeplerColumnsM = 256;
using KeplerStartTable = Real[kKeplerRowsE + 1][kKeplerColumnsM + 1];

// The maths of one value: a double.
struct ScalarMaths {
  static Real Min(Real a, Real b) { return std::min(a, b); }
  static Real Abs(Real x) { return std::fabs(x); }
  static Real Log(Real x) { return std::log(x); }
  static Real Exp(Real x) { return std::exp(x); }
};

// sin and cos of a Newton step of Kepler's equation, |step| < 0.1, by
// their series: no libm call. Within step⁷/5040 (to a double's rounding
// below 0.01, where the steps from the table's start lie). By products, not
// divisions, which cost many times as much in the vector unit.
template <class V>
inline void SmallStepSinCos(V step, V& sin_step, V& cos_step) {
  const V d2 = step * step;
  sin_step = step * (1 - d2 * (1.0 / 6) * (1 - d2 * (1.0 / 20)));
  cos_step = 1 - d2 * 0.5 * (1 - d2 * (1.0 / 12) * (1 - d2 * (1.0 / 30)));
}

// One measurement's -χ²/2 for an orbit at eccentric anomaly E (given as
// sin E, cos E) of eccentricity e, β = sqrt(1 - e²), Thiele–Innes constants
// A, B, F, G (arcsec); with `flip` the equal mixture of the measure as
// given and turned by 180°. V is a double or a vector of lanes (GCC's
// vector extension, whose arithmetic rounds lane by lane as a double's
// does); Maths gives its min, abs, log and exp.
// A sky position (x east, y north, arcsec, before the precession shift)
// along and across measurement m's direction, in its frame, unweighted.
template <class V>
inline void AlongAcross(const fit_detail::LikelihoodRow& m, V x0, V y0, V& along, V& across) {
  const V xm = x0 * m.cos_shift + y0 * m.sin_shift, ym = y0 * m.cos_shift - x0 * m.sin_shift;
  along = m.sin_theta * xm + m.cos_theta * ym;
  across = m.cos_theta * xm - m.sin_theta * ym;
}

template <class V, class Maths>
inline V MeasureTerm(const fit_detail::LikelihoodRow& m, V sinE, V cosE, V e, V beta, V A, V B, V F, V G,
                     bool flip) {
  const V X = cosE - e, Y = beta * sinE;
  V along, offset;
  AlongAcross(m, B * X + G * Y, A * X + F * Y, along, offset);
  const V across = m.w_across * offset;
  const V r0 = m.w_along * (m.rho - along);
  const V chi2 = r0 * r0 + across * across;
  if (!flip) return -0.5 * chi2;
  const V f0 = m.w_along * (-m.rho - along);
  const V chi2_flip = f0 * f0 + across * across;
  const V low = Maths::Min(chi2, chi2_flip);
  return -0.5 * low + Maths::Log(0.5 * (1 + Maths::Exp(-0.5 * Maths::Abs(chi2 - chi2_flip))));
}

}  // namespace

// Orbits laid out lane by lane for the 4-lane kernel: what the likelihood
// needs of each, and its sum.
struct LikelihoodBlock {
  static constexpr size_t kSize = 64;  // a multiple of 4
  Real n[kSize], T[kSize], e[kSize], beta[kSize];  // rad/yr, years, 1, 1
  Real axis[kSize], inclination[kSize], node[kSize], omega[kSize];  // arcsec, degrees
  Real sum[kSize];  // in: where each sum starts (the velocities' term or 0); out: the log-likelihood
};

// The log-likelihoods of the first `count` orbits of `block` (a multiple of
// 4, up to kSize) over `rows`, 4 orbits at a time: lane by lane the same
// steps as the one-orbit path but for the sines and cosines of the angles
// and of Kepler's start, which come from libmvec. Built
// with -mavx2 -mfma (CMakeLists.txt); called only where the processor has
// them.
void LikelihoodBlockAvx2(const KeplerStartTable& table, const fit_detail::LikelihoodRow* rows, size_t row_count,
                         bool flip, LikelihoodBlock& block, size_t count);
