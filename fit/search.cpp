// The global search: for fixed P, T and e the sky position is linear in the
// four Thiele–Innes constants, so each point of a (P, T, e) grid costs one
// Kepler solve per measurement and a 4 x 4 linear solve; the best points of
// the period profile are then refined.
#include <Eigen/Dense>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "fit/fit.h"
#include "fit/residuals.h"

using fit_detail::Prepared;

namespace {

constexpr Real kPi = std::numbers::pi;
constexpr Real kInf = std::numeric_limits<Real>::infinity();

// The grid. A period step moves the phase at the ends of the span by at
// most kPhaseStep of a turn, and the period by at most kMaxPeriodStep; the
// phase of T takes kPhaseCount / sqrt(1 - e) steps, finer where a high
// eccentricity makes the periastron passage short.
constexpr Real kPhaseStep = 0.02;
constexpr Real kMaxPeriodStep = 0.04;
constexpr Real kPhaseCount = 24;
constexpr Real kEccentricities[] = {0, 0.15, 0.3, 0.45, 0.6, 0.7, 0.8, 0.87, 0.92, 0.95, 0.975};
constexpr int kMaxPeriods = 3000;
// The grid looks at no more measurements than this, spread evenly over the
// epochs: enough to place the minima, and a long file costs no more; the
// refinements use them all.
constexpr size_t kGridMeasurements = 250;
// Minima of the period profile refined, best first.
constexpr size_t kCandidates = 12;
// Another minimum is "nearly as good" within this many units of the best's
// reduced χ².
constexpr Real kNearlyAsGood = 9;

// What one measurement adds to the normal equations of (A, B, F, G), for
// any X and Y: see Accumulate.
struct Row {
  Real dt = 0;                     // epoch - reference, years
  Real alpha = 0, gamma = 0, delta = 0;
  Real hc = 0, hs = 0;             // w_along² ρ cos θ, w_along² ρ sin θ
  Real c = 0, s = 0;               // cos θ, sin θ
};

struct Normal {
  Real xxa = 0, xxg = 0, xxd = 0, xya = 0, xyg = 0, xyd = 0, yya = 0, yyg = 0, yyd = 0;
};

Row RowOf(const Prepared& m, Real reference) {
  Row row;
  row.dt = m.epoch - reference;
  const Real c = m.cos_theta, s = m.sin_theta;
  const Real wr2 = m.w_along * m.w_along, wt2 = m.w_across * m.w_across;
  // The residual along the measured direction has the coefficients
  // w_r (cX, sX, cY, sY) and the target w_r ρ; the one across it
  // w_t (-sX, cX, -sY, cY) and the target 0.
  row.alpha = wr2 * c * c + wt2 * s * s;
  row.gamma = c * s * (wr2 - wt2);
  row.delta = wr2 * s * s + wt2 * c * c;
  row.hc = wr2 * m.rho * c;
  row.hs = wr2 * m.rho * s;
  row.c = c;
  row.s = s;
  return row;
}

// The row of `m` about the epoch `reference`. The constants describe the
// orbit before the shift of θ: the measured direction is turned back by it.
Row UnshiftedRow(const Prepared& m, Real reference) {
  if (m.shift == 0) return RowOf(m, reference);
  Prepared unshifted = m;
  unshifted.sin_theta = std::sin((m.theta - m.shift) * kPi / 180);
  unshifted.cos_theta = std::cos((m.theta - m.shift) * kPi / 180);
  return RowOf(unshifted, reference);
}

Eigen::Matrix4d MatrixOf(const Normal& n) {
  Eigen::Matrix4d N;
  N << n.xxa, n.xxg, n.xya, n.xyg,  //
      n.xxg, n.xxd, n.xyg, n.xyd,   //
      n.xya, n.xyg, n.yya, n.yyg,   //
      n.xyg, n.xyd, n.yyg, n.yyd;
  return N;
}

// Solves the linear problem for the X, Y of each row: q = (A, B, F, G) and
// its χ² (bb being Σ w_r² ρ²). Flips in and out when `allow_flip`.
bool SolveRows(const std::vector<Row>& rows, const Real* X, const Real* Y, Real bb, bool allow_flip,
               int* flips, Eigen::Vector4d& q, Real& chi2) {
  Normal n;
  for (size_t k = 0; k < rows.size(); ++k) {
    const Row& r = rows[k];
    const Real xx = X[k] * X[k], xy = X[k] * Y[k], yy = Y[k] * Y[k];
    n.xxa += xx * r.alpha;
    n.xxg += xx * r.gamma;
    n.xxd += xx * r.delta;
    n.xya += xy * r.alpha;
    n.xyg += xy * r.gamma;
    n.xyd += xy * r.delta;
    n.yya += yy * r.alpha;
    n.yyg += yy * r.gamma;
    n.yyd += yy * r.delta;
  }
  Eigen::LDLT<Eigen::Matrix4d> ldlt(MatrixOf(n));
  if (ldlt.info() != Eigen::Success || !ldlt.isPositive() ||
      ldlt.vectorD().minCoeff() <= 1e-14 * ldlt.vectorD().maxCoeff())
    return false;
  for (int round = 0; round < (allow_flip ? 4 : 1); ++round) {
    Eigen::Vector4d h = Eigen::Vector4d::Zero();
    for (size_t k = 0; k < rows.size(); ++k) {
      const Row& r = rows[k];
      const Real f = flips[k];
      h(0) += f * X[k] * r.hc;
      h(1) += f * X[k] * r.hs;
      h(2) += f * Y[k] * r.hc;
      h(3) += f * Y[k] * r.hs;
    }
    q = ldlt.solve(h);
    chi2 = bb - h.dot(q);
    if (!allow_flip) break;
    // Each measurement counts the way round the solution puts its
    // companion; and of an orbit and the same turned by 180°, the one that
    // flips fewer.
    bool changed = false;
    int flipped = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
      const Row& r = rows[k];
      const Real along = X[k] * (r.c * q(0) + r.s * q(1)) + Y[k] * (r.c * q(2) + r.s * q(3));
      const int f = along < 0 ? -1 : 1;
      changed = changed || f != flips[k];
      flips[k] = f;
      flipped += f < 0;
    }
    if (2 * flipped > static_cast<int>(rows.size()))
      for (size_t k = 0; k < rows.size(); ++k) flips[k] = -flips[k];
    if (!changed && 2 * flipped <= static_cast<int>(rows.size())) break;
  }
  chi2 = std::max<Real>(chi2, 0);
  return std::isfinite(chi2);
}

