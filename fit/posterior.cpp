#include "fit/posterior.h"
#include "fit/velocity_posterior.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <unsupported/Eigen/FFT>

#include "base/angles.h"
#include "fit/residuals.h"
#include "fit/posterior_lanes.h"
#include "orbit/plane_batch.h"
#include "orbit/thiele_innes.h"

namespace {

constexpr Real kDeg = kPi / 180;
constexpr Real kInf = std::numeric_limits<Real>::infinity();

// fmod(x, 360) without the call where it is x itself (|x| < 360): the
// samplers' angles are mostly reduced already.
Real Remainder360(Real x) { return std::fabs(x) < 360 ? x : std::fmod(x, 360.0); }

Real Reduce360(Real degrees) {
  Real r = Remainder360(degrees);
  if (r < 0) r += 360;
  return r >= 360 ? 0 : r;
}

// The table of Kepler's starting values (posterior_lanes.h).
struct KeplerStarts {
  static constexpr int kE = kKeplerRowsE, kM = kKeplerColumnsM;
  KeplerStartTable E;
  KeplerStarts() {
    for (int i = 0; i <= kE; ++i) {
      const Real e = std::min<Real>(static_cast<Real>(i) / kE, 1 - 1e-9);
      for (int j = 0; j <= kM; ++j) {
        Real s, c;
        KeplerSinCos(kPi * j / kM, e, s, c);
        Real v = std::atan2(s, c);
        E[i][j] = v < 0 ? v + 2 * kPi : v;
      }
    }
  }
};

const KeplerStarts& Starts() {
  static const KeplerStarts starts;
  return starts;
}

// sin E and cos E for mean anomaly M (radians, any turn) and 0 <= e < 1,
// within about 1e-12 rad.
inline void SolveKeplerFast(const KeplerStarts& t, Real M, Real e, Real& sinE, Real& cosE) {
  Real folded = M - 2 * kPi * std::floor(M * (1 / (2 * kPi)));
  const bool mirrored = folded > kPi;
  if (mirrored) folded = 2 * kPi - folded;
  const Real fe = e * KeplerStarts::kE, fm = folded * (KeplerStarts::kM / kPi);
  const int ie = std::clamp(static_cast<int>(fe), 0, KeplerStarts::kE - 1);
  const int im = std::clamp(static_cast<int>(fm), 0, KeplerStarts::kM - 1);
  const Real te = fe - ie, tm = fm - im;
  const Real E0 = (1 - te) * ((1 - tm) * t.E[ie][im] + tm * t.E[ie][im + 1]) +
                  te * ((1 - tm) * t.E[ie + 1][im] + tm * t.E[ie + 1][im + 1]);
  Real E = E0, s = std::sin(E0), c = std::cos(E0);
  bool settled = false;
  for (int k = 0; k < 6; ++k) {
    const Real step = -(E - e * s - folded) / (1 - e * c);
    if (!(std::fabs(step) < 0.1)) break;
    Real sd, cd;
    SmallStepSinCos(step, sd, cd);
    const Real s2 = s * cd + c * sd;
    c = c * cd - s * sd;
    s = s2;
    E += step;
    if (std::fabs(step) < 3e-6) {
      settled = true;
      break;
    }
  }
  if (!settled) KeplerSinCos(folded, e, s, c);
  sinE = mirrored ? -s : s;
  cosE = c;
}

// sin E and cos E of Kepler's equation at mean anomaly M₀ + dM, from
// those of E₀ at M₀ (sin E₀, cos E₀), for 0 <= e < 1: Newton's steps on
// ΔE = E - E₀, with the sine and cosine of ΔE from their series, so no
// libm call. False (nothing written) where |ΔE| would pass 0.3 rad, the
// series' reach within 1e-16, or the steps do not settle: the caller then
// solves afresh.
// sin d and cos d for |d| < 0.3 rad by their series to d¹¹ and d¹²,
// within 1e-16; products by the reciprocals, no divisions.
inline void SmallSinCos(Real d, Real& sd, Real& cd) {
  const Real d2 = d * d;
  sd = d * (1 - d2 * (1.0 / 6) *
                    (1 - d2 * (1.0 / 20) * (1 - d2 * (1.0 / 42) * (1 - d2 * (1.0 / 72) * (1 - d2 * (1.0 / 110))))));
  cd = 1 - d2 * 0.5 *
               (1 - d2 * (1.0 / 12) *
                        (1 - d2 * (1.0 / 30) *
                                 (1 - d2 * (1.0 / 56) * (1 - d2 * (1.0 / 90) * (1 - d2 * (1.0 / 132))))));
}

inline bool KeplerStepFrom(Real s0, Real c0, Real e, Real dM, Real& sinE, Real& cosE) {
  // Start from the second-order root of g (below) about ΔE = 0.
  const Real slope = 1 - e * c0;
  const Real first = dM / slope;
  Real d = first - 0.5 * e * s0 * first * first / slope;
  for (int k = 0; k < 8; ++k) {
    if (!(std::fabs(d) < 0.3)) return false;
    Real sd, cd;
    SmallSinCos(d, sd, cd);
    const Real s = s0 * cd + c0 * sd, c = c0 * cd - s0 * sd;
    // g(ΔE) = ΔE - e (sin E - sin E₀) - dM, g' = 1 - e cos E.
    const Real step = -(d - e * (s - s0) - dM) / (1 - e * c);
    if (std::fabs(step) < 1e-8) {
      // The step itself taken, turning (s, c) by it to first order: what is
      // left is of the order of its square.
      sinE = s + c * step;
      cosE = c - s * step;
      return true;
    }
    d += step;
  }
  return false;
}

Real NormalLogDensity(Real x, const PriorValue& v) {
  const Real z = (x - v.value) / v.error;
  return -0.5 * z * z;
}

}  // namespace

