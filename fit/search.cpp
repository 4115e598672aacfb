// The global search: for fixed P, T and e the sky position is linear in the
// four Thiele–Innes constants, so each point of a (P, T, e) grid costs one
// Kepler solve per measurement and a 4 x 4 linear solve; the best points of
// the period profile are then refined.
#include <Eigen/Dense>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <thread>

#include "base/angles.h"
#include "fit/fit.h"
#include "fit/residuals.h"
#include "fit/search_progress.h"

using fit_detail::Prepared;

namespace {

constexpr Real kInf = std::numeric_limits<Real>::infinity();

// The grid. A period step moves the phase at the ends of the span by at
// most kPhaseStep of a turn, and the period by at most kMaxPeriodStep; the
// phase of T takes kPhaseCount / sqrt(1 - e) steps, finer where a high
// eccentricity makes the periastron passage short.
constexpr Real kPhaseStep = kSearchPhaseStep;
constexpr Real kMaxPeriodStep = 0.04;
constexpr Real kPhaseCount = 24;
constexpr Real kEccentricities[] = {0, 0.15, 0.3, 0.45, 0.6, 0.7, 0.8, 0.87, 0.92, 0.95, 0.975};
// The grid looks at no more measurements than this, spread evenly over the
// epochs: enough to place the minima, and a long file costs no more; the
// refinements use them all.
constexpr size_t kGridMeasurements = 120;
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

// Epochs closer than this are one visit (the measures of one night or
// season), years.
constexpr Real kOneVisit = 0.005;

// The cost of one period of the grid: the Kepler solves of every (e, T)
// point at it.
long long CostOfOnePeriod(size_t measurements, size_t eccentricities_count, const Real* eccentricities,
                          bool periastron_fixed) {
  long long points = 0;
  for (size_t k = 0; k < eccentricities_count; ++k)
    points += periastron_fixed ? 1 : static_cast<long long>(std::ceil(kPhaseCount / std::sqrt(1 - eccentricities[k])));
  return points * static_cast<long long>(measurements);
}

// The periods to scan, years, shortest first. By default from the shortest
// period that the sampling tells apart (twice the shorter gaps between
// visits: the tenth of them) up to many times the span (50, or for a short
// arc 30 times the period of its uniform motion, at most 3000 spans); the
// grid's own budget may raise the shortest, which is then said. The step
// moves the phase at the ends of the span by `phase_step` of a turn (the
// phase coherence a period needs over the span), and the period by at most
// kMaxPeriodStep.
struct PeriodPlan {
  std::vector<Real> periods;
  Real low = 0, high = 0;
  Real sampling_low = 0;  // what the sampling alone allows
  bool budget_limited = false;
};

PeriodPlan PlanPeriods(std::vector<Prepared> data, const FitSettings& settings, long long cost_per_period) {
  PeriodPlan plan;
  std::sort(data.begin(), data.end(), [](const Prepared& a, const Prepared& b) { return a.epoch < b.epoch; });
  const Real span = std::max<Real>(data.back().epoch - data.front().epoch, kOneVisit);
  std::vector<Real> gaps;
  for (size_t k = 1, visit = 0; k < data.size(); ++k)
    if (data[k].epoch - data[visit].epoch > kOneVisit) {
      gaps.push_back(data[k].epoch - data[visit].epoch);
      visit = k;
    }
  Real shortest_gap = span;
  if (!gaps.empty()) {
    std::sort(gaps.begin(), gaps.end());
    shortest_gap = gaps[gaps.size() / 10];
  }
  plan.sampling_low = std::max<Real>(2 * shortest_gap, 2 * kOneVisit);
  // The net turning of θ (of 2θ when a measure may be reversed) over the
  // span: an arc of a small part of a turn may be the slow part of a long,
  // eccentric orbit.
  Real net = 0;
  for (size_t k = 1; k < data.size(); ++k) {
    const Real d = data[k].theta - data[k - 1].theta;
    net += settings.allow_flip ? WrapDegrees(2 * d) / 2 : WrapDegrees(d);
  }
  const Real turns = std::fabs(net) / 360;
  Real high = span * std::max<Real>(50, std::min<Real>(30 / std::max<Real>(turns, 1e-9), 3000));
  Real low = plan.sampling_low;
  if (settings.period_min > 0) low = settings.period_min;
  if (settings.period_max > 0) high = settings.period_max;
  if (low > high) low = high;
  plan.high = high;
  // No grid for a range that is not one (the measurements' checks keep
  // epochs finite and the span short, so this is a last guard).
  if (!(low > 0) || !std::isfinite(high)) return plan;
  // From the longest down, within the budget.
  const long long budget = std::max<long long>(settings.grid_budget, cost_per_period);
  long long spent = 0;
  std::vector<Real> periods;
  for (Real P = high; P >= low; P /= 1 + std::min(kMaxPeriodStep, kPhaseStep * P / span)) {
    if (spent + cost_per_period > budget) {
      plan.budget_limited = true;
      break;
    }
    periods.push_back(P);
    spent += cost_per_period;
  }
  if (periods.empty()) periods.push_back(high);
  // The shortest period of the range itself, when the budget reaches it.
  if (!plan.budget_limited && periods.back() > low * (1 + 1e-9)) periods.push_back(low);
  plan.low = periods.back();
  std::reverse(periods.begin(), periods.end());
  plan.periods = std::move(periods);
  return plan;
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
  const bool same_sense = (a.elements.inclination < 90) == (b.elements.inclination < 90);
  return close(kFitPeriod, 1e-3 * a.elements.period) && close(kFitEccentricity, 1e-3) && same_sense;
}

// A refinement that ended on a bound of the model found no minimum.
bool AtABound(const FitResult& r) { return r.elements.eccentricity >= kFitMaxEccentricity; }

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