Real SumOfTargets(const std::vector<Prepared>& data) {
  Real bb = 0;
  for (const Prepared& m : data) bb += m.w_along * m.w_along * m.rho * m.rho;
  return bb;
}

Real Wrap180(Real degrees) {
  Real r = std::fmod(degrees, 360.0);
  if (r > 180) r -= 360;
  if (r <= -180) r += 360;
  return r;
}

// The periods to scan, years: from the span of the epochs and how far θ
// turns over it. Over the span the companion makes between n - 1 and n + 1
// turns when θ turns n times round, so the period lies between
// span / (n + 1.5) and, for n above 2, 1.5 span / (n - 1.5); for short arcs
// up to 30 times the period of uniform motion (the slow arc about a very
// eccentric orbit's apastron). The turning is counted two ways: in steps
// of either sign (noise adds to it: the lower bound) and net (noise cancels;
// the upper bound).
std::vector<Real> PeriodGrid(std::vector<Prepared> data, Real& low, Real& high) {
  std::sort(data.begin(), data.end(), [](const Prepared& a, const Prepared& b) { return a.epoch < b.epoch; });
  const Real span = data.back().epoch - data.front().epoch;
  // Every measurement's noise adds to the steps: count them between about
  // a hundred measurements spread over the list, unless that makes the
  // steps so long (above 90 degrees on average) that turns may be missed.
  Real steps = 0, net = 0;
  for (size_t stride = std::max<size_t>(1, data.size() / 100);; stride = 1) {
    steps = net = 0;
    size_t count = 0;
    for (size_t k = stride; k < data.size(); k += stride) {
      if (data[k].epoch == data[k - stride].epoch) continue;
      const Real d = Wrap180(data[k].theta - data[k - stride].theta);
      steps += std::fabs(d);
      net += d;
      ++count;
    }
    if (stride == 1 || steps <= 90 * static_cast<Real>(count)) break;
  }
  const Real turns_high = steps / 360, turns_low = std::fabs(net) / 360;
  low = span / (turns_high + 1.5);
  high = turns_low > 2 ? 1.5 * span / (turns_low - 1.5) : span * std::min<Real>(30 / std::max<Real>(turns_low, 1e-9), 3000);
  high = std::max(high, low * 1.5);
  // No grid for a range that is not one (the measurements' checks keep
  // epochs finite and the span short, so this is a last guard).
  if (!(low > 0) || !std::isfinite(high) || !(span > 0)) return {};
  // Fewer, coarser steps when a long run of turns would need too many;
  // once every step is at its largest, the grid is cut at kMaxPeriods.
  Real phase_step = kPhaseStep;
  for (;;) {
    std::vector<Real> periods;
    for (Real P = low; P <= high && static_cast<int>(periods.size()) <= kMaxPeriods;
         P *= 1 + std::min(kMaxPeriodStep, phase_step * P / span))
      periods.push_back(P);
    if (static_cast<int>(periods.size()) <= kMaxPeriods) return periods;
    if (phase_step * low / span >= kMaxPeriodStep) {
      periods.resize(kMaxPeriods);
      high = periods.back();
      return periods;
    }
    phase_step *= 1.5;
  }
}