void SerialFor(size_t count, const std::function<void(size_t)>& work) {
  for (size_t k = 0; k < count; ++k) work(k);
}

std::string PriorProblem(const PriorSettings& p) {
  if (!(p.period_low > 0 && p.period_high > p.period_low && std::isfinite(p.period_high)))
    return "the period range must be 0 < low < high";
  if (!(p.axis_low > 0 && p.axis_high > p.axis_low && std::isfinite(p.axis_high)))
    return "the axis range must be 0 < low < high";
  if (p.mass && !p.parallax) return "--mass needs --parallax: the axis follows from both";
  if (p.parallax && !(p.parallax->value > 0 && p.parallax->error >= 0))
    return "the parallax must be above 0, its error not negative";
  if (p.mass && !(p.mass->value > 0 && p.mass->error > 0))
    return "the mass must be above 0 and have an error above 0 (MSUN±ERR)";
  if (p.mass && p.fixed[kFitAxis]) return "--fix axis cannot be used with --mass: the mass gives the axis";
  bool all = true;
  for (bool f : p.fixed) all = all && f;
  if (all) return "--fix holds all seven elements: there is nothing left to sample";
  return "";
}

PosteriorModel::PosteriorModel(const std::vector<Measurement>& measurements, const PriorSettings& prior,
                               bool allow_flip, Real error_scale)
    : prior_(prior), allow_flip_(allow_flip) {
  for (const fit_detail::Prepared& m : fit_detail::Prepare(measurements))
    data_.push_back({m.epoch, m.sin_theta, m.cos_theta, m.rho, m.w_along / error_scale, m.w_across / error_scale,
                     m.cos_shift, m.sin_shift, m.shift});
  const int element_of[7] = {kFitPeriod, kFitPeriastron, kFitEccentricity, kFitAxis,
                             kFitInclination, kFitNode, kFitLongitude};
  for (int k = 0; k < 7; ++k)
    if (!prior_.fixed[element_of[k]]) free_.push_back(k);
  if (KeplerPrior() && prior_.parallax->error > 0) free_.push_back(kQParallax);
  log_period_range_ = std::log(prior_.period_high / prior_.period_low);
  log_axis_range_ = std::log(prior_.axis_high / prior_.axis_low);
  log_period_low_ = std::log(prior_.period_low);
  log_period_high_ = std::log(prior_.period_high);
  log_axis_low_ = std::log(prior_.axis_low);
  log_axis_high_ = std::log(prior_.axis_high);
  Starts();  // built once, before any thread asks for it
}

