// The combined fit: Levenberg–Marquardt over the seven elements and the
// velocity parameters, on the residuals of the positions (those of the
// visual fit, fit/residuals.h) and of the velocities together.
//
// The vector has 10 + offsets parameters, more than the visual fit's fixed
// seven, on Eigen's dynamic matrices, and its normalisation differs (Ω runs
// over a whole turn); the loop is the visual fit's (fit/levenberg.h).
#include "base/angles.h"
#include "fit/combined.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "fit/levenberg.h"
#include "fit/residuals.h"
#include "orbit/orbitutil.h"

using fit_detail::Prepared;

namespace {

constexpr Real kInf = std::numeric_limits<Real>::infinity();
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
constexpr Real kDeg = std::numbers::pi / 180;

using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;

// f = cos(ν + ω) + e cos ω at m's epoch and, when `d` is given, its
// derivatives by P (per year), T (per year), e and ω (per degree) into
// d[0..3].
Real Shape(const std::vector<Real>& q, Real epoch, Real* d) {
  const Real P = q[kFitPeriod], T = q[kFitPeriastron], e = q[kFitEccentricity], w = q[kFitLongitude] * kDeg;
  const Real M = PositiveMod(360 / P * (epoch - T), 360);
  const Real nu = TrueAnomaly(e, SolveKepler(M, e)) * kDeg;
  const Real f = std::cos(nu + w) + e * std::cos(w);
  if (d != nullptr) {
    const Real one_e2 = (1 - e) * (1 + e);
    const Real dnu_dM = std::pow(1 + e * std::cos(nu), 2) / (one_e2 * std::sqrt(one_e2));
    const Real dnu_de = std::sin(nu) * (2 + e * std::cos(nu)) / one_e2;
    const Real n = 2 * std::numbers::pi / P;
    const Real turns = n * (epoch - T);  // not reduced: its derivative by P counts the turns
    const Real s = -std::sin(nu + w);
    d[0] = s * dnu_dM * (-turns / P);
    d[1] = s * dnu_dM * -n;
    d[2] = s * dnu_de + std::cos(w);
    d[3] = (s - e * std::sin(w)) * kDeg;
  }
  return f;
}

struct Problem {
  std::vector<Prepared> positions;
  std::vector<int> flips;  // of each position: +1, or -1 for θ + 180°
  const std::vector<VelocityMeasurement>* velocities = nullptr;
  std::vector<int> free;  // indices into the parameter vector
  int size = 0;           // of the parameter vector
  ElementFlags fixed{};
  bool velocities_only = false;
  // Model evaluations spent so far, shared by the rounds of one refinement.
  long long* spent = nullptr;
  void Spend() const {
    if (spent) *spent += static_cast<long long>(positions.size() + velocities->size());
  }
};

// Steps in the logarithm for the parameters that must stay positive and
// whose scale is unknown.
bool ByFactors(int k) { return k == kFitPeriod || k == kFitAxis || k == kFitK1 || k == kFitK2; }

Real VelocityOf(const std::vector<Real>& q, const VelocityMeasurement& m, Real f) {
  Real v = q[kFitGamma] + (m.secondary ? q[kFitK2] * f : -q[kFitK1] * f);
  if (m.instrument > 0) v += q[kFitFirstOffset + m.instrument - 1];
  return v;
}

ElementArray Elements(const std::vector<Real>& q) {
  ElementArray p;
  std::copy(q.begin(), q.begin() + kFitElementCount, p.begin());
  return p;
}

// χ² of the positions and of the velocities.
void Chi2(const Problem& problem, const std::vector<Real>& q, Real& positions, Real& velocities) {
  problem.Spend();
  positions = velocities = 0;
  const ElementArray p = Elements(q);
  for (size_t k = 0; k < problem.positions.size(); ++k) {
    Real r[2];
    fit_detail::Residuals(p, problem.positions[k], problem.flips[k], r, nullptr);
    positions += r[0] * r[0] + r[1] * r[1];
  }
  for (const VelocityMeasurement& m : *problem.velocities) {
    const Real r = (m.rv - VelocityOf(q, m, Shape(q, m.epoch, nullptr))) / m.error;
    velocities += r * r;
  }
}

Real Chi2(const Problem& problem, const std::vector<Real>& q) {
  Real a, b;
  Chi2(problem, q, a, b);
  const Real sum = a + b;
  return std::isfinite(sum) ? sum : kInf;
}

// JᵀJ and Jᵀr over the free parameters, and χ²; with `logarithmic` the
// derivatives by the parameters moved by factors are by their logarithms.
void NormalEquations(const Problem& problem, const std::vector<Real>& q, Matrix& H, Vector& g, Real& chi2,
                     bool logarithmic) {
  const int n = static_cast<int>(problem.free.size());
  problem.Spend();
  H.setZero(n, n);
  g.setZero(n);
  chi2 = 0;
  std::vector<Real> row(problem.size);
  auto add = [&](Real r) {
    if (logarithmic)
      for (int k : problem.free)
        if (ByFactors(k)) row[k] *= q[k];
    chi2 += r * r;
    for (int a = 0; a < n; ++a) {
      const Real ja = row[problem.free[a]];
      if (ja == 0) continue;
      g(a) += ja * r;
      for (int b = 0; b <= a; ++b) H(a, b) += ja * row[problem.free[b]];
    }
  };
  const ElementArray p = Elements(q);
  for (size_t j = 0; j < problem.positions.size(); ++j) {
    Real r[2], J[2][kFitElementCount];
    fit_detail::Residuals(p, problem.positions[j], problem.flips[j], r, J);
    for (int k = 0; k < 2; ++k) {
      std::fill(row.begin(), row.end(), 0);
      std::copy(J[k], J[k] + kFitElementCount, row.begin());
      add(r[k]);
    }
  }
  for (const VelocityMeasurement& m : *problem.velocities) {
    Real d[4];
    const Real f = Shape(q, m.epoch, d);
    const Real r = (m.rv - VelocityOf(q, m, f)) / m.error;
    const Real k = m.secondary ? q[kFitK2] : -q[kFitK1];
    std::fill(row.begin(), row.end(), 0);
    // The residual's derivatives: minus the model's, over the error.
    const Real w = -1 / m.error;
    row[kFitPeriod] = w * k * d[0];
    row[kFitPeriastron] = w * k * d[1];
    row[kFitEccentricity] = w * k * d[2];
    row[kFitLongitude] = w * k * d[3];
    row[m.secondary ? kFitK2 : kFitK1] = w * (m.secondary ? f : -f);
    row[kFitGamma] = w;
    if (m.instrument > 0) row[kFitFirstOffset + m.instrument - 1] = w;
    add(r);
  }
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < a; ++b) H(b, a) = H(a, b);
  if (!std::isfinite(chi2)) chi2 = kInf;
}

