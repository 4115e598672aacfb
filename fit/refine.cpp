// The refinement: Levenberg–Marquardt on the free elements, then the
// covariance at the minimum.
//
// Written here on Eigen's fixed-size matrices rather than taken from Eigen's
// unsupported LevenbergMarquardt (a port of MINPACK's lmder): that one knows
// no bounds, no fixed parameters and no equivalent orbits, while a fit must
// keep e in [0, 1) and a > 0, fold i, Ω and ω and the mirror orbit (e < 0)
// back into range after each step, hold some elements fixed and re-choose the
// flipped measurements between rounds. Seven parameters make the normal
// equations 7 x 7: solving them by Cholesky (LDLT) is exact and cheap.
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "base/angles.h"
#include "fit/fit.h"
#include "fit/levenberg.h"
#include "fit/residuals.h"

using fit_detail::Prepared;

namespace {

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
constexpr Real kInf = std::numeric_limits<Real>::infinity();

using Matrix = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic, 0, kFitElementCount, kFitElementCount>;
using Vector = Eigen::Matrix<Real, Eigen::Dynamic, 1, 0, kFitElementCount, 1>;

const char* const kNames[kFitElementCount] = {"period", "periastron", "eccentricity", "axis",
                                              "inclination", "node", "longitude"};

struct Problem {
  const std::vector<Prepared>* data_ = nullptr;
  const std::vector<Prepared>& data() const { return *data_; }
  std::vector<int> flips;  // +1, or -1 for θ + 180°
  std::vector<int> free;   // the elements that move
  // Model evaluations spent so far, shared by the starts and rounds of one
  // refinement.
  long long* spent = nullptr;
  void Spend(size_t evaluations) const {
    if (spent) *spent += static_cast<long long>(evaluations);
  }
};

Real Chi2(const Problem& problem, const ElementArray& p) {
  problem.Spend(problem.data().size());
  Real sum = 0;
  for (size_t k = 0; k < problem.data().size(); ++k) {
    Real r[2];
    fit_detail::Residuals(p, problem.data()[k], problem.flips[k], r, nullptr);
    sum += r[0] * r[0] + r[1] * r[1];
  }
  return std::isfinite(sum) ? sum : kInf;
}

// Whether an element moves by factors: the steps of the refinement are in
// the logarithms of the period and the axis, which straightens the long
// curved valley of a short arc (where P and a grow together) into one that
// the steps can follow.
bool ByFactors(int element) { return element == kFitPeriod || element == kFitAxis; }

// JᵀJ and Jᵀr over the free elements, and χ²; with `logarithmic` the
// derivatives by P and a are by their logarithms.
void NormalEquations(const Problem& problem, const ElementArray& p, Matrix& H, Vector& g, Real& chi2,
                     bool logarithmic = false) {
  const int n = static_cast<int>(problem.free.size());
  problem.Spend(problem.data().size());
  H.setZero(n, n);
  g.setZero(n);
  chi2 = 0;
  for (size_t k = 0; k < problem.data().size(); ++k) {
    Real r[2], J[2][kFitElementCount];
    fit_detail::Residuals(p, problem.data()[k], problem.flips[k], r, J);
    if (logarithmic)
      for (int row = 0; row < 2; ++row) {
        J[row][kFitPeriod] *= p[kFitPeriod];
        J[row][kFitAxis] *= p[kFitAxis];
      }
    for (int row = 0; row < 2; ++row) {
      chi2 += r[row] * r[row];
      for (int a = 0; a < n; ++a) {
        const Real ja = J[row][problem.free[a]];
        g(a) += ja * r[row];
        for (int b = 0; b <= a; ++b) H(a, b) += ja * J[row][problem.free[b]];
      }
    }
  }
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < a; ++b) H(b, a) = H(a, b);
  if (!std::isfinite(chi2)) chi2 = kInf;
}