ElementArray PosteriorModel::ToElements(const Coordinates& q) const {
  ElementArray p{};
  const ElementFlags& f = prior_.fixed;
  const ElementArray& v = prior_.fixed_values;
  p[kFitPeriod] = f[kFitPeriod] ? v[kFitPeriod] : std::exp(q[kQLogPeriod]);
  if (f[kFitPeriastron]) {
    p[kFitPeriastron] = v[kFitPeriastron];
  } else {
    Real m = Remainder360(q[kQMeanAnomaly]);
    if (m >= 180) m -= 360;
    if (m < -180) m += 360;
    p[kFitPeriastron] = prior_.reference_epoch - m / 360 * p[kFitPeriod];
  }
  p[kFitEccentricity] = f[kFitEccentricity] ? v[kFitEccentricity] : q[kQEccentricity];
  p[kFitAxis] = f[kFitAxis] ? v[kFitAxis] : std::exp(q[kQLogAxis]);
  p[kFitInclination] = f[kFitInclination] ? v[kFitInclination]
                                          : std::acos(std::clamp<Real>(q[kQCosInclination], -1, 1)) / kDeg;
  p[kFitNode] = f[kFitNode] ? v[kFitNode] : Reduce360(q[kQNode]);
  p[kFitLongitude] = f[kFitLongitude] ? v[kFitLongitude] : Reduce360(q[kQLongitude]);
  return p;
}

Coordinates PosteriorModel::ToCoordinates(const ElementArray& given) const {
  ElementArray p = given;
  for (int k = 0; k < kFitElementCount; ++k)
    if (prior_.fixed[k]) p[k] = prior_.fixed_values[k];
  Coordinates q{};
  q[kQLogPeriod] = std::log(p[kFitPeriod]);
  q[kQMeanAnomaly] = 360 * (prior_.reference_epoch - p[kFitPeriastron]) / p[kFitPeriod];
  q[kQEccentricity] = p[kFitEccentricity];
  q[kQLogAxis] = std::log(p[kFitAxis]);
  q[kQCosInclination] = std::cos(p[kFitInclination] * kDeg);
  q[kQNode] = p[kFitNode];
  q[kQLongitude] = p[kFitLongitude];
  q[kQParallax] = prior_.parallax ? prior_.parallax->value : 0;
  return q;
}

Real PosteriorModel::ParallaxOf(const Coordinates& q) const {
  if (!prior_.parallax) return 0;
  return KeplerPrior() && prior_.parallax->error > 0 ? q[kQParallax] : prior_.parallax->value;
}

Real PosteriorModel::MassOf(const ElementArray& p, Real parallax_mas) {
  const Real ratio = p[kFitAxis] / (parallax_mas / 1000);
  return ratio * ratio * ratio / (p[kFitPeriod] * p[kFitPeriod]);
}