// Back into the ranges by the orbits that give the same positions and
// velocities; false when the parameters leave the model.
bool Normalize(std::vector<Real>& q, const Problem& problem) {
  for (Real v : q)
    if (!std::isfinite(v)) return false;
  if (!(q[kFitPeriod] > 0)) return false;
  const ElementFlags& fixed = problem.fixed;
  Real& e = q[kFitEccentricity];
  if (e < 0) {
    if (!fixed[kFitLongitude] && !fixed[kFitPeriastron]) {
      // (−e, ω, T) is (e, ω + 180°, T + P/2): E turns by 180°, on the sky
      // and along the line of sight alike.
      e = -e;
      q[kFitLongitude] += 180;
      q[kFitPeriastron] += q[kFitPeriod] / 2;
    } else {
      e = 0;
    }
  }
  e = std::min(e, kFitMaxEccentricity);
  if (!problem.velocities_only && !fixed[kFitInclination]) {
    Real i = OneTurn(q[kFitInclination]);
    if (i > 180) {
      // sin i < 0 is the orbit of 360° − i seen from its other node.
      i = 360 - i;
      if (!fixed[kFitNode] && !fixed[kFitLongitude]) {
        q[kFitNode] += 180;
        q[kFitLongitude] += 180;
      }
    }
    q[kFitInclination] = i;
  }
  if (!problem.velocities_only && !fixed[kFitNode]) q[kFitNode] = OneTurn(q[kFitNode]);
  if (!fixed[kFitLongitude]) q[kFitLongitude] = OneTurn(q[kFitLongitude]);
  return true;
}

