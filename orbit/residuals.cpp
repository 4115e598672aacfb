/*
 * Compares measurements with computed positions and gathers statistics of the differences.
 * ResidualAt gets the computed position and hands it to ResidualOf; the residuals then go into
 * ResidualSums, which can be merged before Summarize turns them into means and RMS values.
 * SigmaSums does the same for residuals that InSigmas has scaled. Empty statistics come out as
 * NaN, and the comparisons are written so that NaN falls on the intended side.
 */
#include "orbit/residuals.h"

#include <cmath>
#include <limits>

namespace {

constexpr Real kRadiansPerDegree = kPi / 180;

}  // namespace

Residual ResidualOf(Real theta_obs, Real rho_obs, Real theta_calc, Real rho_calc) {
  Residual r;
  r.theta_calc = theta_calc;
  r.rho_calc = rho_calc;
  // Wrapped so that a pair astride north stays close: 359 observed against 1 computed gives -2,
  // not 358.
  r.dtheta = WrapDegrees(theta_obs - theta_calc);
  r.drho = rho_obs - rho_calc;
  r.tangential = rho_calc * (r.dtheta * kRadiansPerDegree);
  r.total = std::hypot(r.drho, r.tangential);
  // Turning the measurement by 180 degrees leaves drho alone, so only the tangential part is
  // redone: dtheta = 170 becomes 350, wrapped to -10.
  Real flipped = WrapDegrees(r.dtheta + 180);
  r.flipped_total = std::hypot(r.drho, rho_calc * (flipped * kRadiansPerDegree));
  r.quadrant = r.flipped_total < r.total / kQuadrantFactor;
  return r;
}

Residual ResidualAt(const OrbitElements& elements, const Precession& precession, Real epoch,
                    Real theta_obs, Real rho_obs) {
  EphemerisRow row;
  PositionAt(elements, precession, epoch, row);
  return ResidualOf(theta_obs, rho_obs, row.theta, row.rho);
}

void ResidualSums::Add(const Residual& r, Real w) {
  // Written as a negation so that a NaN weight is left out too, instead of spoiling every sum.
  if (!(w > 0)) {
    ++left_out;
    return;
  }
  ++count;
  quadrant += r.quadrant ? 1 : 0;
  weight += w;
  // Widening the weight first carries the whole product at extended precision, not just the
  // addition.
  dtheta += static_cast<Extended>(w) * r.dtheta;
  dtheta2 += static_cast<Extended>(w) * r.dtheta * r.dtheta;
  drho += static_cast<Extended>(w) * r.drho;
  drho2 += static_cast<Extended>(w) * r.drho * r.drho;
}

void ResidualSums::Add(const ResidualSums& o) {
  count += o.count;
  left_out += o.left_out;
  quadrant += o.quadrant;
  weight += o.weight;
  dtheta += o.dtheta;
  dtheta2 += o.dtheta2;
  drho += o.drho;
  drho2 += o.drho2;
}

ResidualSummary Summarize(const ResidualSums& sums) {
  ResidualSummary s;
  s.count = sums.count;
  s.left_out = sums.left_out;
  s.quadrant = sums.quadrant;
  // Leaves before the divisions by the weight; the counts above are already set, so left_out still
  // reaches the caller.
  if (sums.count == 0 || !(sums.weight > 0)) {
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    s.mean_dtheta = s.rms_dtheta = s.mean_drho = s.rms_drho = nan;
    return s;
  }
  s.mean_dtheta = static_cast<Real>(sums.dtheta / sums.weight);
  s.rms_dtheta = static_cast<Real>(std::sqrt(sums.dtheta2 / sums.weight));
  s.mean_drho = static_cast<Real>(sums.drho / sums.weight);
  s.rms_drho = static_cast<Real>(std::sqrt(sums.drho2 / sums.weight));
  return s;
}

// With the NaN RMS values of an empty summary both comparisons are false, so nothing counts as
// beyond.
bool BeyondThreeRms(Real dtheta, Real drho, const ResidualSummary& s) {
  return std::fabs(dtheta) > 3 * s.rms_dtheta || std::fabs(drho) > 3 * s.rms_drho;
}

Real InSigmas(Real residual, Real sigma, Real noise) {
  // The negated tests also catch a NaN sigma, and the second keeps a zero sigma from dividing even
  // if noise is negative.
  if (!(sigma > noise) || !(sigma > 0)) return std::numeric_limits<Real>::quiet_NaN();
  return std::isinf(sigma) ? 0 : residual / sigma;
}

void SigmaSums::Add(Real dtheta_sigma, Real drho_sigma) {
  if (!std::isnan(dtheta_sigma)) {
    ++theta_count;
    theta2 += static_cast<Extended>(dtheta_sigma) * dtheta_sigma;
  }
  if (!std::isnan(drho_sigma)) {
    ++rho_count;
    rho2 += static_cast<Extended>(drho_sigma) * drho_sigma;
  }
  // A NaN compares false, so the other coordinate decides alone; a measurement beyond in both
  // counts once.
  if (std::fabs(dtheta_sigma) > 3 || std::fabs(drho_sigma) > 3) ++beyond;
}

void SigmaSums::Add(const SigmaSums& o) {
  theta_count += o.theta_count;
  rho_count += o.rho_count;
  theta2 += o.theta2;
  rho2 += o.rho2;
  beyond += o.beyond;
}

Real SigmaSums::RmsTheta() const {
  if (theta_count == 0) return std::numeric_limits<Real>::quiet_NaN();
  return static_cast<Real>(std::sqrt(theta2 / theta_count));
}

Real SigmaSums::RmsRho() const {
  if (rho_count == 0) return std::numeric_limits<Real>::quiet_NaN();
  return static_cast<Real>(std::sqrt(rho2 / rho_count));
}