// Brings the elements back into their ranges by the orbits that are the
// same on the sky; false when they leave the model altogether.
bool Normalize(ElementArray& p, const ElementFlags& fixed) {
  for (Real v : p)
    if (!std::isfinite(v)) return false;
  if (!(p[kFitPeriod] > 0)) return false;
  Real& e = p[kFitEccentricity];
  if (e < 0) {
    if (!fixed[kFitLongitude] && !fixed[kFitPeriastron]) {
      // (−e, ω, T) is the orbit (e, ω + 180°, T + P/2): E turns by 180°.
      e = -e;
      p[kFitLongitude] += 180;
      p[kFitPeriastron] += p[kFitPeriod] / 2;
    } else {
      e = 0;
    }
  }
  e = std::min(e, kFitMaxEccentricity);
  if (p[kFitAxis] < 0) {
    // The orbit turned by 180° on the sky.
    if (!fixed[kFitLongitude]) {
      p[kFitAxis] = -p[kFitAxis];
      p[kFitLongitude] += 180;
    } else if (!fixed[kFitNode]) {
      p[kFitAxis] = -p[kFitAxis];
      p[kFitNode] += 180;
    } else {
      p[kFitAxis] = 0;
    }
  }
  if (!fixed[kFitInclination]) {
    Real i = OneTurn(p[kFitInclination]);
    p[kFitInclination] = i > 180 ? 360 - i : i;  // only cos i counts
  }
  if (!fixed[kFitNode] && !fixed[kFitLongitude]) {
    Real node = OneTurn(p[kFitNode]);
    if (node >= 180) {
      node -= 180;
      p[kFitLongitude] += 180;
    }
    p[kFitNode] = node;
  } else if (!fixed[kFitNode]) {
    p[kFitNode] = OneTurn(p[kFitNode]);
  }
  if (!fixed[kFitLongitude]) p[kFitLongitude] = OneTurn(p[kFitLongitude]);
  return true;
}

// The flip of each measurement that the orbit `p` likes better.
bool ChooseFlips(Problem& problem, const ElementArray& p) {
  problem.Spend(problem.data().size());
  bool changed = false;
  for (size_t k = 0; k < problem.data().size(); ++k) {
    const Prepared& m = problem.data()[k];
    Real x, y, theta, rho;
    fit_detail::ModelXY(p, m, x, y, theta, rho);
    int flip = m.sin_theta * x + m.cos_theta * y < 0 ? -1 : 1;
    if (flip != problem.flips[k]) changed = true;
    problem.flips[k] = flip;
  }
  return changed;
}

void Move(ElementArray& p, const Problem& problem, const Vector& step, Real factor) {
  for (size_t a = 0; a < problem.free.size(); ++a) {
    const int j = problem.free[a];
    if (ByFactors(j)) p[j] *= std::exp(factor * step(a));
    else p[j] += factor * step(a);
  }
}

struct LmOutcome {
  ElementArray p{};
  Real chi2 = kInf;
  bool converged = false;
  bool out_of_budget = false;  // stopped by the refinement's limit of work
  int iterations = 0;
  std::string note;
};

bool OutOfBudget(const Problem& problem, const FitSettings& settings) {
  return problem.spent && *problem.spent >= settings.refine_budget;
}

// The visual fit as the loop's model: steps in the logarithms of P and a.
struct RefineModel {
  const Problem& problem;
  const FitSettings& settings;
  void Normal(const ElementArray& p, Matrix& H, Vector& g, Real& chi2) const {
    NormalEquations(problem, p, H, g, chi2, true);
  }
  Real Chi2(const ElementArray& p) const { return ::Chi2(problem, p); }
  void Move(ElementArray& p, const Vector& step, Real factor) const { ::Move(p, problem, step, factor); }
  bool Normalize(ElementArray& p) const { return ::Normalize(p, settings.fixed); }
  bool Spent() const { return OutOfBudget(problem, settings); }
  void Progress() const {
    if (settings.progress && problem.spent)
      settings.progress(std::min(1.0, static_cast<double>(*problem.spent) / std::max(settings.refine_budget, 1LL)),
                        "refining on " + std::to_string(problem.data().size()) + " measurements");
  }
  // Residuals at the rounding of the positions themselves (measures made
  // from the model) are a minimum whatever the gradient says.
  bool AtRounding(Real chi2) const {
    Real targets = 0;
    for (const Prepared& m : problem.data()) targets += std::pow(m.w_along * m.rho, 2);
    return chi2 <= 1e-24 * targets;
  }
};

