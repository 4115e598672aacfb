// The combined fit's search: a periodogram of the velocities for the
// period, a small (T, e) grid at each candidate with both kinds of data,
// the best points refined.
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <thread>

#include "fit/combined.h"
#include "fit/residuals.h"
#include "fit/search_progress.h"
#include "orbit/thiele_innes.h"

using fit_detail::Prepared;

namespace {

constexpr Real kInf = std::numeric_limits<Real>::infinity();
constexpr Real kTwoPi = 2 * std::numbers::pi;
constexpr Real kPhaseStep = 0.02;   // of a turn over the span, between periods
constexpr int kCandidates = 8;      // periods of the periodogram looked at closer
constexpr int kPhases = 36;         // of T at each (P, e)
constexpr int kRefined = 4;         // best grid points refined
constexpr long long kMaxPeriods = 400000;
// A long record's periodogram and grid look at this many of its velocities
// and positions, spread over the list (real records have hundreds), so that
// their work does not grow with the rows; the refinements take them all.
constexpr size_t kGridRows = 2000;
// Where the periodogram and the grid end in the search's progress, by
// their parts of its time on HIP 111170.
constexpr Real kPeriodogramEnd = 0.9, kGridEnd = 0.95;

// χ² of the velocities for the basis values g = cos ν + e, h = sin ν of
// each, with γ, one (A, B) per star and the offsets free: linear least
// squares by the normal equations, on the stack (this runs for every point
// of the grid).
constexpr int kMaxLinear = 16;  // γ, 2 x (A, B), and up to 11 offsets on the stack

Real VelocityChi2(const std::vector<VelocityMeasurement>& list, int instruments, const std::vector<Real>& g,
                  const std::vector<Real>& h) {
  const int n = 5 + instruments - 1;
  if (n > kMaxLinear) {
    Eigen::MatrixXd A(static_cast<int>(list.size()), n);
    Eigen::VectorXd y(static_cast<int>(list.size()));
    A.setZero();
    for (size_t k = 0; k < list.size(); ++k) {
      const VelocityMeasurement& m = list[k];
      const Real w = 1 / m.error;
      A(k, 0) = w;
      A(k, m.secondary ? 3 : 1) = g[k] * w;
      A(k, m.secondary ? 4 : 2) = h[k] * w;
      if (m.instrument > 0) A(k, 4 + m.instrument) = w;
      y(k) = m.rv * w;
    }
    const Eigen::VectorXd x = A.colPivHouseholderQr().solve(y);
    return (A * x - y).squaredNorm();
  }
  Real N[kMaxLinear][kMaxLinear] = {}, b[kMaxLinear] = {}, row[kMaxLinear];
  Real yy = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    const VelocityMeasurement& m = list[k];
    const Real w = 1 / m.error;
    for (int a = 0; a < n; ++a) row[a] = 0;
    row[0] = w;
    row[m.secondary ? 3 : 1] = g[k] * w;
    row[m.secondary ? 4 : 2] = h[k] * w;
    if (m.instrument > 0) row[4 + m.instrument] = w;
    const Real y = m.rv * w;
    yy += y * y;
    for (int a = 0; a < n; ++a) {
      if (row[a] == 0) continue;
      b[a] += row[a] * y;
      for (int c = 0; c <= a; ++c) N[a][c] += row[a] * row[c];
    }
  }
  // Cholesky of N in place; a column of nothing (a single-lined record's
  // secondary) or one that depends on the others is left out.
  Real x[kMaxLinear] = {};
  bool used[kMaxLinear];
  for (int a = 0; a < n; ++a) {
    Real d = N[a][a];
    for (int c = 0; c < a; ++c) d -= N[a][c] * N[a][c];
    used[a] = d > 1e-12 * std::max<Real>(N[a][a], 1e-300);
    N[a][a] = used[a] ? std::sqrt(d) : 1;
    for (int r = a + 1; r < n; ++r) {
      if (!used[a]) {
        N[r][a] = 0;
        continue;
      }
      Real v = N[r][a];
      for (int c = 0; c < a; ++c) v -= N[r][c] * N[a][c];
      N[r][a] = v / N[a][a];
    }
  }
  // Forward: L z = b; χ² = yy − |z|².
  Real chi2 = yy;
  for (int a = 0; a < n; ++a) {
    if (!used[a]) continue;
    Real v = b[a];
    for (int c = 0; c < a; ++c) v -= N[a][c] * x[c];
    x[a] = v / N[a][a];
    chi2 -= x[a] * x[a];
  }
  return std::isfinite(chi2) ? std::max<Real>(chi2, 0) : kInf;
}