  std::vector<Real> eccentricities(std::begin(kEccentricities), std::end(kEccentricities));
  if (settings.fixed[kFitEccentricity]) eccentricities = {fixed[kFitEccentricity]};
  std::vector<Real> periods;
  if (settings.fixed[kFitPeriod]) {
    periods = {fixed[kFitPeriod]};
    result.period_low = result.period_high = fixed[kFitPeriod];
  } else {
    PeriodPlan plan = PlanPeriods(data, settings,
                                  CostOfOnePeriod(data.size(), eccentricities.size(), eccentricities.data(),
                                                  settings.fixed[kFitPeriastron]));
    periods = std::move(plan.periods);
    result.period_low = plan.low;
    result.period_high = plan.high;
    result.sampling_low = plan.sampling_low;
    result.budget_limited = plan.budget_limited;
  }
  result.periods = static_cast<long long>(periods.size());

  std::vector<Row> rows;
  for (const Prepared& m : data) rows.push_back(UnshiftedRow(m, reference));
  const Real bb = SumOfTargets(data);

  std::vector<fit_detail::KeplerTable> kepler;
  for (Real e : eccentricities) kepler.emplace_back(e);

  fit_detail::SearchProgress progress(settings.progress);
  const bool long_refinement = long_list && measurements.size() > 8 * kGridMeasurements;
  progress.Stage(long_refinement ? 0.4 : 0.8, 1, "searching " + std::to_string(periods.size()) + " periods");
  std::vector<ProfilePoint> profile(periods.size());
  std::atomic<long long> points{0};
  std::atomic<size_t> periods_done{0};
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
    progress.Part(0, static_cast<Real>(++periods_done) / periods.size());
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
  one.progress = nullptr;
  progress.Stage(long_refinement ? 0.5 : 1, minima.size(),
                 "refining " + std::to_string(minima.size()) + " minima");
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
    FitSettings mine = one;
    mine.progress = progress.ForPart(c);
    refined[c] = RefineOrbit(first_look, FromArray(start), mine);
    progress.Part(c, 1);
  });
  for (const FitResult& r : refined) result.refine_evaluations += r.evaluations;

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
  // Of the refinements that did not converge, only one that beats the best;
  // none that ended on a bound.
  for (size_t k = 1; k < distinct.size();) {
    if ((!distinct[k].converged && !(distinct[k].chi2 < distinct.front().chi2)) || AtABound(distinct[k]))
      distinct.erase(distinct.begin() + k);
    else
      ++k;
  }
  if (distinct.empty()) {
    fit_detail::AddNote(result.best, "no orbit of the grid fits the measurements");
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
    progress.Stage(1, distinct.size(), "refining the best on all " + std::to_string(measurements.size()) + " measurements");
    // The finalists share one refinement's limit of work.
    const long long share = std::max<long long>(settings.refine_budget / static_cast<long long>(finalists), 1);
    RunOnThreads(settings.threads, distinct.size(), [&](size_t c) {
      FitSettings mine = one;
      mine.refine_budget = share;
      mine.progress = progress.ForPart(c);
      distinct[c] = RefineOrbit(measurements, distinct[c].elements, mine);
      progress.Part(c, 1);
    });
    for (const FitResult& r : distinct) result.refine_evaluations += r.evaluations;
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
  if (!settings.fixed[kFitPeriod] && periods.size() > 1) {
    const Real P = result.best.elements.period;
    const Real step = 1 + kMaxPeriodStep;
    const std::string range = "the periods searched (" + fit_detail::Rounded(result.period_low, 3) + " to " +
                              fit_detail::Rounded(result.period_high, 3) + " years)";
    if (P < result.period_low || P > result.period_high) {
      result.best_at_edge = true;
      fit_detail::AddNote(result.best, "the refinement left " + range + " for " + fit_detail::Rounded(P, 3));
    } else if (P < result.period_low * step || P > result.period_high / step) {
      result.best_at_edge = true;
      fit_detail::AddNote(result.best, "the best period lies at an end of " + range + ": one beyond it may fit better");
    }
  }
  if (result.best.errors_known && !result.best.poor_fit && result.best.converged)
    for (const FitResult& other : result.others)
      result.relative_probability.push_back(std::exp(-(other.chi2 - result.best.chi2) / 2));
  return result;
}