LmOutcome Levenberg(const Problem& problem, ElementArray p, const FitSettings& settings) {
  LmOutcome out;
  const int n = static_cast<int>(problem.free.size());
  const Real start_period = p[kFitPeriod];
  if (!Normalize(p, settings.fixed)) {
    out.p = p;
    out.note = "the starting orbit is outside the model (a period that is not positive)";
    return out;
  }
  fit_detail::LevenbergControl control;
  control.max_iterations = settings.max_iterations;
  control.dof = std::max(2 * static_cast<int>(problem.data().size()) - n, 1);
  control.extend = true;
  control.newton_checks = true;
  const auto lm = fit_detail::Levenberg<Matrix, Vector>(RefineModel{problem, settings}, p, control);
  p = lm.p;
  const Real chi2 = lm.chi2;
  out.converged = lm.converged;
  out.out_of_budget = lm.stopped;
  out.iterations = lm.iterations;
  if (lm.stalled) out.note = "no step lowers the chi2 any more, though it is not at a minimum";
  if (!out.converged && out.note.empty()) {
    out.note = !std::isfinite(chi2) ? "the orbit left the model (chi2 not finite)"
               : out.out_of_budget  ? "not converged within the refinement's limit of work (" +
                                         std::to_string(settings.refine_budget / std::max<size_t>(problem.data().size(), 1)) +
                                         " passes over the " + std::to_string(problem.data().size()) + " measurements)"
                                    : "not converged after " + std::to_string(settings.max_iterations) + " steps";
    // A short arc that an ever longer, ever more eccentric orbit fits ever
    // better has no minimum to converge to.
    Real first = kInf, last = -kInf;
    for (const Prepared& m : problem.data()) {
      first = std::min(first, m.epoch);
      last = std::max(last, m.epoch);
    }
    const bool drifting = p[kFitPeriod] > 3 * start_period ||
                          (p[kFitPeriod] > 5 * (last - first) && p[kFitEccentricity] > 0.95);
    if (std::isfinite(chi2) && drifting)
      out.note += ": the chi2 still falls toward longer periods, which the measurements do not bound";
  }
  out.p = p;
  out.chi2 = chi2;
  return out;
}

// The formal errors and correlations at `p`.
void Covariance(const Problem& problem, const ElementArray& p, FitResult& result) {
  const int n = static_cast<int>(problem.free.size());
  Matrix H;
  Vector g;
  Real chi2;
  NormalEquations(problem, p, H, g, chi2);
  for (auto& row : result.covariance) row.fill(0);
  for (auto& row : result.correlation) row.fill(0);
  result.errors.fill(0);
  for (int j = 0; j < kFitElementCount; ++j) result.correlation[j][j] = 1;
  if (n == 0) return;
  // Scale to unit diagonal, so that the eigenvalues compare the directions
  // and not the units.
  Vector d(n);
  for (int a = 0; a < n; ++a) d(a) = H(a, a) > 0 ? 1 / std::sqrt(H(a, a)) : 0;
  Matrix S = d.asDiagonal() * H * d.asDiagonal();
  Eigen::SelfAdjointEigenSolver<Matrix> eigen(S);
  const Vector& values = eigen.eigenvalues();
  const Matrix& vectors = eigen.eigenvectors();
  const Real top = values.maxCoeff();
  std::vector<bool> undetermined(n, false);
  for (int a = 0; a < n; ++a)
    if (d(a) == 0) undetermined[a] = true;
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
  Matrix cov = d.asDiagonal() * inverse * d.asDiagonal() * scale;
  // An error as wide as the element's whole range says nothing of it: the
  // inclination within its error of 0 or 180 degrees (where θ and ρ change
  // with the square of its distance, not the distance), the periastron's
  // longitude and epoch of a nearly circular orbit. Those are undetermined.
  for (int a = 0; a < n; ++a) {
    const int element = problem.free[a];
    const Real sigma = std::sqrt(std::max<Real>(cov(a, a), 0));
    const Real range = element == kFitInclination ? 90
                       : element == kFitNode || element == kFitLongitude ? 180
                       : element == kFitPeriastron ? p[kFitPeriod]
                       : element == kFitEccentricity ? 1
                                                     : kInf;
    if (sigma > range) undetermined[a] = true;
  }
  for (int a = 0; a < n; ++a) {
    const int ea = problem.free[a];
    result.errors[ea] = undetermined[a] ? kNaN : std::sqrt(std::max<Real>(cov(a, a), 0));
    for (int b = 0; b < n; ++b) {
      const int eb = problem.free[b];
      bool known = !undetermined[a] && !undetermined[b];
      result.covariance[ea][eb] = known ? cov(a, b) : kNaN;
      if (a == b) {
        result.correlation[ea][eb] = known ? 1 : kNaN;
      } else {
        Real denominator = std::sqrt(cov(a, a) * cov(b, b));
        result.correlation[ea][eb] = known && denominator > 0 ? cov(a, b) / denominator : kNaN;
      }
    }
  }
}