// The basis of each velocity at (P, T, e).
void Basis(const std::vector<VelocityMeasurement>& list, Real P, Real T, Real e, std::vector<Real>& g,
           std::vector<Real>& h) {
  const Real beta = std::sqrt((1 - e) * (1 + e));
  for (size_t k = 0; k < list.size(); ++k) {
    Real s, c;
    const Real M = kTwoPi * (list[k].epoch - T) / P;
    if (e == 0) {
      s = std::sin(M);  // a circle: E = M
      c = std::cos(M);
    } else {
      KeplerSinCos(M, e, s, c);
    }
    const Real q = 1 / (1 - e * c);
    g[k] = (c - e) * q + e;  // cos ν + e
    h[k] = beta * s * q;     // sin ν
  }
}

// At most `most` (> 0) of `list`, every k-th from the first.
template <typename T>
std::vector<T> Spread(const std::vector<T>& list, size_t most) {
  if (list.size() <= most) return list;
  const size_t step = (list.size() + most - 1) / most;
  std::vector<T> out;
  for (size_t k = 0; k < list.size(); k += step) out.push_back(list[k]);
  return out;
}

// work(k) for each k below `count` on `threads` threads. `done`, when
// given, hears from the calling thread how far its own share (every
// threads-th k) has come, 0..1: the shares are alike, so that is how far
// the whole has come.
template <typename Work>
void OnThreads(unsigned threads, size_t count, const Work& work, const std::function<void(Real)>& done = nullptr) {
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(count)));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (size_t k = t; k < count; k += threads) work(k);
    });
  const size_t share = (count + threads - 1) / threads;
  size_t mine = 0;
  for (size_t k = 0; k < count; k += threads) {
    work(k);
    // Every 64th: the periodogram's points are a few microseconds each.
    if (done && (++mine % 64 == 0 || mine == share)) done(static_cast<Real>(mine) / share);
  }
  for (std::thread& t : pool) t.join();
}

// A callback of the stage's one part for OnThreads; none without progress.
std::function<void(Real)> PartOf(fit_detail::SearchProgress& progress, bool said) {
  if (!said) return nullptr;
  return [&progress](Real done) { progress.Part(0, done); };
}

struct GridPoint {
  Real chi2 = kInf;
  OrbitElements start;
};

}  // namespace