void Move(std::vector<Real>& q, const Problem& problem, const Vector& step, Real factor) {
  for (size_t a = 0; a < problem.free.size(); ++a) {
    const int k = problem.free[a];
    if (ByFactors(k)) q[k] *= std::exp(factor * step(a));
    else q[k] += factor * step(a);
  }
}

// The flip of each position that the orbit of `q` likes better: θ + 180°
// where the measured direction points away from the model's. True when one
// changed.
bool ChooseFlips(Problem& problem, const std::vector<Real>& q) {
  const ElementArray p = Elements(q);
  bool changed = false;
  for (size_t k = 0; k < problem.positions.size(); ++k) {
    const Prepared& m = problem.positions[k];
    Real x, y, theta, rho;
    fit_detail::ModelXY(p, m, x, y, theta, rho);
    const int flip = m.sin_theta * x + m.cos_theta * y < 0 ? -1 : 1;
    changed = changed || flip != problem.flips[k];
    problem.flips[k] = flip;
  }
  return changed;
}

// The velocity parameters that fit best for the elements of `q`, by linear
// least squares (K1, K2 of either sign); false when the velocities do not
// determine them.
bool SolveVelocityParameters(const Problem& problem, std::vector<Real>& q) {
  const auto& list = *problem.velocities;
  const int n = problem.size - kFitK1;
  Matrix A = Matrix::Zero(static_cast<int>(list.size()), n);
  Vector b(static_cast<int>(list.size()));
  for (size_t row = 0; row < list.size(); ++row) {
    const VelocityMeasurement& m = list[row];
    const Real f = Shape(q, m.epoch, nullptr), w = 1 / m.error;
    A(row, m.secondary ? kFitK2 - kFitK1 : 0) = (m.secondary ? f : -f) * w;
    A(row, kFitGamma - kFitK1) = w;
    if (m.instrument > 0) A(row, kFitFirstOffset - kFitK1 + m.instrument - 1) = w;
    b(row) = m.rv * w;
  }
  // Columns of nothing (K2 of a single-lined record) stay 0.
  std::vector<int> used;
  for (int c = 0; c < n; ++c)
    if (A.col(c).squaredNorm() > 0) used.push_back(c);
  Matrix U(A.rows(), static_cast<int>(used.size()));
  for (size_t c = 0; c < used.size(); ++c) U.col(c) = A.col(used[c]);
  Eigen::ColPivHouseholderQR<Matrix> qr(U);
  if (qr.rank() < static_cast<int>(used.size())) return false;
  const Vector x = qr.solve(b);
  for (int c = 0; c < n; ++c) q[kFitK1 + c] = 0;
  for (size_t c = 0; c < used.size(); ++c) q[kFitK1 + used[c]] = x(c);
  return true;
}

// Ω and ω both turned by 180° (ω alone for velocities only), the curve of
// the velocities mirrored.
void OtherNode(std::vector<Real>& q, const Problem& problem) {
  if (!problem.velocities_only) q[kFitNode] = OneTurn(q[kFitNode] + 180);
  q[kFitLongitude] = OneTurn(q[kFitLongitude] + 180);
}

struct Outcome {
  std::vector<Real> q;
  Real chi2 = kInf;
  bool converged = false;
  int iterations = 0;
  std::string note;
};

int DataCount(const Problem& problem) {
  return 2 * static_cast<int>(problem.positions.size()) + static_cast<int>(problem.velocities->size());
}

bool OutOfBudget(const Problem& problem, long long budget) { return problem.spent && *problem.spent >= budget; }