Real PosteriorModel::LogPriorQ(const Coordinates& q) const {
  const ElementFlags& f = prior_.fixed;
  Real lp = 0;
  if (!f[kFitPeriod] && !(q[kQLogPeriod] >= log_period_low_ && q[kQLogPeriod] <= log_period_high_)) return -kInf;
  if (!f[kFitEccentricity] && !(q[kQEccentricity] >= 0 && q[kQEccentricity] < 1)) return -kInf;
  if (!f[kFitInclination] && !(q[kQCosInclination] >= -1 && q[kQCosInclination] <= 1)) return -kInf;
  if (!std::isfinite(q[kQMeanAnomaly]) || !std::isfinite(q[kQNode]) || !std::isfinite(q[kQLongitude]))
    return -kInf;
  if (KeplerPrior()) {
    const Real parallax = ParallaxOf(q);
    if (!(parallax > 0) || !std::isfinite(q[kQLogAxis])) return -kInf;
    if (prior_.parallax->error > 0) lp += NormalLogDensity(parallax, *prior_.parallax);
    const Real P = f[kFitPeriod] ? prior_.fixed_values[kFitPeriod] : std::exp(q[kQLogPeriod]);
    const Real ratio = std::exp(q[kQLogAxis]) / (parallax / 1000);
    const Real mass = ratio * ratio * ratio / (P * P);
    if (!(mass > 0)) return -kInf;
    // The density of ln a given P and ϖ: that of M times dM/d ln a = 3 M.
    lp += NormalLogDensity(mass, *prior_.mass) + std::log(3 * mass);
  } else if (!f[kFitAxis] &&
             !(q[kQLogAxis] >= log_axis_low_ && q[kQLogAxis] <= log_axis_high_)) {
    return -kInf;
  }
  return lp;
}

Real PosteriorModel::LogPriorOfElements(const ElementArray& p, Real parallax_mas) const {
  const ElementFlags& f = prior_.fixed;
  Real lp = 0;
  const Real P = p[kFitPeriod];
  if (!f[kFitPeriod]) {
    if (!(P >= prior_.period_low && P <= prior_.period_high)) return -kInf;
    lp += -std::log(P) - log_period_range_;
  }
  if (!f[kFitPeriastron]) lp += -std::log(P);  // uniform over one period
  if (!f[kFitEccentricity] && !(p[kFitEccentricity] >= 0 && p[kFitEccentricity] < 1)) return -kInf;
  if (!f[kFitInclination]) lp += std::log(std::sin(p[kFitInclination] * kDeg) * kDeg / 2);
  if (!f[kFitNode]) lp += -std::log(180.0);  // one of the two equivalent nodes
  if (!f[kFitLongitude]) lp += -std::log(360.0);
  if (KeplerPrior()) {
    if (!(parallax_mas > 0)) return -kInf;
    if (prior_.parallax->error > 0)
      lp += NormalLogDensity(parallax_mas, *prior_.parallax) -
            std::log(prior_.parallax->error * std::sqrt(2 * kPi));
    const Real mass = MassOf(p, parallax_mas);
    lp += NormalLogDensity(mass, *prior_.mass) - std::log(prior_.mass->error * std::sqrt(2 * kPi)) +
          std::log(3 * mass / p[kFitAxis]);
  } else if (!f[kFitAxis]) {
    if (!(p[kFitAxis] >= prior_.axis_low && p[kFitAxis] <= prior_.axis_high)) return -kInf;
    lp += -std::log(p[kFitAxis]) - log_axis_range_;
  }
  return lp;
}

Real PosteriorModel::TermOf(const Row& m, Real n, Real T, Real e, Real beta, const ThieleInnes& ti) const {
  Real s, c;
  SolveKeplerFast(Starts(), n * (m.epoch - T), e, s, c);
  return MeasureTerm<Real, ScalarMaths>(m, s, c, e, beta, ti.A, ti.B, ti.F, ti.G, allow_flip_);
}

Real PosteriorModel::LogLikelihood(const ElementArray& p, int skip, Real floor) const {
  const Real P = p[kFitPeriod], T = p[kFitPeriastron], e = p[kFitEccentricity];
  const ThieleInnes ti = ThieleInnesOf(p[kFitAxis], p[kFitInclination], p[kFitNode], p[kFitLongitude]);
  const Real n = 2 * kPi / P, beta = std::sqrt((1 - e) * (1 + e));
  Real sum = velocities_ != nullptr ? velocities_->LogLikelihood(p) : 0;
  if (sum < floor) return -kInf;
  for (size_t k = 0; k < data_.size(); ++k) {
    if (static_cast<int>(k) == skip) continue;
    sum += TermOf(data_[k], n, T, e, beta, ti);
    if (sum < floor) return -kInf;
  }
  return sum;
}