CombinedSearchResult SearchCombined(const std::vector<Measurement>& positions,
                                    const std::vector<VelocityMeasurement>& velocities, int instruments,
                                    const std::vector<OrbitElements>& extra_starts,
                                    const CombinedSettings& settings, unsigned threads) {
  CombinedSearchResult out;
  const std::vector<Prepared> data = fit_detail::Prepare(positions);
  // The range: from twice the shortest gap between velocity epochs (of the
  // gaps above a day) to twice the span of both kinds of data.
  std::vector<Real> epochs;
  for (const VelocityMeasurement& v : velocities) epochs.push_back(v.epoch);
  std::sort(epochs.begin(), epochs.end());
  Real gap = kInf;
  for (size_t k = 1; k < epochs.size(); ++k)
    if (epochs[k] - epochs[k - 1] > 1 / 365.25) gap = std::min(gap, epochs[k] - epochs[k - 1]);
  Real first = epochs.front(), last = epochs.back();
  for (const Prepared& m : data) {
    first = std::min(first, m.epoch);
    last = std::max(last, m.epoch);
  }
  const Real span = std::max<Real>(last - first, 1e-3);
  const Real velocity_span = std::max<Real>(epochs.back() - epochs.front(), 1e-3);
  Real low = std::isfinite(gap) ? 2 * gap : velocity_span / 4;
  const Real high = 2 * span;
  // A step of kPhaseStep turns over the velocities' span, in frequency;
  // a range too wide for the budget starts at a longer period.
  const Real df = kPhaseStep / velocity_span;
  const std::vector<VelocityMeasurement> few = Spread(velocities, kGridRows);
  const std::vector<Prepared> few_data = Spread(data, kGridRows);
  const long long most_periods =
      std::min(kMaxPeriods, std::max<long long>(settings.grid_budget / static_cast<long long>(few.size()), 1));
  low = std::max(low, 1 / (1 / high + df * most_periods));
  out.period_low = low;
  out.period_high = high;
  std::vector<Real> periods;
  for (Real f = 1 / low; f > 1 / high; f -= df) periods.push_back(1 / f);
  // The circular periodogram: T's phase does not matter at e = 0.
  fit_detail::SearchProgress progress(settings.progress);
  const bool said = static_cast<bool>(settings.progress);
  progress.Stage(kPeriodogramEnd, 1, "the velocities' periodogram of " + std::to_string(periods.size()) + " periods");
  std::vector<Real> profile(periods.size(), kInf);
  OnThreads(
      threads, periods.size(),
      [&](size_t j) {
        std::vector<Real> g(few.size()), h(few.size());
        Basis(few, periods[j], 0, 0, g, h);
        profile[j] = VelocityChi2(few, instruments, g, h);
      },
      PartOf(progress, said));
  out.grid_points = static_cast<long long>(periods.size());
  out.grid_evaluations = out.grid_points * static_cast<long long>(few.size());
  // Its lowest local minima.
  std::vector<size_t> minima;
  for (size_t j = 0; j < profile.size(); ++j)
    if ((j == 0 || profile[j] <= profile[j - 1]) && (j + 1 == profile.size() || profile[j] <= profile[j + 1]))
      minima.push_back(j);
  std::sort(minima.begin(), minima.end(), [&](size_t a, size_t b) { return profile[a] < profile[b]; });
  if (minima.size() > kCandidates) minima.resize(kCandidates);
  // At each, (T, e) with both kinds of data.
  static constexpr Real kEccentricities[] = {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
  std::vector<GridPoint> best(minima.size());
  progress.Stage(kGridEnd, 1, "both kinds of data at " + std::to_string(minima.size()) + " periods");
  OnThreads(threads, minima.size(), [&](size_t c) {
    const Real P = periods[minima[c]];
    std::vector<Real> g(few.size()), h(few.size());
    std::vector<int> flips(few_data.size(), 1);
    for (Real e : kEccentricities)
      for (int k = 0; k < kPhases; ++k) {
        const Real T = first + P * k / kPhases;
        Basis(few, P, T, e, g, h);
        Real chi2 = VelocityChi2(few, instruments, g, h);
        ThieleInnes constants;
        Real positions_chi2 = 0;
        if (!fit_detail::SolveThieleInnes(few_data, P, T, e, settings.allow_flip, flips, constants, positions_chi2))
          continue;
        chi2 += positions_chi2;
        if (chi2 < best[c].chi2) {
          best[c].chi2 = chi2;
          OrbitElements& el = best[c].start;
          el.period = P;
          el.periastron = T;
          el.eccentricity = e;
          GeometricElements(constants, el.axis, el.inclination, el.node, el.longitude);
        }
      }
  }, PartOf(progress, said));
  const long long points = static_cast<long long>(minima.size() * std::size(kEccentricities) * kPhases);
  out.grid_points += points;
  out.grid_evaluations += points * static_cast<long long>(few.size() + few_data.size());
  std::sort(best.begin(), best.end(), [](const GridPoint& a, const GridPoint& b) { return a.chi2 < b.chi2; });
  std::vector<OrbitElements> starts;
  for (size_t k = 0; k < best.size() && static_cast<int>(k) < kRefined; ++k)
    if (std::isfinite(best[k].chi2)) starts.push_back(best[k].start);
  starts.insert(starts.end(), extra_starts.begin(), extra_starts.end());
  std::vector<CombinedResult> refined(starts.size());
  progress.Stage(1, 1, "refining " + std::to_string(starts.size()) + " starts on both kinds of data");
  // The starts share one refinement's limit of work.
  CombinedSettings mine = settings;
  mine.refine_budget = std::max<long long>(settings.refine_budget / std::max<long long>(starts.size(), 1), 1);
  OnThreads(
      threads, starts.size(),
      [&](size_t k) { refined[k] = FitCombined(positions, velocities, instruments, starts[k], mine); },
      PartOf(progress, said));
  for (const CombinedResult& r : refined) out.refine_evaluations += r.evaluations;
  out.refined = static_cast<int>(starts.size());
  bool have = false;
  for (const CombinedResult& r : refined) {
    const bool better = !have || (r.converged && !out.best.converged) ||
                        (r.converged == out.best.converged && r.chi2 < out.best.chi2);
    if (std::isfinite(r.chi2) && better) {
      out.best = r;
      have = true;
    }
  }
  if (!have && !refined.empty()) out.best = refined.front();
  return out;
}
