#include "fit/velocity_posterior.h"

#include "fit/posterior.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/angles.h"

namespace {

constexpr Real kInf = std::numeric_limits<Real>::infinity();

// Held on the stack: the term is evaluated millions of times.
using Matrix = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic, 0, kMaxVelocityParameters, kMaxVelocityParameters>;
using Vector = Eigen::Matrix<Real, Eigen::Dynamic, 1, 0, kMaxVelocityParameters, 1>;

// The linear fit of the velocity parameters for the elements `p`.
struct LinearFit {
  bool ok = false;
  Vector mean;       // γ, K1 [, K2], offsets at the minimum
  Eigen::LLT<Matrix> normal;  // of N, whose inverse is their covariance
  Real chi2 = 0;     // at the minimum
  Real log_det = 0;  // ln det N
};

// 20-point Gauss–Legendre on [-1, 1]: nodes and weights of the positive half.
constexpr Real kNodes[10] = {0.0765265211334973, 0.2277858511416451, 0.3737060887154195, 0.5108670019508271,
                             0.6360536807265150, 0.7463319064601508, 0.8391169718222188, 0.9122344282513259,
                             0.9639719272779138, 0.9931285991850949};
constexpr Real kWeights[10] = {0.1527533871307258, 0.1491729864726037, 0.1420961093183820, 0.1316886384491766,
                               0.1181945319615184, 0.1019301198172404, 0.0832767415767048, 0.0626720483341091,
                               0.0406014298003869, 0.0176140071391521};

Real NormalCdf(Real x) { return 0.5 * std::erfc(-x / std::sqrt(Real(2))); }

}  // namespace

Real LogNormalCdf(Real x) {
  if (x > -30) return std::log(NormalCdf(x));
  // The asymptotic series of the lower tail, to its third term.
  const Real x2 = x * x;
  return -0.5 * x2 - std::log(-x) - 0.5 * std::log(2 * kPi) + std::log1p(-1 / x2 + 3 / (x2 * x2));
}

Real BivariateNormalCdf(Real h, Real k, Real rho) {
  rho = std::clamp<Real>(rho, -1, 1);
  // Φ2 = Φ(h) Φ(k) + 1/(2π) ∫ from 0 to asin ρ of
  // exp(-(h² + k² - 2hk sin t) / (2 cos² t)) dt, smooth in t up to |ρ| = 1.
  const Real end = std::asin(rho), half = end / 2;
  Real integral = 0;
  for (int n = 0; n < 10; ++n)
    for (Real side : {-1.0, 1.0}) {
      const Real t = half + side * half * kNodes[n];
      const Real c = std::cos(t);
      if (c <= 0) continue;
      integral += kWeights[n] * std::exp(-(h * h + k * k - 2 * h * k * std::sin(t)) / (2 * c * c));
    }
  integral *= half;
  return std::clamp<Real>(NormalCdf(h) * NormalCdf(k) + integral / (2 * kPi), 0, 1);
}

VelocityLikelihood::VelocityLikelihood(const std::vector<VelocityMeasurement>& velocities, int instruments) {
  for (const VelocityMeasurement& m : velocities) double_lined_ = double_lined_ || m.secondary;
  const int first_offset = double_lined_ ? 3 : 2;
  parameters_ = first_offset + std::max(0, instruments - 1);
  for (const VelocityMeasurement& m : velocities)
    rows_.push_back({m.epoch, m.rv, 1 / (m.error * m.error), m.secondary ? Real(1) : Real(-1), m.secondary ? 2 : 1,
                     m.instrument > 0 ? first_offset + m.instrument - 1 : -1});
}

std::string VelocityLikelihood::Problem() const {
  if (Parameters() > kMaxVelocityParameters)
    return "more than " + std::to_string(kMaxVelocityParameters - 2) + " instruments: the sampler takes at most " +
           std::to_string(kMaxVelocityParameters - 2);
  if (Count() > Parameters()) return "";
  return std::to_string(Count()) + " velocities cannot give their " + std::to_string(Parameters()) +
         " parameters (gamma, the amplitudes, the instruments' zero points)";
}