void PosteriorModel::LogLikelihoods(const ElementArray* p, size_t count, Real* out) const {
  LogLikelihoodsInLanes(HasFourLanes() ? 4 : 1, p, count, out);
}

void PosteriorModel::LogLikelihoodsInLanes(int width, const ElementArray* p, size_t count, Real* out) const {
  if (width != 4) {
    for (size_t k = 0; k < count; ++k) out[k] = LogLikelihood(p[k]);
    return;
  }
  LikelihoodBlock block;
  for (size_t first = 0; first < count; first += LikelihoodBlock::kSize) {
    const size_t n = std::min(LikelihoodBlock::kSize, count - first);
    const size_t lanes = (n + 3) / 4 * 4;
    for (size_t j = 0; j < lanes; ++j) {
      // The last group's empty lanes repeat its last orbit.
      const ElementArray& q = p[first + std::min(j, n - 1)];
      const Real e = q[kFitEccentricity];
      block.n[j] = 2 * kPi / q[kFitPeriod];
      block.T[j] = q[kFitPeriastron];
      block.e[j] = e;
      block.beta[j] = std::sqrt((1 - e) * (1 + e));
      block.axis[j] = q[kFitAxis];
      block.inclination[j] = q[kFitInclination];
      block.node[j] = q[kFitNode];
      block.omega[j] = q[kFitLongitude];
      block.sum[j] = velocities_ != nullptr ? velocities_->LogLikelihood(q) : 0;
    }
    LikelihoodBlockAvx2(Starts().E, data_.data(), data_.size(), allow_flip_, block, lanes);
    std::copy_n(block.sum, n, out + first);
  }
}

Real PosteriorModel::LogLikelihoodOfShape(Real period, Real periastron, Real e, const ThieleInnes& ti,
                                          const std::vector<int>& order, Real floor) const {
  const Real n = 2 * kPi / period, beta = std::sqrt((1 - e) * (1 + e));
  Real sum = 0;
  for (int k : order) {
    sum += TermOf(data_[k], n, periastron, e, beta, ti);
    if (sum < floor) return -kInf;
  }
  return sum;
}

bool PosteriorModel::TurnNormalOfShape(Real period, Real periastron, Real e, const ThieleInnes& unit,
                                       const std::vector<int>& order, Real floor, TurnNormal& out) const {
  const Real n = 2 * kPi / period, beta = std::sqrt((1 - e) * (1 + e));
  // The normal equations of c: for a measurement at (α, β) along and
  // across for c = (1, 0), c turns and scales that point as a complex
  // product, so along = α c₁ - β c₂ and across = β c₁ + α c₂.
  Real n11 = 0, n12 = 0, n22 = 0, b1 = 0, b2 = 0, sum = 0;
  Real half_log_det = -kInf, limit = kInf;  // χ²_min above `limit`: below the floor
  int count = 0;
  // Every epoch's eccentric anomaly from the first one's, where it is near.
  Real first_epoch = 0, s0 = 0, c0 = 1;
  for (int k : order) {
    const Row& m = data_[k];
    Real s, c;
    if (count == 0 || !KeplerStepFrom(s0, c0, e, n * (m.epoch - first_epoch), s, c)) {
      SolveKeplerFast(Starts(), n * (m.epoch - periastron), e, s, c);
      if (count == 0) {
        first_epoch = m.epoch;
        s0 = s;
        c0 = c;
      }
    }
    const Real X = c - e, Y = beta * s;
    Real al, ac;
    AlongAcross(m, unit.B * X + unit.G * Y, unit.A * X + unit.F * Y, al, ac);
    const Real wa = m.w_along * m.w_along, wc = m.w_across * m.w_across;
    n11 += wa * al * al + wc * ac * ac;
    n22 += wa * ac * ac + wc * al * al;
    n12 += (wc - wa) * al * ac;
    b1 += wa * m.rho * al;
    b2 -= wa * m.rho * ac;
    sum += wa * m.rho * m.rho;
    if (++count < 2) continue;
    const Real det = n11 * n22 - n12 * n12;
    if (!(det > 0)) {
      if (count == static_cast<int>(order.size())) return false;
      continue;
    }
    if (half_log_det == -kInf) {
      half_log_det = 0.5 * std::log(det);
      limit = -2 * (floor + half_log_det);
    }
    // χ²_min = sum - q / det above its limit, without the division.
    if (sum * det - (n22 * b1 * b1 - 2 * n12 * b1 * b2 + n11 * b2 * b2) > limit * det) return false;
  }
  const Real det = n11 * n22 - n12 * n12;
  if (!(det > 0)) return false;
  out.n11 = n11;
  out.n12 = n12;
  out.n22 = n22;
  out.mean_cos = (n22 * b1 - n12 * b2) / det;
  out.mean_sin = (n11 * b2 - n12 * b1) / det;
  out.chi2_min = std::max<Real>(0, sum - (b1 * out.mean_cos + b2 * out.mean_sin));
  return !(-0.5 * out.chi2_min - 0.5 * std::log(det) < floor);
}