// The combined fit as the loop's model: steps in the logarithms of P, a,
// K1 and K2.
struct CombinedModel {
  const Problem& problem;
  long long budget;
  void Normal(const std::vector<Real>& q, Matrix& H, Vector& g, Real& chi2) const {
    NormalEquations(problem, q, H, g, chi2, true);
  }
  Real Chi2(const std::vector<Real>& q) const { return ::Chi2(problem, q); }
  void Move(std::vector<Real>& q, const Vector& step, Real factor) const { ::Move(q, problem, step, factor); }
  bool Normalize(std::vector<Real>& q) const { return ::Normalize(q, problem); }
  bool Spent() const { return OutOfBudget(problem, budget); }
  void Progress() const {}
  bool AtRounding(Real) const { return false; }
};

Outcome Levenberg(const Problem& problem, std::vector<Real> q, const CombinedSettings& settings) {
  fit_detail::LevenbergControl control;
  control.max_iterations = settings.max_iterations;
  control.dof = std::max(1, DataCount(problem) - static_cast<int>(problem.free.size()));
  const auto lm =
      fit_detail::Levenberg<Matrix, Vector>(CombinedModel{problem, settings.refine_budget}, std::move(q), control);
  Outcome out;
  out.q = lm.p;
  out.chi2 = lm.chi2;
  out.converged = lm.converged;
  out.iterations = lm.iterations;
  if (lm.stalled) out.note = "no step lowers the chi2 any more, though it is not at a minimum";
  const size_t data = problem.positions.size() + problem.velocities->size();
  if (!out.converged && out.note.empty())
    out.note = !std::isfinite(lm.chi2) ? "the orbit left the model (chi2 not finite)"
               : lm.stopped ? "not converged within the refinement's limit of work (" +
                                  std::to_string(settings.refine_budget / static_cast<long long>(std::max<size_t>(data, 1))) +
                                  " passes over the " + std::to_string(problem.positions.size()) + " positions and " +
                                  std::to_string(problem.velocities->size()) + " velocities)"
                            : "not converged after " + std::to_string(settings.max_iterations) + " steps";
  return out;
}

void Covariance(const Problem& problem, const std::vector<Real>& q, CombinedResult& result) {
  const int n = static_cast<int>(problem.free.size());
  const int size = problem.size;
  result.errors.assign(size, 0);
  result.covariance.assign(size, std::vector<Real>(size, 0));
  result.correlation.assign(size, std::vector<Real>(size, 0));
  for (int k = 0; k < size; ++k) result.correlation[k][k] = 1;
  if (n == 0) return;
  Matrix H;
  Vector g;
  Real chi2;
  NormalEquations(problem, q, H, g, chi2, false);
  Vector d(n);
  for (int a = 0; a < n; ++a) d(a) = H(a, a) > 0 ? 1 / std::sqrt(H(a, a)) : 0;
  const Matrix S = d.asDiagonal() * H * d.asDiagonal();
  Eigen::SelfAdjointEigenSolver<Matrix> eigen(S);
  const Vector& values = eigen.eigenvalues();
  const Matrix& vectors = eigen.eigenvectors();
  const Real top = values.maxCoeff();
  std::vector<bool> undetermined(n, false);
  for (int a = 0; a < n; ++a) undetermined[a] = d(a) == 0;
  Matrix inverse = Matrix::Zero(n, n);
  for (int k = 0; k < n; ++k) {
    if (values(k) > 1e-13 * top) {
      inverse += vectors.col(k) * vectors.col(k).transpose() / values(k);
    } else {
      for (int a = 0; a < n; ++a)
        if (std::fabs(vectors(a, k)) > 0.05) undetermined[a] = true;
    }
  }
  const Real scale = result.dof > 0 ? chi2 / result.dof : kNaN;
  const Matrix cov = d.asDiagonal() * inverse * d.asDiagonal() * scale;
  for (int a = 0; a < n; ++a) {
    const int ka = problem.free[a];
    result.errors[ka] = undetermined[a] ? kNaN : std::sqrt(std::max<Real>(cov(a, a), 0));
    for (int b = 0; b < n; ++b) {
      const int kb = problem.free[b];
      const bool known = !undetermined[a] && !undetermined[b];
      result.covariance[ka][kb] = known ? cov(a, b) : kNaN;
      const Real denominator = std::sqrt(cov(a, a) * cov(b, b));
      result.correlation[ka][kb] =
          !known ? kNaN : a == b ? 1 : denominator > 0 ? cov(a, b) / denominator : kNaN;
    }
  }
}