FitResult Finish(const Problem& problem, const LmOutcome& lm) {
  FitResult result;
  result.converged = lm.converged;
  if (!lm.note.empty()) fit_detail::AddNote(result, lm.note);
  result.elements = FromArray(lm.p);
  result.chi2 = lm.chi2;
  result.iterations = lm.iterations;
  result.measurements = static_cast<int>(problem.data().size());
  result.dof = 2 * result.measurements - static_cast<int>(problem.free.size());
  Real sum_theta = 0, sum_rho = 0;
  for (size_t k = 0; k < problem.data().size(); ++k) {
    const Prepared& m = problem.data()[k];
    result.used.push_back(m.index);
    if (problem.flips[k] < 0) result.flipped.push_back(m.index);
    Real x, y, theta, rho;
    fit_detail::ModelXY(lm.p, m, x, y, theta, rho);
    const Real observed = problem.flips[k] < 0 ? m.theta + 180 : m.theta;
    sum_theta += std::pow(WrapDegrees(observed - theta), 2);
    sum_rho += std::pow(m.rho - rho, 2);
  }
  if (result.measurements > 0) {
    result.rms_theta = std::sqrt(sum_theta / result.measurements);
    result.rms_rho = std::sqrt(sum_rho / result.measurements);
  }
  if (std::isfinite(lm.chi2)) Covariance(problem, lm.p, result);
  // Measurements that the orbit puts far off, and their reverse (θ + 180°)
  // near: reversed in the record, most likely.
  if (std::isfinite(lm.chi2) && result.dof > 0) {
    const Real unit = std::max<Real>(lm.chi2 / result.dof, 1e-300);
    for (size_t k = 0; k < problem.data().size(); ++k) {
      if (problem.flips[k] < 0) continue;
      Real as_is[2], reversed[2];
      fit_detail::Residuals(lm.p, problem.data()[k], 1, as_is, nullptr);
      fit_detail::Residuals(lm.p, problem.data()[k], -1, reversed, nullptr);
      const Real a = as_is[0] * as_is[0] + as_is[1] * as_is[1];
      const Real b = reversed[0] * reversed[0] + reversed[1] * reversed[1];
      if (a > 16 * unit && b < a / 16) result.reversal_hints.push_back(problem.data()[k].index);
    }
  }
  for (const Prepared& m : problem.data()) {
    result.with_errors += m.errors_given;
    result.with_weights += m.weight_given;
    if (m.error_assigned) {
      ++result.assigned;
      result.assigned_error = 1 / m.w_along;
    }
  }
  result.errors_known = result.with_errors > 0 && result.with_errors + result.assigned == result.measurements;
  if (result.errors_known && result.dof > 0 && std::isfinite(lm.chi2)) {
    const Real reduced = lm.chi2 / result.dof;
    result.poor_fit = reduced > 1 + 5 * std::sqrt(2.0 / result.dof);
    if (result.poor_fit) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "the measurements do not fit this orbit within their errors (reduced chi2 %.3g)", reduced);
      fit_detail::AddNote(result, text);
    }
  }
  if (lm.p[kFitEccentricity] >= kFitMaxEccentricity)
    fit_detail::AddNote(result, "the eccentricity reached its limit");
  return result;
}

}  // namespace

namespace fit_detail {

void AddNote(FitResult& result, const std::string& text) {
  result.notes.push_back(text);
  result.note = result.note.empty() ? text : result.note + "; " + text;
}

std::string Rounded(Real value, int digits) {
  char text[48];
  if (!(value > 0) || !std::isfinite(value)) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
  }
  const int magnitude = static_cast<int>(std::floor(std::log10(value)));
  const int decimals = std::max(0, digits - 1 - magnitude);
  const Real scale = std::pow(10.0, digits - 1 - magnitude);
  std::snprintf(text, sizeof text, "%.*f", decimals, decimals > 0 ? value : std::round(value * scale) / scale);
  return text;
}

}  // namespace fit_detail