std::vector<int> PosteriorModel::OrderAwayFrom(int anchor) const {
  std::vector<int> order;
  for (int k = 0; k < static_cast<int>(data_.size()); ++k)
    if (k != anchor) order.push_back(k);
  const Real t = data_[anchor].epoch;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return std::fabs(data_[a].epoch - t) > std::fabs(data_[b].epoch - t);
  });
  return order;
}

Real PosteriorModel::LogLikelihoodReference(const ElementArray& p) const {
  Real sum = velocities_ != nullptr ? velocities_->LogLikelihood(p) : 0;
  for (const Row& m : data_) {
    fit_detail::Prepared prepared;
    prepared.epoch = m.epoch;
    prepared.rho = m.rho;
    prepared.sin_theta = m.sin_theta;
    prepared.cos_theta = m.cos_theta;
    prepared.w_along = m.w_along;
    prepared.w_across = m.w_across;
    prepared.cos_shift = m.cos_shift;
    prepared.sin_shift = m.sin_shift;
    prepared.shift = m.shift;
    Real r[2], f[2];
    fit_detail::Residuals(p, prepared, 1, r, nullptr);
    const Real chi2 = r[0] * r[0] + r[1] * r[1];
    if (!allow_flip_) {
      sum += -0.5 * chi2;
      continue;
    }
    fit_detail::Residuals(p, prepared, -1, f, nullptr);
    const Real chi2_flip = f[0] * f[0] + f[1] * f[1];
    sum += std::log(0.5 * (std::exp(-0.5 * chi2) + std::exp(-0.5 * chi2_flip)));
  }
  return sum;
}

PosteriorModel::Anchor PosteriorModel::AnchorMeasure() const {
  Real first = kInf, last = -kInf;
  for (const Row& m : data_) {
    first = std::min(first, m.epoch);
    last = std::max(last, m.epoch);
  }
  const Real middle = (first + last) / 2;
  Anchor a;
  Real best = kInf;
  for (size_t k = 0; k < data_.size(); ++k) {
    const Real d = std::fabs(data_[k].epoch - middle);
    if (d < best) {
      best = d;
      a.index = static_cast<int>(k);
    }
  }
  const Row& m = data_[a.index];
  a.epoch = m.epoch;
  a.theta = std::atan2(m.sin_theta, m.cos_theta) / kDeg;
  a.rho = m.rho;
  a.shift = m.shift;
  a.sigma_along = 1 / m.w_along;
  a.sigma_across = 1 / m.w_across;
  return a;
}

void FastKeplerSinCos(Real M, Real e, Real& sinE, Real& cosE) { SolveKeplerFast(Starts(), M, e, sinE, cosE); }

bool KeplerSinCosFrom(Real sinE0, Real cosE0, Real e, Real dM, Real& sinE, Real& cosE) {
  return KeplerStepFrom(sinE0, cosE0, e, dM, sinE, cosE);
}

