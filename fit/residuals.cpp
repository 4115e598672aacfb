/*
 * Turns measurements into weighted residuals of a Kepler orbit in the plane of the sky, and
 * Thiele–Innes constants back into geometric elements. Prepare comes first: it fixes weights,
 * sines and shifts once, so that Residuals and ModelXY repeat only the work that depends on the
 * trial elements. Residuals takes the eccentric anomaly from the same call that gives the
 * position, which keeps its derivatives on the same orbit. Angles pass between functions in
 * degrees and become radians only inside.
 */
#include "fit/residuals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/angles.h"
#include "orbit/ephemeris.h"

namespace fit_detail {

namespace {

constexpr Real kDeg = kPi / 180;

}  // namespace

std::vector<Prepared> Prepare(const std::vector<Measurement>& measurements, Real* assigned_error) {
  std::vector<Prepared> prepared;
  prepared.reserve(measurements.size());
  for (size_t k = 0; k < measurements.size(); ++k) {
    const Measurement& m = measurements[k];
    if (!MeasurementProblem(m).empty()) continue;
    Prepared p;
    p.index = static_cast<int>(k);
    p.epoch = m.epoch;
    p.theta = OneTurn(m.theta);
    p.rho = m.rho;
    p.sin_theta = std::sin(p.theta * kDeg);
    p.cos_theta = std::cos(p.theta * kDeg);
    // Errors along and across the measured direction, arcseconds.
    Real along = 1, across = 1;
    // An error in angle becomes a length on the sky: 0.5° at ρ = 2 is about 0.0175 arcsec. At ρ =
    // 0 it is 0, and the tests below pass over it, since its inverse would be an infinite weight.
    Real across_from_theta = m.theta_err ? m.rho * *m.theta_err * kDeg : 0;
    if (m.rho_err && across_from_theta > 0) {
      along = *m.rho_err;
      across = across_from_theta;
    } else if (m.rho_err) {
      along = across = *m.rho_err;
    } else if (across_from_theta > 0) {
      along = across = across_from_theta;
    } else if (m.weight) {
      // The weight acts as an inverse variance: 4 means an error of 0.5.
      along = across = 1 / std::sqrt(*m.weight);
    }
    p.errors_given = m.theta_err || m.rho_err;
    p.weight_given = !p.errors_given && m.weight.has_value();
    p.w_along = 1 / along;
    p.w_across = 1 / across;
    p.shift = m.theta_shift;
    p.cos_shift = std::cos(m.theta_shift * kDeg);
    p.sin_shift = std::sin(m.theta_shift * kDeg);
    prepared.push_back(p);
  }
  std::vector<Real> sizes;
  for (const Prepared& p : prepared)
    if (p.errors_given)
      sizes.push_back(std::sqrt((1 / (p.w_along * p.w_along) + 1 / (p.w_across * p.w_across)) / 2));
  Real median = 0;
  if (!sizes.empty()) {
    // Only the middle element needs its place. For an even count this is the upper of the two: of
    // 0.01, 0.02, 0.03 and 0.04 it takes 0.03.
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    median = sizes[sizes.size() / 2];
    for (Prepared& p : prepared)
      if (!p.errors_given && !p.weight_given) {
        p.w_along = p.w_across = 1 / median;
        p.error_assigned = true;
      }
  }
  bool assigned = false;
  for (const Prepared& p : prepared) assigned = assigned || p.error_assigned;
  if (assigned_error != nullptr) *assigned_error = assigned ? median : 0;
  return prepared;
}

// Here theta is not reduced after the shift, so it can leave [0, 360); x and y do not mind.
void ModelXY(const ElementArray& p, const Prepared& m, Real& x, Real& y, Real& theta, Real& rho) {
  Real E;
  ApparentPosition(m.epoch, p[kFitPeriod], p[kFitPeriastron], p[kFitEccentricity], p[kFitAxis],
                   p[kFitInclination], p[kFitNode], p[kFitLongitude], rho, theta, E);
  theta += m.shift;
  x = rho * std::sin(theta * kDeg);
  y = rho * std::cos(theta * kDeg);
}

void Residuals(const ElementArray& p, const Prepared& m, int flip, Real r[2],
               Real (*jacobian)[kFitElementCount]) {
  Real rho, theta, E;
  ApparentPosition(m.epoch, p[kFitPeriod], p[kFitPeriastron], p[kFitEccentricity], p[kFitAxis],
                   p[kFitInclination], p[kFitNode], p[kFitLongitude], rho, theta, E);
  const Real shifted = (theta + m.shift) * kDeg;
  const Real xm = rho * std::sin(shifted), ym = rho * std::cos(shifted);
  // Observed minus computed, along (s, c) and across (c, -s) the measured
  // direction; the measurement itself lies at flip * ρ along and 0 across.
  const Real s = m.sin_theta, c = m.cos_theta;
  // Flip touches only the measured term. With θ = 0, ρ = 2 measured and the model at 180°, ρ = 2,
  // the unweighted residual is 4 for +1 and 0 for -1.
  r[0] = m.w_along * (flip * m.rho - (s * xm + c * ym));
  r[1] = m.w_across * -(c * xm - s * ym);
  if (jacobian == nullptr) return;

  const Real P = p[kFitPeriod], T = p[kFitPeriastron], e = p[kFitEccentricity];
  const ThieleInnes ti = ThieleInnesOf(p[kFitAxis], p[kFitInclination], p[kFitNode], p[kFitLongitude]);
  const Real Er = E * kDeg;
  const Real sinE = std::sin(Er), cosE = std::cos(Er);
  const Real beta = std::sqrt((1 - e) * (1 + e));
  const Real X = cosE - e, Y = beta * sinE;
  // Differentiating E - e sin E = M gives this factor, and sin E times it for e. It needs e < 1:
  // at e = 1 and E = 0 the divisor is 0.
  const Real q = 1 / (1 - e * cosE);  // dE/dM
  const Real n = 2 * kPi / P;
  const Real M = n * (m.epoch - T);  // not reduced: its derivative by P counts the turns
  const Real dE_dP = q * (-M / P), dE_dT = q * -n, dE_de = q * sinE;
  const Real dX_dE = -sinE, dY_dE = beta * cosE;
  // The -1 is the e that stands openly in X; the first term is its effect through E.
  const Real dX_de = dX_dE * dE_de - 1;
  const Real dY_de = dY_dE * dE_de - (beta > 0 ? e / beta * sinE : 0);

  const Real a = p[kFitAxis];
  const Real si = std::sin(p[kFitInclination] * kDeg);
  const Real sn = std::sin(p[kFitNode] * kDeg), cn = std::cos(p[kFitNode] * kDeg);
  const Real sw = std::sin(p[kFitLongitude] * kDeg), cw = std::cos(p[kFitLongitude] * kDeg);
  // Unshifted sky position (x east, y north) and its derivatives.
  const Real x0 = ti.B * X + ti.G * Y, y0 = ti.A * X + ti.F * Y;
  Real dx[kFitElementCount], dy[kFitElementCount];
  // P and T move the body only through E, so both share these two slopes.
  const Real xE = ti.B * dX_dE + ti.G * dY_dE, yE = ti.A * dX_dE + ti.F * dY_dE;
  dx[kFitPeriod] = xE * dE_dP;
  dy[kFitPeriod] = yE * dE_dP;
  dx[kFitPeriastron] = xE * dE_dT;
  dy[kFitPeriastron] = yE * dE_dT;
  dx[kFitEccentricity] = ti.B * dX_de + ti.G * dY_de;
  dy[kFitEccentricity] = ti.A * dX_de + ti.F * dY_de;
  // A, B, F and G are proportional to a, hence position over a; the test avoids dividing by zero.
  dx[kFitAxis] = a != 0 ? x0 / a : 0;
  dy[kFitAxis] = a != 0 ? y0 / a : 0;
  // d/di of A, B, F, G.
  const Real Ai = a * sw * sn * si, Bi = -a * sw * cn * si;
  const Real Fi = a * cw * sn * si, Gi = -a * cw * cn * si;
  dx[kFitInclination] = (Bi * X + Gi * Y) * kDeg;
  dy[kFitInclination] = (Ai * X + Fi * Y) * kDeg;
  dx[kFitNode] = y0 * kDeg;  // turning the node turns θ
  dy[kFitNode] = -x0 * kDeg;
  // By ω, A turns into F and F into -A, likewise B into G and G into -B.
  dx[kFitLongitude] = (ti.G * X - ti.B * Y) * kDeg;
  dy[kFitLongitude] = (ti.F * X - ti.A * Y) * kDeg;

  for (int j = 0; j < kFitElementCount; ++j) {
    // Shifted by the precession: (x, y) turned by the shift like θ.
    const Real dxs = dx[j] * m.cos_shift + dy[j] * m.sin_shift;
    const Real dys = dy[j] * m.cos_shift - dx[j] * m.sin_shift;
    // Minus because the model is subtracted; flip is absent because the measured term does not
    // depend on the elements.
    jacobian[0][j] = -m.w_along * (s * dxs + c * dys);
    jacobian[1][j] = -m.w_across * (c * dxs - s * dys);
  }
}

}  // namespace fit_detail