const char* FitElementName(int element) {
  return element >= 0 && element < kFitElementCount ? kNames[element] : "";
}

int FitElementByName(const std::string& name) {
  for (int k = 0; k < kFitElementCount; ++k)
    if (name == kNames[k]) return k;
  return -1;
}

ElementArray ToArray(const OrbitElements& el) { return AsVector(el); }

OrbitElements FromArray(const ElementArray& v) { return FromVector(v); }

std::vector<int> MeasurementsBeyond(const std::vector<Measurement>& measurements, const FitResult& result, Real k) {
  std::vector<int> beyond;
  if (!(result.dof > 0) || !std::isfinite(result.chi2) || !(k > 0)) return beyond;
  const Real unit = std::sqrt(result.chi2 / result.dof);
  const ElementArray p = ToArray(result.elements);
  for (const Prepared& m : fit_detail::Prepare(measurements)) {
    const bool flipped = std::find(result.flipped.begin(), result.flipped.end(), m.index) != result.flipped.end();
    Real r[2];
    fit_detail::Residuals(p, m, flipped ? -1 : 1, r, nullptr);
    if (std::fabs(r[0]) > k * unit || std::fabs(r[1]) > k * unit) beyond.push_back(m.index);
  }
  return beyond;
}

std::string MeasurementProblem(const Measurement& m) {
  if (!std::isfinite(m.epoch)) return "the epoch is not a finite number";
  if (!(m.epoch >= kFitFirstEpoch && m.epoch <= kFitLastEpoch))
    return "the epoch is outside the years 1000 to 3000";
  if (!std::isfinite(m.theta)) return "theta is not a finite number";
  if (!std::isfinite(m.rho) || m.rho < 0) return "rho is not a finite number of at least 0";
  if (m.rho > kFitMaxRho) return "rho is above 648000 arcsec (180 degrees)";
  if (!std::isfinite(m.theta_shift)) return "the position-angle correction is not finite";
  if (m.theta_err && !(*m.theta_err > 0 && std::isfinite(*m.theta_err)))
    return "theta_err is not a positive number";
  if (m.rho_err && !(*m.rho_err > 0 && std::isfinite(*m.rho_err)))
    return "rho_err is not a positive number";
  if (m.weight && !(*m.weight >= 0 && std::isfinite(*m.weight))) return "the weight is negative";
  if (m.theta_err && !m.rho_err && m.rho == 0)
    return "rho is 0, so theta_err gives no error in the plane of the sky";
  // The weights are squared and multiplied by rho squared: errors far
  // below any instrument's, or wider than the sky, would overflow or vanish.
  // A theta_err beyond a turn is a real measure's: a positional error wider
  // than its separation (an .inp file's sigma), which tells nothing of theta.
  if (m.theta_err && m.rho * *m.theta_err * std::numbers::pi / 180 > kFitMaxRho)
    return "theta_err at this rho is above 648000 arcsec across the measured direction";
  if (m.rho_err && !(*m.rho_err >= kFitMinError && *m.rho_err <= kFitMaxRho))
    return "rho_err is outside 1e-9 to 648000 arcsec";
  if (m.theta_err && m.rho > 0 && m.rho * *m.theta_err * std::numbers::pi / 180 < kFitMinError)
    return "theta_err at this rho is below 1e-9 arcsec across the measured direction";
  if (m.weight && *m.weight > 0 && !m.theta_err && !m.rho_err &&
      !(*m.weight >= 1 / (kFitMaxRho * kFitMaxRho) && *m.weight <= 1 / (kFitMinError * kFitMinError)))
    return "the weight is outside 2.4e-12 to 1e18 (errors of 1e-9 to 648000 arcsec)";
  if (!m.theta_err && !m.rho_err && m.weight && *m.weight == 0) return "weight 0: left out";
  if (m.weight && *m.weight == 0 && (m.theta_err || m.rho_err)) return "weight 0: left out";
  return "";
}

std::string FitRefusal(const std::vector<Measurement>& measurements) {
  int usable = 0;
  Real first = 0;
  bool spread = false;
  for (const Measurement& m : measurements) {
    if (!MeasurementProblem(m).empty()) continue;
    if (usable == 0) first = m.epoch;
    else if (m.epoch != first) spread = true;
    ++usable;
  }
  if (usable < kFitElementCount)
    return "an orbit needs at least 7 usable measurements; there " +
           std::string(usable == 1 ? "is " : "are ") + std::to_string(usable);
  if (!spread) return "all the measurements are at one epoch: they say nothing of the motion";
  return "";
}