// The χ² of the velocities with the other node at the same K1 and K2, γ and
// the offsets fitted anew.
Real OtherNodeChi2(const Problem& problem, std::vector<Real> q) {
  OtherNode(q, problem);
  const auto& list = *problem.velocities;
  const int n = problem.size - kFitGamma;
  Matrix A = Matrix::Zero(static_cast<int>(list.size()), n);
  Vector b(static_cast<int>(list.size()));
  for (size_t row = 0; row < list.size(); ++row) {
    const VelocityMeasurement& m = list[row];
    const Real f = Shape(q, m.epoch, nullptr), w = 1 / m.error;
    A(row, 0) = w;
    if (m.instrument > 0) A(row, m.instrument) = w;
    b(row) = (m.rv - (m.secondary ? q[kFitK2] * f : -q[kFitK1] * f)) * w;
  }
  const Vector x = A.colPivHouseholderQr().solve(b);
  return (A * x - b).squaredNorm();
}

CombinedResult Finish(const Problem& problem, const Outcome& lm) {
  CombinedResult r;
  r.converged = lm.converged;
  r.note = lm.note;
  r.values = lm.q;
  r.iterations = lm.iterations;
  r.velocities_only = problem.velocities_only;
  r.elements = FromArray(Elements(lm.q));
  r.velocity = {lm.q[kFitK1], lm.q[kFitK2], lm.q[kFitGamma]};
  r.offsets.assign(lm.q.begin() + kFitFirstOffset, lm.q.end());
  r.free.assign(problem.size, false);
  for (int k : problem.free) r.free[k] = true;
  r.positions = static_cast<int>(problem.positions.size());
  Chi2(problem, lm.q, r.chi2_positions, r.chi2_velocities);
  r.chi2 = r.chi2_positions + r.chi2_velocities;
  const ElementArray p = Elements(lm.q);
  Real sum_theta = 0, sum_rho = 0, sum1 = 0, sum2 = 0;
  for (size_t k = 0; k < problem.positions.size(); ++k) {
    const Prepared& m = problem.positions[k];
    if (problem.flips[k] < 0) r.flipped.push_back(m.index);
    Real x, y, theta, rho;
    fit_detail::ModelXY(p, m, x, y, theta, rho);
    const Real observed = problem.flips[k] < 0 ? m.theta + 180 : m.theta;
    sum_theta += std::pow(WrapDegrees(observed - theta), 2);
    sum_rho += std::pow(m.rho - rho, 2);
  }
  for (const VelocityMeasurement& m : *problem.velocities) {
    const Real o_c = m.rv - VelocityOf(lm.q, m, Shape(lm.q, m.epoch, nullptr));
    (m.secondary ? sum2 : sum1) += o_c * o_c;
    ++(m.secondary ? r.secondary_velocities : r.primary_velocities);
  }
  if (r.positions > 0) {
    r.rms_theta = std::sqrt(sum_theta / r.positions);
    r.rms_rho = std::sqrt(sum_rho / r.positions);
  }
  if (r.primary_velocities > 0) r.rms_rv1 = std::sqrt(sum1 / r.primary_velocities);
  if (r.secondary_velocities > 0) r.rms_rv2 = std::sqrt(sum2 / r.secondary_velocities);
  r.dof = 2 * r.positions + r.primary_velocities + r.secondary_velocities - static_cast<int>(problem.free.size());
  if (std::isfinite(lm.chi2)) Covariance(problem, lm.q, r);
  r.other_node_chi2 = OtherNodeChi2(problem, lm.q);
  if (r.converged && lm.q[kFitEccentricity] >= kFitMaxEccentricity && r.note.empty())
    r.note = "the eccentricity reached its limit";
  return r;
}

}  // namespace

