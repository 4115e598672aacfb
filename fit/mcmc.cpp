// Affine-invariant ensemble MCMC with parallel tempering.
//
// Each ensemble holds `temperatures` groups of walkers; the group at β
// samples L^β × prior by the stretch move (each half of the group moved
// against the other half, which stays put meanwhile, so the walkers of a
// half may move on any thread), and after every step neighbouring groups
// offer to swap walkers. The β = 1 groups are the chains kept. Independent
// ensembles give R̂.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/angles.h"
#include "fit/ensemble_moves.h"
#include "fit/posterior.h"
#include "fit/sampler_streams.h"

namespace {

constexpr Real kDeg = kPi / 180;
constexpr Real kInf = std::numeric_limits<Real>::infinity();
// Cold-chain steps kept per walker before the record is thinned by two.
constexpr long long kMaxStored = 8192;
// Steps taken between looks at the caller's stop().
constexpr long long kRunSteps = 64;

struct Walker {
  Coordinates q{};
  Real log_likelihood = -kInf;
  Real log_prior = -kInf;
};

// The series whose autocorrelation and R-hat are watched: each coordinate
// that is not an angle as it is; the mean anomaly by its cosine and sine;
// with both Ω and ω free, ω + Ω and ω - Ω (each unchanged by the node's
// turn) by theirs, else the one free angle by its own.
struct Series {
  int slot_a = -1, slot_b = -1;  // slots in the record; b: the other angle of a sum or difference
  int kind = 0;                  // 0 plain, 1 cos, 2 sin
  Real sign_b = 0;               // angle = a + sign_b * b
};

std::vector<Series> WatchedSeries(const std::vector<int>& free) {
  std::vector<Series> list;
  int node = -1, omega = -1;
  for (size_t slot = 0; slot < free.size(); ++slot) {
    const int c = free[slot], s = static_cast<int>(slot);
    if (c == kQNode) node = s;
    else if (c == kQLongitude) omega = s;
    else if (c == kQMeanAnomaly) {
      list.push_back({s, -1, 1, 0});
      list.push_back({s, -1, 2, 0});
    } else {
      list.push_back({s, -1, 0, 0});
    }
  }
  if (node >= 0 && omega >= 0) {
    for (Real sign : {1.0, -1.0})
      for (int kind : {1, 2}) list.push_back({omega, node, kind, sign});
  } else {
    for (int slot : {node, omega})
      if (slot >= 0)
        for (int kind : {1, 2}) list.push_back({slot, -1, kind, 0});
  }
  return list;
}

// The spread of the walkers about a start, per coordinate, from the fit's
// errors where they are known.
Coordinates SpreadOf(const PosteriorModel& model, const FitResult& start) {
  const ElementArray p = ToArray(start.elements);
  const ElementArray& err = start.errors;
  auto known = [](Real v, Real fallback, Real low, Real high) {
    return std::isfinite(v) && v > 0 ? std::clamp(v, low, high) : fallback;
  };
  Coordinates s{};
  s[kQLogPeriod] = known(err[kFitPeriod] / p[kFitPeriod], 0.05, 1e-7, 0.5);
  s[kQMeanAnomaly] = known(360 * err[kFitPeriastron] / p[kFitPeriod], 20, 1e-5, 90);
  s[kQEccentricity] = known(err[kFitEccentricity], 0.05, 1e-6, 0.2);
  s[kQLogAxis] = known(err[kFitAxis] / p[kFitAxis], 0.05, 1e-7, 0.5);
  s[kQCosInclination] =
      known(std::fabs(std::sin(p[kFitInclination] * kDeg)) * err[kFitInclination] * kDeg, 0.05, 1e-6, 0.3);
  s[kQNode] = known(err[kFitNode], 10, 1e-5, 60);
  s[kQLongitude] = known(err[kFitLongitude], 20, 1e-5, 60);
  const PriorSettings& prior = model.Prior();
  s[kQParallax] = prior.parallax ? std::max<Real>(prior.parallax->error, 1e-9) : 0;
  return s;
}

// `q` moved onto the prior's support where it lies outside it (a fit's
// minimum may, beyond the period's or the axis's range): the walkers are
// spread about it and must start where the posterior is not 0.
Coordinates InsideThePrior(const PosteriorModel& model, Coordinates q) {
  const PriorSettings& prior = model.Prior();
  const ElementFlags& f = prior.fixed;
  if (!f[kFitPeriod])
    q[kQLogPeriod] = std::clamp(q[kQLogPeriod], std::log(prior.period_low), std::log(prior.period_high));
  if (!f[kFitEccentricity]) q[kQEccentricity] = std::clamp<Real>(q[kQEccentricity], 0, 0.999);
  if (!f[kFitInclination]) q[kQCosInclination] = std::clamp<Real>(q[kQCosInclination], -1, 1);
  if (!f[kFitAxis] && !model.KeplerPrior())
    q[kQLogAxis] = std::clamp(q[kQLogAxis], std::log(prior.axis_low), std::log(prior.axis_high));
  return q;
}

}  // namespace