FitResult RefineOrbit(const std::vector<Measurement>& measurements, const OrbitElements& start,
                      const FitSettings& settings) {
  long long spent = 0;
  return RefineOrbitSharing(measurements, start, settings, spent);
}

FitResult RefineOrbitSharing(const std::vector<Measurement>& measurements, const OrbitElements& start,
                             const FitSettings& settings, long long& spent) {
  const long long spent_before = spent;
  std::vector<Prepared> data = fit_detail::Prepare(measurements);
  Problem problem{&data, std::vector<int>(data.size(), 1), {}, &spent};
  for (int j = 0; j < kFitElementCount; ++j)
    if (!settings.fixed[j]) problem.free.push_back(j);
  ElementArray p = ToArray(start);
  if (!Normalize(p, settings.fixed)) {
    LmOutcome lm;
    lm.p = ToArray(start);
    lm.note = "the starting orbit is outside the model (a period that is not positive)";
    return Finish(problem, lm);
  }

  // Starts: the orbit given, and, when its geometry is free, the best
  // geometry for its P, T and e, which the measurements give by linear least
  // squares (a node or longitude far off costs nothing then).
  std::vector<ElementArray> starts{p};
  const bool geometry_free = !settings.fixed[kFitAxis] && !settings.fixed[kFitInclination] &&
                             !settings.fixed[kFitNode] && !settings.fixed[kFitLongitude];
  if (geometry_free) {
    std::vector<int> flips(data.size(), 1);
    if (settings.allow_flip) {
      Problem probe{&data, flips, problem.free};
      ChooseFlips(probe, p);
      flips = probe.flips;
    }
    ThieleInnes c;
    Real chi2;
    if (fit_detail::SolveThieleInnes(data, p[kFitPeriod], p[kFitPeriastron], p[kFitEccentricity],
                                     settings.allow_flip, flips, c, chi2)) {
      ElementArray linear = p;
      GeometricElements(c, linear[kFitAxis], linear[kFitInclination], linear[kFitNode],
                        linear[kFitLongitude]);
      starts.push_back(linear);
    }
  }

  LmOutcome best;
  Problem best_problem = problem;
  for (const ElementArray& from : starts) {
    // A second start only while the first left work to spare.
    if (&from != &starts.front() && OutOfBudget(problem, settings)) break;
    Problem trial = problem;
    if (settings.allow_flip) ChooseFlips(trial, from);
    LmOutcome lm = Levenberg(trial, from, settings);
    // Flips chosen anew at each minimum until they settle.
    for (int round = 0; settings.allow_flip && round < 8 && std::isfinite(lm.chi2) && !OutOfBudget(trial, settings);
         ++round) {
      if (!ChooseFlips(trial, lm.p)) break;
      int iterations = lm.iterations;
      lm = Levenberg(trial, lm.p, settings);
      lm.iterations += iterations;
    }
    if (lm.chi2 < best.chi2 || (best.chi2 == kInf && best.note.empty())) {
      best = lm;
      best_problem = trial;
    }
  }
  // Of the orbit and the same turned by 180° on the sky (ω + 180°: every
  // position reversed), the one that reverses fewer measurements.
  if (settings.allow_flip && !settings.fixed[kFitLongitude] && std::isfinite(best.chi2)) {
    size_t reversed = 0;
    for (int f : best_problem.flips) reversed += f < 0;
    if (2 * reversed > best_problem.flips.size()) {
      best.p[kFitLongitude] = OneTurn(best.p[kFitLongitude] + 180);
      for (int& f : best_problem.flips) f = -f;
    }
  }
  // The periastron passage nearest the start's.
  if (!settings.fixed[kFitPeriastron] && std::isfinite(best.chi2)) {
    Real turns = std::round((best.p[kFitPeriastron] - start.periastron) / best.p[kFitPeriod]);
    best.p[kFitPeriastron] -= turns * best.p[kFitPeriod];
    best.chi2 = Chi2(best_problem, best.p);
  }
  FitResult result = Finish(best_problem, best);
  result.evaluations = spent - spent_before;
  return result;
}