std::string CombinedParameterName(int k) {
  if (k < kFitElementCount) return FitElementName(k);
  if (k == kFitK1) return "K1";
  if (k == kFitK2) return "K2";
  if (k == kFitGamma) return "gamma";
  return "offset" + std::to_string(k - kFitFirstOffset + 1);
}

std::string CombinedRefusal(const std::vector<Measurement>& positions,
                            const std::vector<VelocityMeasurement>& velocities, int instruments) {
  if (velocities.empty()) return "there are no velocities to fit";
  int usable = 0;
  for (const Measurement& m : positions) usable += MeasurementProblem(m).empty();
  bool secondary = false;
  std::vector<bool> seen(std::max(instruments, 1), false);
  for (const VelocityMeasurement& v : velocities) {
    secondary = secondary || v.secondary;
    if (v.instrument >= 0 && v.instrument < instruments) seen[v.instrument] = true;
  }
  for (int k = 0; k < instruments; ++k)
    if (!seen[k]) return "instrument " + std::to_string(k + 1) + " has no velocities";
  // P, T, e, ω, K1, γ, [K2], offsets; with positions a, i, Ω too.
  const int parameters = (usable > 0 ? 10 : 7) - (secondary ? 0 : 1) + (instruments - 1);
  const int data = 2 * usable + static_cast<int>(velocities.size());
  if (data <= parameters)
    return "a combined orbit of " + std::to_string(parameters) + " parameters needs more than " +
           std::to_string(parameters) + " data (a position counts twice); there are " + std::to_string(data);
  return "";
}

Real ModelVelocity(const OrbitElements& elements, const VelocityElements& velocity,
                   const std::vector<Real>& offsets, const VelocityMeasurement& m) {
  Real v1, v2;
  RadialVelocities(m.epoch, elements, velocity, v1, v2);
  Real v = m.secondary ? v2 : v1;
  if (m.instrument > 0 && m.instrument <= static_cast<int>(offsets.size())) v += offsets[m.instrument - 1];
  return v;
}

CombinedResult FitCombined(const std::vector<Measurement>& positions,
                           const std::vector<VelocityMeasurement>& velocities, int instruments,
                           const OrbitElements& start, const CombinedSettings& settings) {
  Problem problem;
  problem.positions = fit_detail::Prepare(positions);
  problem.flips.assign(problem.positions.size(), 1);
  problem.velocities = &velocities;
  problem.velocities_only = problem.positions.empty();
  problem.size = kFitFirstOffset + std::max(instruments, 1) - 1;
  problem.fixed = settings.fixed;
  if (problem.velocities_only)
    problem.fixed[kFitAxis] = problem.fixed[kFitInclination] = problem.fixed[kFitNode] = true;
  bool secondary = false;
  for (const VelocityMeasurement& v : velocities) secondary = secondary || v.secondary;
  for (int k = 0; k < kFitElementCount; ++k)
    if (!problem.fixed[k]) problem.free.push_back(k);
  problem.free.push_back(kFitK1);
  if (secondary) problem.free.push_back(kFitK2);
  for (int k = kFitGamma; k < problem.size; ++k) problem.free.push_back(k);

  std::vector<Real> q(problem.size, 0);
  const ElementArray s = ToArray(start);
  std::copy(s.begin(), s.end(), q.begin());
  Outcome lm;
  if (!Normalize(q, problem) || !SolveVelocityParameters(problem, q)) {
    lm.q = q;
    lm.note = "the starting orbit is outside the model, or the velocities do not determine K1 and gamma";
    return Finish(problem, lm);
  }
  // The node whose velocities come out positive: K1 + K2 > 0 at the start.
  if (q[kFitK1] + q[kFitK2] < 0) {
    OtherNode(q, problem);
    q[kFitK1] = -q[kFitK1];
    q[kFitK2] = -q[kFitK2];
  }
  // Each amplitude above 0, where the steps by factors can move it.
  const Real floor = 1e-3 * std::max(q[kFitK1], q[kFitK2]) + 1e-6;
  q[kFitK1] = std::max(q[kFitK1], floor);
  if (secondary) q[kFitK2] = std::max(q[kFitK2], floor);
  if (settings.allow_flip) ChooseFlips(problem, q);
  long long spent = 0;
  problem.spent = &spent;
  lm = Levenberg(problem, q, settings);
  // Flips chosen anew at each minimum until they settle.
  for (int round = 0; settings.allow_flip && round < 8 && std::isfinite(lm.chi2) &&
                      !OutOfBudget(problem, settings.refine_budget);
       ++round) {
    if (!ChooseFlips(problem, lm.q)) break;
    const int iterations = lm.iterations;
    lm = Levenberg(problem, lm.q, settings);
    lm.iterations += iterations;
  }
  // The periastron passage nearest the start's.
  if (!problem.fixed[kFitPeriastron] && std::isfinite(lm.chi2)) {
    const Real turns = std::round((lm.q[kFitPeriastron] - start.periastron) / lm.q[kFitPeriod]);
    lm.q[kFitPeriastron] -= turns * lm.q[kFitPeriod];
  }
  problem.spent = nullptr;  // what follows is not the refinement's work
  CombinedResult result = Finish(problem, lm);
  result.evaluations = spent;
  return result;
}