void FastSkyPosition(const ElementArray& p, Real t, Real& x, Real& y) {
  const Real e = p[kFitEccentricity];
  const ThieleInnes ti = ThieleInnesOf(p[kFitAxis], p[kFitInclination], p[kFitNode], p[kFitLongitude]);
  Real s, c;
  SolveKeplerFast(Starts(), 2 * kPi / p[kFitPeriod] * (t - p[kFitPeriastron]), e, s, c);
  const Real X = c - e, Y = std::sqrt((1 - e) * (1 + e)) * s;
  x = ti.B * X + ti.G * Y;
  y = ti.A * X + ti.F * Y;
}

// ---------------------------------------------------------------------------
// Summaries of samples

namespace {

// The smallest length >= m whose only prime factors are 2, 3 and 5 (the
// transform's quick ones).
size_t SmoothLength(size_t m) {
  size_t best = 1;
  while (best < m) best *= 2;
  for (size_t five = 1; five < best; five *= 5)
    for (size_t three = five; three < best; three *= 3) {
      size_t length = three;
      while (length < m) length *= 2;
      best = std::min(best, length);
    }
  return best;
}

// Σ over the chains of their autocovariance about `mean` at lags 0 ..
// padded - n - 1 (n each chain's length; the lags beyond wrap round).
std::vector<double> SummedAutocovariance(const std::vector<std::vector<double>>& chains, double mean,
                                         size_t padded) {
  const size_t n = chains[0].size();
  // Two walkers a transform: z = x + i y gives |X_k|² + |Y_k|² =
  // (|Z_k|² + |Z_{N-k}|²) / 2 for real x and y. The power spectra summed,
  // one inverse transform gives the summed autocovariance.
  Eigen::FFT<double> fft;
  std::vector<std::complex<double>> series(padded), spectrum, power(padded, 0.0), back;
  for (size_t k = 0; k < chains.size(); k += 2) {
    const std::vector<double>& x = chains[k];
    const std::vector<double>* y = k + 1 < chains.size() ? &chains[k + 1] : nullptr;
    std::fill(series.begin(), series.end(), 0.0);
    for (size_t t = 0; t < n; ++t) series[t] = {x[t] - mean, y != nullptr ? (*y)[t] - mean : 0.0};
    fft.fwd(spectrum, series);
    power[0] += 0.5 * (std::norm(spectrum[0]) + std::norm(spectrum[0]));
    for (size_t f = 1; f < padded; ++f) power[f] += 0.5 * (std::norm(spectrum[f]) + std::norm(spectrum[padded - f]));
  }
  fft.inv(back, power);
  std::vector<double> acf(padded - n);
  for (size_t lag = 0; lag < acf.size(); ++lag) acf[lag] = back[lag].real();
  return acf;
}

}  // namespace

double IntegratedAutocorrelationTime(const std::vector<std::vector<double>>& chains) {
  if (chains.empty() || chains[0].size() < 4) return 1;
  const size_t n = chains[0].size();
  // The walkers' mean autocovariance, by FFT, about the mean of all
  // walkers rather than each one's own: walkers that keep to different
  // parts of the posterior then count as correlated, not as independent.
  double mean = 0;
  for (const std::vector<double>& x : chains)
    for (double v : x) mean += v;
  mean /= static_cast<double>(n * chains.size());
  // First with room for lags up to a quarter of n, which the window of a
  // chain much longer than τ stays within; all n lags only when it does not.
  for (size_t room : {n / 4 + 1, n}) {
    const std::vector<double> acf = SummedAutocovariance(chains, mean, SmoothLength(n + room));
    if (!(acf[0] > 0)) return 1;
    double tau = 1;
    size_t lag = 1;
    for (; lag < std::min(n, acf.size()); ++lag) {
      tau += 2 * acf[lag] / acf[0];
      if (static_cast<double>(lag) >= 5 * tau) return std::max(1.0, tau);
    }
    if (lag >= n) return std::max(1.0, tau);
  }
  return 1;  // not reached: the second round has every lag
}