struct ProfilePoint {
  Real chi2 = kInf;
  Real e = 0, phase = 0;
  Eigen::Vector4d q = Eigen::Vector4d::Zero();
};

// Runs work(k) for k in [0, count) on up to `threads` threads (the caller's
// among them); nothing for a count of 0.
template <typename Work>
void RunOnThreads(unsigned threads, size_t count, const Work& work) {
  if (count == 0) return;
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t k; (k = next.fetch_add(1)) < count;) work(k);
  };
  std::vector<std::thread> pool;
  unsigned extra = std::min<size_t>(std::max(threads, 1u), count) - 1;
  for (unsigned t = 0; t < extra; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
}

// Two refinements ended in one minimum when their periods and
// eccentricities agree within three times their errors (or 0.1 %): along a
// short arc's flat valley the period may end anywhere within its error.
bool SameMinimum(const FitResult& a, const FitResult& b) {
  auto close = [&](int k, Real floor) {
    Real va = ToArray(a.elements)[k], vb = ToArray(b.elements)[k];
    Real error = std::max({std::isfinite(a.errors[k]) ? a.errors[k] : 0,
                           std::isfinite(b.errors[k]) ? b.errors[k] : 0, floor});
    return std::fabs(va - vb) <= 3 * error;
  };
  return close(kFitPeriod, 1e-3 * a.elements.period) && close(kFitEccentricity, 1e-3);
}

}  // namespace

namespace fit_detail {

bool SolveThieleInnes(const std::vector<Prepared>& data, Real P, Real T, Real e, bool allow_flip,
                      std::vector<int>& flips, ThieleInnes& constants, Real& chi2) {
  if (!(P > 0) || !(e >= 0 && e < 1) || !std::isfinite(T)) return false;
  std::vector<Row> rows;
  std::vector<Real> X, Y;
  const Real beta = std::sqrt((1 - e) * (1 + e));
  for (const Prepared& m : data) {
    rows.push_back(UnshiftedRow(m, T));
    Real s, c;
    KeplerSinCos(2 * kPi * (m.epoch - T) / P, e, s, c);
    X.push_back(c - e);
    Y.push_back(beta * s);
  }
  flips.resize(data.size(), 1);
  Eigen::Vector4d q;
  if (!SolveRows(rows, X.data(), Y.data(), SumOfTargets(data), allow_flip, flips.data(), q, chi2))
    return false;
  constants = {q(0), q(1), q(2), q(3)};
  return true;
}

}  // namespace fit_detail