MassesWithErrors MassesOfParameters(const std::vector<Real>& values, const std::vector<std::vector<Real>>& covariance,
                                    MassSource source, Real parallax, Real parallax_error, bool use_k1) {
  // The masses as a function of the parameters and, last, the parallax.
  auto masses = [&](const std::vector<Real>& q, Real plx) {
    const OrbitElements el = FromArray(Elements(q));
    const VelocityElements v{q[kFitK1], q[kFitK2], q[kFitGamma]};
    return source == MassSource::kVelocities ? MassesFromVelocities(el, v) : MassesFromParallax(el, v, plx, use_k1);
  };
  MassesWithErrors out;
  out.value = masses(values, parallax);
  // Derivatives by central differences, steps of a small part of each
  // parameter's error (or of its size): the masses are smooth in all.
  const int n = static_cast<int>(values.size());
  auto fields = [](const BinaryMasses& m) { return std::array<Real, 5>{m.total, m.primary, m.secondary, m.parallax, m.axis_au}; };
  std::vector<std::array<Real, 5>> gradient(n + 1);
  for (int k = 0; k <= n; ++k) {
    const Real variance = k < n ? covariance[k][k] : parallax_error * parallax_error;
    if (k == n && source != MassSource::kParallax) continue;
    if (!(variance > 0) && !std::isnan(variance)) continue;
    const Real h = std::isnan(variance) ? 1e-6 * std::max<Real>(std::fabs(k < n ? values[k] : parallax), 1e-6)
                                        : 1e-3 * std::sqrt(variance);
    std::vector<Real> up = values, down = values;
    Real plx_up = parallax, plx_down = parallax;
    if (k < n) {
      up[k] += h;
      down[k] -= h;
    } else {
      plx_up += h;
      plx_down -= h;
    }
    const auto a = fields(masses(up, plx_up)), b = fields(masses(down, plx_down));
    for (int f = 0; f < 5; ++f) gradient[k][f] = (a[f] - b[f]) / (2 * h);
  }
  std::array<Real, 5> variance{};
  for (int a = 0; a <= n; ++a)
    for (int b = 0; b <= n; ++b) {
      const Real c = a < n && b < n ? covariance[a][b] : a == n && b == n ? parallax_error * parallax_error : 0;
      for (int f = 0; f < 5; ++f) {
        const Real term = gradient[a][f] * gradient[b][f];
        if (term != 0) variance[f] += term * c;  // NaN where an error is not known
      }
    }
  auto sd = [](Real v) { return std::sqrt(std::max<Real>(v, 0)) * (std::isnan(v) ? kNaN : 1); };
  out.error = {sd(variance[0]), sd(variance[1]), sd(variance[2]), sd(variance[3]), sd(variance[4])};
  if (source == MassSource::kParallax) out.error.parallax = parallax_error;
  return out;
}