double GelmanRubin(const std::vector<std::vector<double>>& chains) {
  const size_t m = chains.size();
  if (m < 2 || chains[0].size() < 2) return NAN;
  const size_t n = chains[0].size();
  std::vector<double> means(m), variances(m);
  double grand = 0;
  for (size_t j = 0; j < m; ++j) {
    double mean = 0;
    for (double v : chains[j]) mean += v;
    mean /= static_cast<double>(n);
    double s = 0;
    for (double v : chains[j]) s += (v - mean) * (v - mean);
    means[j] = mean;
    variances[j] = s / static_cast<double>(n - 1);
    grand += mean;
  }
  grand /= static_cast<double>(m);
  double B = 0, W = 0;
  for (size_t j = 0; j < m; ++j) {
    B += (means[j] - grand) * (means[j] - grand);
    W += variances[j];
  }
  B *= static_cast<double>(n) / static_cast<double>(m - 1);
  W /= static_cast<double>(m);
  if (!(W > 0)) return B > 0 ? kInf : 1;
  const double pooled = (static_cast<double>(n - 1) / static_cast<double>(n)) * W + B / static_cast<double>(n);
  return std::sqrt(pooled / W);
}

void NormaliseNodes(std::vector<PosteriorSample>& samples, const ElementFlags& fixed) {
  if (samples.empty() || fixed[kFitNode] || fixed[kFitLongitude]) return;
  double sx = 0, sy = 0;
  for (const PosteriorSample& s : samples) {
    sx += std::cos(2 * s.elements[kFitNode] * kDeg);
    sy += std::sin(2 * s.elements[kFitNode] * kDeg);
  }
  // Modulo 180; of the two branches, the one whose mean node is in
  // [0, 180), as the fit gives it.
  Real centre = std::atan2(sy, sx) / kDeg / 2;
  if (centre < 0) centre += 180;
  for (PosteriorSample& s : samples) {
    Real node = s.elements[kFitNode], omega = s.elements[kFitLongitude];
    Real d = std::fmod(node - centre, 180.0);
    if (d < -90) d += 180;
    if (d >= 90) d -= 180;
    const Real moved = centre + d;
    // A node moved by an odd multiple of 180°: the periastron's longitude too.
    const Real turns = std::round((moved - node) / 180);
    if (std::fmod(std::fabs(turns), 2.0) == 1) omega += 180;
    s.elements[kFitNode] = Reduce360(moved);
    s.elements[kFitLongitude] = Reduce360(omega);
  }
}

namespace {

Real QuantileOfSorted(const std::vector<Real>& v, Real q) {
  if (v.empty()) return NAN;
  const Real position = q * static_cast<Real>(v.size() - 1);
  const size_t k = static_cast<size_t>(position);
  if (k + 1 >= v.size()) return v.back();
  const Real t = position - static_cast<Real>(k);
  return v[k] + t * (v[k + 1] - v[k]);
}

}  // namespace

Quantiles QuantilesOf(std::vector<Real> values, bool circular) {
  Real centre = 0;
  if (circular && !values.empty()) {
    double sx = 0, sy = 0;
    for (Real v : values) {
      sx += std::cos(v * kDeg);
      sy += std::sin(v * kDeg);
    }
    centre = std::atan2(sy, sx) / kDeg;
    for (Real& v : values) {
      Real d = std::fmod(v - centre, 360.0);
      if (d < -180) d += 360;
      if (d >= 180) d -= 360;
      v = d;
    }
  }
  std::sort(values.begin(), values.end());
  Quantiles q;
  const Real at[5] = {0.5, 0.15865525393145707, 0.8413447460685429, 0.025, 0.975};
  Real* out[5] = {&q.median, &q.low68, &q.high68, &q.low95, &q.high95};
  for (int k = 0; k < 5; ++k) {
    *out[k] = QuantileOfSorted(values, at[k]);
    if (circular) *out[k] = Reduce360(*out[k] + centre);
  }
  return q;
}