SearchResult SearchOrbit(const std::vector<Measurement>& measurements,
                         const OrbitElements& fixed_values, const FitSettings& settings) {
  SearchResult result;
  std::vector<Prepared> data = fit_detail::Prepare(measurements);
  // The measurements the grid and the first refinements look at.
  std::vector<Measurement> spread;
  const bool long_list = data.size() > kGridMeasurements;
  if (long_list) {
    std::sort(data.begin(), data.end(), [](const Prepared& a, const Prepared& b) { return a.epoch < b.epoch; });
    std::vector<Prepared> chosen;
    for (size_t k = 0; k < kGridMeasurements; ++k) {
      chosen.push_back(data[k * (data.size() - 1) / (kGridMeasurements - 1)]);
      spread.push_back(measurements[chosen.back().index]);
    }
    data = std::move(chosen);
  }
  const std::vector<Measurement>& first_look = long_list ? spread : measurements;
  const ElementArray fixed = ToArray(fixed_values);
  Real reference = 0;
  for (const Prepared& m : data) reference += m.epoch;
  reference /= data.size();

  std::vector<Real> periods;
  if (settings.fixed[kFitPeriod]) {
    periods = {fixed[kFitPeriod]};
    result.period_low = result.period_high = fixed[kFitPeriod];
  } else {
    periods = PeriodGrid(data, result.period_low, result.period_high);
  }
  std::vector<Real> eccentricities(std::begin(kEccentricities), std::end(kEccentricities));
  if (settings.fixed[kFitEccentricity]) eccentricities = {fixed[kFitEccentricity]};

  std::vector<Row> rows;
  for (const Prepared& m : data) rows.push_back(UnshiftedRow(m, reference));
  const Real bb = SumOfTargets(data);

  std::vector<fit_detail::KeplerTable> kepler;
  for (Real e : eccentricities) kepler.emplace_back(e);

  std::vector<ProfilePoint> profile(periods.size());
  std::atomic<long long> points{0};
  RunOnThreads(settings.threads, periods.size(), [&](size_t j) {
    const Real P = periods[j];
    std::vector<Real> X(rows.size()), Y(rows.size());
    std::vector<int> flips(rows.size());
    ProfilePoint& best = profile[j];
    long long tried = 0;
    for (size_t ie = 0; ie < eccentricities.size(); ++ie) {
      const Real e = eccentricities[ie];
      const fit_detail::KeplerTable& table = kepler[ie];
      const Real beta = std::sqrt((1 - e) * (1 + e));
      // The phase of the reference epoch since the periastron, in turns.
      std::vector<Real> phases;
      if (settings.fixed[kFitPeriastron]) {
        phases = {(reference - fixed[kFitPeriastron]) / P};
      } else {
        int count = static_cast<int>(std::ceil(kPhaseCount / std::sqrt(1 - e)));
        for (int l = 0; l < count; ++l) phases.push_back(Real(l) / count - 0.5);
      }
      for (Real phase : phases) {
        for (size_t k = 0; k < rows.size(); ++k) {
          Real s, c;
          table.SinCos(2 * kPi * (rows[k].dt / P + phase), s, c);
          X[k] = c - e;
          Y[k] = beta * s;
        }
        std::fill(flips.begin(), flips.end(), 1);
        Eigen::Vector4d q;
        Real chi2;
        ++tried;
        if (!SolveRows(rows, X.data(), Y.data(), bb, settings.allow_flip, flips.data(), q, chi2)) continue;
        if (chi2 < best.chi2) best = {chi2, e, phase, q};
      }
    }
    points += tried;
  });
  result.grid_points = points;

  // The minima of the period profile, best first.
  std::vector<size_t> minima;
  for (size_t j = 0; j < profile.size(); ++j) {
    if (!std::isfinite(profile[j].chi2)) continue;
    bool left = j == 0 || profile[j].chi2 <= profile[j - 1].chi2;
    bool right = j + 1 == profile.size() || profile[j].chi2 <= profile[j + 1].chi2;
    if (left && right) minima.push_back(j);
  }
  std::sort(minima.begin(), minima.end(), [&](size_t a, size_t b) { return profile[a].chi2 < profile[b].chi2; });
  if (minima.size() > kCandidates) minima.resize(kCandidates);

  std::vector<FitResult> refined(minima.size());
  FitSettings one = settings;
  one.threads = 1;
  RunOnThreads(settings.threads, minima.size(), [&](size_t c) {
    const ProfilePoint& point = profile[minima[c]];
    const Real P = periods[minima[c]];
    ElementArray start{};
    start[kFitPeriod] = P;
    start[kFitPeriastron] = reference - point.phase * P;
    start[kFitEccentricity] = point.e;
    GeometricElements({point.q(0), point.q(1), point.q(2), point.q(3)}, start[kFitAxis],
                      start[kFitInclination], start[kFitNode], start[kFitLongitude]);
    for (int k = 0; k < kFitElementCount; ++k)
      if (settings.fixed[k]) start[k] = fixed[k];
    refined[c] = RefineOrbit(first_look, FromArray(start), one);
  });

  std::sort(refined.begin(), refined.end(), [](const FitResult& a, const FitResult& b) {
    if (!std::isfinite(a.chi2) || !std::isfinite(b.chi2)) return std::isfinite(a.chi2) > std::isfinite(b.chi2);
    return a.chi2 < b.chi2;
  });
  // The distinct minima, best first. A refinement that did not converge
  // found no minimum, but may show that χ² falls on without one (a short
  // arc drifting to ever longer periods): the best that did converge leads
  // when it is nearly as good, the other is kept among the others to say so.
  std::vector<FitResult> distinct;
  for (FitResult& r : refined) {
    if (!std::isfinite(r.chi2)) continue;
    bool seen = false;
    for (const FitResult& d : distinct) seen = seen || (d.converged == r.converged && SameMinimum(d, r));
    if (!seen) distinct.push_back(std::move(r));
  }
  if (!distinct.empty() && !distinct.front().converged) {
    const Real unit = distinct.front().dof > 0 ? distinct.front().chi2 / distinct.front().dof : 0;
    for (size_t k = 1; k < distinct.size(); ++k)
      if (distinct[k].converged && distinct[k].chi2 - distinct.front().chi2 <= kNearlyAsGood * unit) {
        std::rotate(distinct.begin(), distinct.begin() + k, distinct.begin() + k + 1);
        break;
      }
  }
  // Of the refinements that did not converge, only one that beats the best.
  for (size_t k = 1; k < distinct.size();) {
    if (!distinct[k].converged && !(distinct[k].chi2 < distinct.front().chi2)) distinct.erase(distinct.begin() + k);
    else ++k;
  }
  if (distinct.empty()) {
    result.best.note = "no orbit of the grid fits the measurements";
    return result;
  }
  if (long_list) {
    // The few best minima once more, from where they are, on every
    // measurement.
    // (those the subset finds nearly as good as the best, at most three).
    const Real unit = distinct.front().dof > 0 ? distinct.front().chi2 / distinct.front().dof : 0;
    size_t finalists = 1;
    while (finalists < distinct.size() && finalists < 4 &&
           distinct[finalists].chi2 - distinct.front().chi2 <= kNearlyAsGood * unit)
      ++finalists;
    distinct.resize(finalists);
    RunOnThreads(settings.threads, distinct.size(), [&](size_t c) {
      distinct[c] = RefineOrbit(measurements, distinct[c].elements, one);
    });
    std::sort(distinct.begin(), distinct.end(), [](const FitResult& a, const FitResult& b) { return a.chi2 < b.chi2; });
    for (size_t k = 1; k < distinct.size();) {
      bool seen = false;
      for (size_t j = 0; j < k; ++j) seen = seen || SameMinimum(distinct[j], distinct[k]);
      if (seen) distinct.erase(distinct.begin() + k);
      else ++k;
    }
  }
  result.best = distinct.front();
  result.others.assign(distinct.begin() + 1, distinct.end());
  const Real unit = result.best.dof > 0 ? result.best.chi2 / result.best.dof : 0;
  for (const FitResult& other : result.others)
    if (other.chi2 - result.best.chi2 <= kNearlyAsGood * unit) ++result.nearly_as_good;
  // Those nearly as good first, then by χ².
  std::stable_sort(result.others.begin(), result.others.end(), [&](const FitResult& a, const FitResult& b) {
    bool na = a.chi2 - result.best.chi2 <= kNearlyAsGood * unit, nb = b.chi2 - result.best.chi2 <= kNearlyAsGood * unit;
    return na != nb ? na : a.chi2 < b.chi2;
  });
  return result;
}