void SkyXY(Real theta, Real rho, Real& x, Real& y) {
  x = rho * std::sin(theta * fit_detail::kDeg);
  y = rho * std::cos(theta * fit_detail::kDeg);
}

void GeometricElements(const ThieleInnes& t, Real& a, Real& i, Real& node, Real& omega) {
  using fit_detail::kDeg;
  // With k = a²(1 + cos² i) / 2, the root below is a² sin² i / 2, and the sum is a². For a = 2, i
  // = 60°: k = 2.5, j = 2, root 1.5, u = 4, cos i = 0.5.
  const Real k = (t.A * t.A + t.B * t.B + t.F * t.F + t.G * t.G) / 2;
  const Real j = t.A * t.G - t.B * t.F;  // a² cos i
  // Face-on, k equals |j| and rounding can make the product slightly negative, so it is held at 0
  // before the root.
  const Real u = k + std::sqrt(std::max<Real>(0, (k - j) * (k + j)));  // a²
  a = std::sqrt(u);
  Real ci = u > 0 ? j / u : 1;
  ci = std::clamp<Real>(ci, -1, 1);
  i = std::acos(ci) / kDeg;
  // These arguments carry the factor a(1 + cos i), those of the difference a(1 - cos i). At i = 0
  // the latter vanish, and only ω + Ω is determined by the constants.
  const Real sum = std::atan2(t.B - t.F, t.A + t.G);          // ω + Ω
  const Real difference = std::atan2(-(t.B + t.F), t.A - t.G);  // ω - Ω
  Real w = (sum + difference) / 2 / kDeg;
  Real n = (sum - difference) / 2 / kDeg;
  // Ω and ω both turned by 180° give the same orbit: keep Ω in [0, 180).
  n = OneTurn(n);
  // Ω = 200°, ω = 30° becomes Ω = 20°, ω = 210°. Reducing ω has to wait until after this turn.
  if (n >= 180) {
    n -= 180;
    w += 180;
  }
  w = OneTurn(w);
  node = n;
  omega = w;
}

void ModelPosition(const OrbitElements& el, const Measurement& m, Real& theta, Real& rho) {
  Real E;
  ApparentPosition(m.epoch, el.period, el.periastron, el.eccentricity, el.axis, el.inclination,
                   el.node, el.longitude, rho, theta, E);
  if (m.theta_shift != 0) {
    theta = OneTurn(theta + m.theta_shift);
  }
}