namespace {

// cos(ν + ω) + e cos ω at mean anomaly `M` (radians), as VelocityShape,
// by the posterior's fast solution of Kepler's equation and ν from E
// without its angle.
Real Shape(Real M, Real e, Real cos_w, Real sin_w, Real beta) {
  Real s, c;
  FastKeplerSinCos(M, e, s, c);
  const Real d = 1 - e * c;
  const Real cos_nu = (c - e) / d, sin_nu = beta * s / d;
  return cos_nu * cos_w - sin_nu * sin_w + e * cos_w;
}

LinearFit FitLinear(const ElementArray& p, int parameters, const auto& rows) {
  LinearFit fit;
  Matrix normal = Matrix::Zero(parameters, parameters);
  Vector right = Vector::Zero(parameters);
  Real sum = 0;
  const Real P = p[kFitPeriod], T = p[kFitPeriastron], e = p[kFitEccentricity];
  if (!(e >= 0 && e < 1) || !(P != 0)) return fit;
  const Real w = p[kFitLongitude] * (kPi / 180), cos_w = std::cos(w), sin_w = std::sin(w);
  const Real n = 2 * kPi / P, beta = std::sqrt((1 - e) * (1 + e));
  for (const auto& r : rows) {
    const Real f = Shape(n * (r.epoch - T), e, cos_w, sin_w, beta);
    // The row of the design: 1 for γ, ∓f for its amplitude, 1 for its zero point.
    int columns[3] = {0, r.amplitude, r.offset};
    Real values[3] = {1, r.sign * f, 1};
    const int used = r.offset < 0 ? 2 : 3;
    for (int a = 0; a < used; ++a) {
      right(columns[a]) += r.weight * values[a] * r.rv;
      for (int b = 0; b < used; ++b) normal(columns[a], columns[b]) += r.weight * values[a] * values[b];
    }
    sum += r.weight * r.rv * r.rv;
  }
  if (!std::isfinite(sum) || !normal.allFinite()) return fit;
  fit.normal.compute(normal);
  if (fit.normal.info() != Eigen::Success) return fit;
  fit.mean = fit.normal.solve(right);
  fit.chi2 = std::max<Real>(0, sum - right.dot(fit.mean));
  const auto& l = fit.normal.matrixL();
  for (int k = 0; k < parameters; ++k) fit.log_det += 2 * std::log(l(k, k));
  fit.ok = std::isfinite(fit.log_det) && fit.mean.allFinite();
  return fit;
}

}  // namespace

Real VelocityLikelihood::LogLikelihood(const ElementArray& p) const {
  const LinearFit fit = FitLinear(p, parameters_, rows_);
  if (!fit.ok) return -kInf;
  // The amplitudes' Gaussian: their means and their columns of the
  // covariance N⁻¹.
  Vector unit = Vector::Zero(parameters_);
  unit(1) = 1;
  const Vector k1 = fit.normal.solve(unit);
  const Real s1 = std::sqrt(k1(1)), h = fit.mean(1) / s1;
  Real log_positive;
  if (!double_lined_) {
    log_positive = LogNormalCdf(h);
  } else {
    unit(1) = 0;
    unit(2) = 1;
    const Vector k2 = fit.normal.solve(unit);
    const Real s2 = std::sqrt(k2(2)), k = fit.mean(2) / s2;
    const Real both = BivariateNormalCdf(h, k, k1(2) / (s1 * s2));
    // Far in the tails the product of the two is the size that matters.
    log_positive = both > 1e-280 ? std::log(both) : LogNormalCdf(h) + LogNormalCdf(k);
  }
  return -0.5 * fit.chi2 - 0.5 * fit.log_det + log_positive;
}

VelocitySample VelocityLikelihood::Best(const ElementArray& p) const {
  VelocitySample sample;
  const LinearFit fit = FitLinear(p, parameters_, rows_);
  const int first_offset = double_lined_ ? 3 : 2;
  if (!fit.ok) {
    sample.velocity = {NAN, NAN, NAN};
    sample.offsets.assign(std::max(0, parameters_ - first_offset), NAN);
    return sample;
  }
  // With an amplitude held at 0 the others' peak moves a little; the
  // amplitudes of a record are far from 0 where this is asked.
  sample.velocity.gamma = fit.mean(0);
  sample.velocity.k1 = std::max<Real>(0, fit.mean(1));
  sample.velocity.k2 = double_lined_ ? std::max<Real>(0, fit.mean(2)) : 0;
  for (int k = first_offset; k < parameters_; ++k) sample.offsets.push_back(fit.mean(k));
  return sample;
}

VelocitySample VelocityLikelihood::Draw(const ElementArray& p, NormalSource& random) const {
  VelocitySample sample;
  const LinearFit fit = FitLinear(p, parameters_, rows_);
  if (!fit.ok) {
    sample.velocity = {NAN, NAN, NAN};
    sample.offsets.assign(std::max(0, parameters_ - (double_lined_ ? 3 : 2)), NAN);
    return sample;
  }
  // θ = mean + L⁻ᵀ z has the covariance N⁻¹; drawn again until the
  // amplitudes are positive, which the likelihood says is likely.
  Vector z(parameters_), theta = fit.mean;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    for (int k = 0; k < parameters_; ++k) z(k) = random.Normal();
    theta = fit.mean + fit.normal.matrixU().solve(z);
    if (theta(1) >= 0 && (!double_lined_ || theta(2) >= 0)) break;
  }
  theta(1) = std::max<Real>(0, theta(1));
  if (double_lined_) theta(2) = std::max<Real>(0, theta(2));
  sample.velocity.gamma = theta(0);
  sample.velocity.k1 = theta(1);
  sample.velocity.k2 = double_lined_ ? theta(2) : 0;
  for (int k = double_lined_ ? 3 : 2; k < parameters_; ++k) sample.offsets.push_back(theta(k));
  return sample;
}

OrbitElements OnTheVelocitiesNode(const VelocityLikelihood& term, const OrbitElements& orbit) {
  OrbitElements other = orbit;
  other.node = std::fmod(other.node + 180, 360.0);
  other.longitude = std::fmod(other.longitude + 180, 360.0);
  return term.LogLikelihood(ToArray(other)) > term.LogLikelihood(ToArray(orbit)) ? other : orbit;
}