SamplerResult SampleMcmc(const PosteriorModel& model, const std::vector<FitResult>& starts,
                         const SamplerControl& control, const McmcSettings& settings) {
  SamplerResult result;
  result.method = "mcmc";
  const std::vector<int>& free = model.Free();
  const int dim = static_cast<int>(free.size());
  const int W = std::max(settings.walkers + settings.walkers % 2, 2 * dim + 2 * dim % 2);
  const int K = std::max(1, settings.temperatures), E = std::max(2, settings.ensembles);
  const int half = W / 2;
  // With velocities Ω + 180°, ω + 180° is another orbit: the node takes
  // all of its 360°.
  const PeriodicChart periodic(free, model.Velocities() == nullptr);
  MoveSettings moves;
  moves.stretch = settings.stretch;
  moves.differential = settings.differential;
  moves.jump = settings.jump;
  moves.twist = settings.twist;
  const std::vector<Series> watched = WatchedSeries(free);
  std::vector<Real> beta(K);
  for (int k = 0; k < K; ++k) beta[k] = std::pow(settings.ladder, k);
  if (starts.empty()) {
    result.note = "no starting orbit";
    return result;
  }

  // walkers[(e * K + k) * W + w]; each with its own stream.
  const size_t count = static_cast<size_t>(E) * K * W;
  std::vector<Walker> walkers(count);
  std::vector<NormalSource> streams;
  streams.reserve(count + E);
  for (size_t j = 0; j < count + E; ++j) streams.push_back(fit_detail::StreamOf(control.seed, j));
  auto evaluate = [&](Walker& w) {
    w.log_prior = model.LogPriorQ(w.q);
    w.log_likelihood = std::isfinite(w.log_prior) ? model.LogLikelihood(model.ToElements(w.q)) : -kInf;
  };

  // Walkers about the starts, in turn; a draw outside the prior or of no
  // likelihood is drawn again, closer.
  std::vector<Coordinates> centres, spreads;
  for (const FitResult& s : starts) {
    centres.push_back(InsideThePrior(model, model.ToCoordinates(ToArray(s.elements))));
    spreads.push_back(SpreadOf(model, s));
  }
  control.parallel(count, [&](size_t j) {
    const size_t start = (j % W) % centres.size();
    Walker& w = walkers[j];
    NormalSource& source = streams[j];
    Real shrink = 1;
    for (int attempt = 0; attempt < 200; ++attempt, shrink *= 0.8) {
      w.q = centres[start];
      for (int c : free) w.q[c] += shrink * spreads[start][c] * source.Normal();
      if (model.KeplerPrior() && !(w.q[kQParallax] > 0)) continue;
      if (!model.Free().empty() && w.q[kQEccentricity] < 0) w.q[kQEccentricity] = -w.q[kQEccentricity];
      periodic.Reduce(w.q);
      evaluate(w);
      if (std::isfinite(w.log_likelihood) && std::isfinite(w.log_prior)) return;
    }
    w.q = centres[start];
    periodic.Reduce(w.q);
    evaluate(w);
  });

  // The cold chains' record: for each stored step, each ensemble's walkers'
  // free coordinates, log-likelihood and log-prior.
  const int record = dim + 2;
  struct Record {
    std::vector<Real> values;  // per stored step, the ensemble's walkers in turn
    long long steps = 0, thin = 1, since = 0;
  };
  std::vector<Record> records(E);
  long long accepted = 0, proposed = 0, swaps_accepted = 0, swaps_offered = 0;
  std::vector<long long> walker_accepted(count, 0);

  // One half of group `group` moved against the other half: every walker's
  // proposal drawn first, in its own stream as a lone walker's step draws
  // it, then the likelihoods of those inside the prior all at once (in the
  // vector lanes), then each accepted or not. The other half stays put
  // meanwhile, so deferring the likelihoods changes no draw.
  struct Scratch {
    std::vector<Walker> trials;
    std::vector<ElementArray> elements;
    std::vector<Real> log_likelihoods, log_factors, tests;
    std::vector<int> moved;
  };
  std::vector<Scratch> scratch(static_cast<size_t>(E) * K);
  for (Scratch& s : scratch) {
    s.trials.resize(half);
    s.elements.resize(half);
    s.log_likelihoods.resize(half);
    s.log_factors.resize(half);
    s.tests.resize(half);
    s.moved.resize(half);
  }
  auto move_half = [&](size_t group, int h) {
    const int k = static_cast<int>(group % K);
    Walker* g = &walkers[group * W];
    const int moving = h * half, other = (1 - h) * half;
    Scratch& s = scratch[group];
    int count = 0;
    for (int i = 0; i < half; ++i) {
      const size_t j = group * W + moving + i;
      Walker& w = walkers[j];
      NormalSource& source = streams[j];
      Walker trial;
      Real log_factor = 0;
      const bool made = ProposeMove(
          moves, periodic, free, w.q, half, [&](int n) -> const Coordinates& { return g[other + n].q; }, source,
          trial.q, log_factor);
      const Real test = std::log(source.Uniform());
      if (!made) continue;
      trial.log_prior = model.LogPriorQ(trial.q);
      if (!std::isfinite(trial.log_prior)) continue;
      s.trials[count] = trial;
      s.elements[count] = model.ToElements(trial.q);
      s.log_factors[count] = log_factor;
      s.tests[count] = test;
      s.moved[count] = moving + i;
      ++count;
    }
    model.LogLikelihoods(s.elements.data(), static_cast<size_t>(count), s.log_likelihoods.data());
    for (int n = 0; n < count; ++n) {
      Walker& w = g[s.moved[n]];
      Walker& trial = s.trials[n];
      trial.log_likelihood = s.log_likelihoods[n];
      const Real log_accept = s.log_factors[n] + beta[k] * (trial.log_likelihood - w.log_likelihood) +
                              (trial.log_prior - w.log_prior);
      if (s.tests[n] < log_accept) {
        w = trial;
        if (k == 0) ++walker_accepted[group * W + s.moved[n]];
      }
    }
  };

  // Neighbouring temperatures of ensemble e offered to swap walkers.
  auto swap_temperatures = [&](size_t e) {
    NormalSource& source = streams[count + e];
    for (int k = K - 2; k >= 0; --k) {
      Walker* cold = &walkers[(e * K + k) * W];
      Walker* hot = &walkers[(e * K + k + 1) * W];
      const int shift = static_cast<int>(source.Uniform() * W) % W;
      for (int i = 0; i < W; ++i) {
        Walker& a = cold[i];
        Walker& b = hot[(i + shift) % W];
        const Real log_accept = (beta[k] - beta[k + 1]) * (b.log_likelihood - a.log_likelihood);
        if (std::log(source.Uniform()) < log_accept) {
          std::swap(a, b);
          if (e == 0) ++swaps_accepted;
        }
        if (e == 0) ++swaps_offered;
      }
    }
  };

  // Ensemble e's cold walkers after a step, every `thin`-th step kept.
  auto store = [&](size_t e) {
    Record& r = records[e];
    if (++r.since < r.thin) return;
    r.since = 0;
    for (int i = 0; i < W; ++i) {
      const Walker& w = walkers[e * K * W + i];
      for (int c : free) r.values.push_back(w.q[c]);
      r.values.push_back(w.log_likelihood);
      r.values.push_back(w.log_prior);
    }
    ++r.steps;
    if (r.steps >= kMaxStored) {
      // Every other step dropped: the record's length stays bounded.
      const size_t per_step = static_cast<size_t>(W) * record;
      for (long long s = 1; s < r.steps / 2 + r.steps % 2; ++s)
        std::copy_n(r.values.begin() + 2 * s * per_step, per_step, r.values.begin() + s * per_step);
      r.steps = r.steps / 2 + r.steps % 2;
      r.values.resize(r.steps * per_step);
      r.thin *= 2;
    }
  };
  auto at = [&](long long s, int e, int i, int slot) {
    return records[e].values[(static_cast<size_t>(s) * W + i) * record + slot];
  };

  // `run` steps of every ensemble. The ensembles never meet, so with no
  // more threads than ensembles each thread takes whole ensembles for the
  // run: one wait per run. With more, each temperature's two halves are a
  // task (a half meets only its own group's other half), then each
  // ensemble's swaps: two waits a step. Either way each ensemble takes the
  // same steps in the same order.
  const bool by_ensemble = control.threads <= static_cast<unsigned>(E) || K == 1;
  auto advance = [&](long long run) {
    if (by_ensemble) {
      control.parallel(E, [&](size_t e) {
        for (long long r = 0; r < run; ++r) {
          for (int h = 0; h < 2; ++h)
            for (int k = 0; k < K; ++k) move_half(e * K + k, h);
          if (K > 1) swap_temperatures(e);
          store(e);
        }
      });
      return;
    }
    for (long long r = 0; r < run; ++r) {
      control.parallel(static_cast<size_t>(E) * K, [&](size_t g) {
        move_half(g, 0);
        move_half(g, 1);
      });
      if (K > 1) control.parallel(E, swap_temperatures);
      for (int e = 0; e < E; ++e) store(e);
    }
  };

  long long steps = 0, next_check = settings.first_check;
  double tau = 0, r_hat = NAN;
  long long kept_from = 0;
  for (;;) {
    // On to the next check, in runs short enough that an interrupt is seen
    // soon.
    const long long target = std::min(next_check, settings.max_steps);
    const long long run = std::clamp<long long>(target - steps, 1, kRunSteps);
    advance(run);
    steps += run;
    const bool stopping = control.stop();
    if (steps < next_check && !stopping && steps < settings.max_steps) continue;

    // The second half of the record is kept; τ and R̂ from it, angles by
    // their sine and cosine.
    const long long stored_steps = records[0].steps, thin = records[0].thin;  // alike in every ensemble
    kept_from = stored_steps / 2;
    const long long n = stored_steps - kept_from;
    tau = 1;
    r_hat = 1;
    // Each series on its own thread; taken together in their order.
    const std::vector<Series> checked = n >= 4 ? watched : std::vector<Series>();
    std::vector<double> series_tau(checked.size()), series_r(checked.size());
    control.parallel(checked.size(), [&](size_t which) {
      const Series& series = checked[which];
      auto value = [&](long long s, int e, int i) {
        Real v = at(s, e, i, series.slot_a);
        if (series.slot_b >= 0) v += series.sign_b * at(s, e, i, series.slot_b);
        if (series.kind == 0) return v;
        return series.kind == 1 ? std::cos(v * kDeg) : std::sin(v * kDeg);
      };
      std::vector<std::vector<double>> chains;
      for (int e = 0; e < E; ++e)
        for (int i = 0; i < W; ++i) {
          std::vector<double> x(n);
          for (long long s = 0; s < n; ++s) x[s] = value(kept_from + s, e, i);
          chains.push_back(std::move(x));
        }
      // The ensembles' mean series too: a drift of the whole ensemble (still
      // spreading into a long tail) shows there, not in each walker's.
      std::vector<std::vector<double>> means(E, std::vector<double>(n, 0.0));
      for (int e = 0; e < E; ++e)
        for (int i = 0; i < W; ++i)
          for (long long s = 0; s < n; ++s) means[e][s] += chains[e * W + i][s] / W;
      series_tau[which] = std::max(IntegratedAutocorrelationTime(chains), IntegratedAutocorrelationTime(means)) *
                          static_cast<double>(thin);
      // Each ensemble's record split in two halves: 2E chains.
      const long long first_half = n / 2;
      std::vector<std::vector<double>> halves(2 * E);
      for (int e = 0; e < E; ++e)
        for (long long s = n % 2; s < n; ++s)
          for (int i = 0; i < W; ++i)
            halves[2 * e + (s - n % 2 >= first_half ? 1 : 0)].push_back(chains[e * W + i][s]);
      series_r[which] = GelmanRubin(halves);
    });
    for (size_t k = 0; k < checked.size(); ++k) {
      tau = std::max(tau, series_tau[k]);
      r_hat = std::isfinite(series_r[k]) ? std::max(r_hat, series_r[k]) : series_r[k];
    }
    const double kept_steps = static_cast<double>(n * thin);
    const double ess = static_cast<double>(E) * W * kept_steps / tau;
    const bool enough = kept_steps > settings.tau_factor * tau && ess >= control.samples &&
                        r_hat < settings.r_hat_limit;
    // Steps the run needs by these estimates: the kept half holding
    // tau_factor τ and the samples' worth of effective steps.
    const double needed = std::max(settings.tau_factor * tau * 2, 2 * control.samples * tau / (E * W));
    if (control.progress) {
      char text[160];
      std::snprintf(text, sizeof text, "step %lld, tau %.0f, effective samples %.0f, R-hat %.3f", steps, tau, ess,
                    r_hat);
      control.progress(std::min(1.0, static_cast<double>(steps) / std::max(needed, 1.0)), text);
    }
    result.tau = tau;
    result.ess = ess;
    result.r_hat = r_hat;
    if (enough) {
      result.converged = true;
      break;
    }
    if (stopping) {
      result.interrupted = true;
      result.note = "stopped after " + std::to_string(steps) + " steps";
      break;
    }
    if (steps >= settings.max_steps) {
      result.note = "reached the cap of " + std::to_string(settings.max_steps) + " steps";
      break;
    }
    // The next look where these estimates say the run would be done, but
    // no sooner than a quarter more steps and no later than twice as many:
    // far from done, the looks (each a transform of every walker's record)
    // come at doublings; near it, soon.
    const long long soonest = std::max(steps + 1, static_cast<long long>(steps * 1.25));
    next_check = std::clamp(static_cast<long long>(std::ceil(needed)), soonest, std::max(soonest, 2 * steps));
  }

  for (long long a : walker_accepted) accepted += a;
  proposed = steps * E * W;
  result.steps = steps;
  result.acceptance = proposed > 0 ? static_cast<double>(accepted) / static_cast<double>(proposed) : 0;
  result.swap_acceptance = swaps_offered > 0 ? static_cast<double>(swaps_accepted) / swaps_offered : NAN;
  result.evaluations = steps * static_cast<long long>(count);

  // The samples: evenly spaced over the kept record (step, ensemble,
  // walker), as many as asked when there are that many.
  const long long total = (records[0].steps - kept_from) * E * W;
  const long long wanted = std::min<long long>(control.samples, total);
  const PriorSettings& prior = model.Prior();
  // A parallax without a mass: each sample's own, drawn in the samples'
  // order from one stream, before the samples are made on the threads.
  std::vector<Real> drawn_parallax;
  if (prior.parallax && !model.KeplerPrior()) {
    NormalSource parallax_source = fit_detail::StreamOf(control.seed, ~0ULL);
    for (long long k = 0; k < wanted; ++k)
      drawn_parallax.push_back(
          fit_detail::PositiveNormal(parallax_source, prior.parallax->value, prior.parallax->error));
  }
  result.samples.resize(static_cast<size_t>(wanted));
  const Coordinates held = model.ToCoordinates(prior.fixed_values);
  constexpr long long kBlock = 1024;
  control.parallel(static_cast<size_t>((wanted + kBlock - 1) / kBlock), [&](size_t block) {
    const long long first = static_cast<long long>(block) * kBlock;
    for (long long k = first; k < std::min(wanted, first + kBlock); ++k) {
      const long long index = k * total / wanted;
      const long long s = kept_from + index / (E * W);
      const int e = static_cast<int>(index / W % E), i = static_cast<int>(index % W);
      Coordinates q = held;
      for (int slot = 0; slot < dim; ++slot) q[free[slot]] = at(s, e, i, slot);
      PosteriorSample& sample = result.samples[k];
      sample.elements = model.ToElements(q);
      sample.log_likelihood = at(s, e, i, dim);
      sample.parallax = drawn_parallax.empty() ? model.ParallaxOf(q) : drawn_parallax[k];
      sample.log_prior = model.LogPriorOfElements(sample.elements, sample.parallax);
      if (prior.parallax) sample.mass = PosteriorModel::MassOf(sample.elements, sample.parallax);
    }
  });
  return result;
}
