// What the posterior tests and the long calibration (`make check-posterior`)
// share: priors and records made with stated seeds, a brute-force posterior
// (prior draws weighted by the likelihood), the two-sample KS test, and the
// coverage of records drawn from the prior.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "fit/posterior.h"
#include "fit/sampler_streams.h"
#include "fit_data.h"

// A ParallelFor on `threads` threads started for each call (the command's
// pool lives in the platform, which the fit's tests do not link).
inline ParallelFor ThreadsFor(unsigned threads) {
  return [threads](size_t count, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
      for (size_t k; (k = next.fetch_add(1)) < count;) work(k);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
  };
}

// The command's priors for a record: P over [low, high], a from a quarter
// of the widest separation to 1000 times it, the middle of the span as the
// reference epoch.
inline PriorSettings TestPrior(const std::vector<Measurement>& list, Real low, Real high) {
  PriorSettings prior;
  prior.period_low = low;
  prior.period_high = high;
  Real first = list.front().epoch, last = first, widest = 0;
  for (const Measurement& m : list) {
    first = std::min(first, m.epoch);
    last = std::max(last, m.epoch);
    widest = std::max(widest, m.rho);
  }
  prior.axis_low = widest / 4;
  prior.axis_high = widest * 1000;
  prior.reference_epoch = (first + last) / 2;
  return prior;
}

// A 20-year orbit measured `count` times over 1990–2020 with errors of
// 0.7° and 0.02": the likelihood's test record.
inline SyntheticPlan ThirtyYearsPlan(int count) {
  SyntheticPlan plan;
  plan.orbit = {20, 2003, 0.5, 1.0, 60, 30, 45};
  plan.count = count;
  plan.from = 1990;
  plan.to = 2020;
  plan.polar = true;
  plan.sigma_theta = 0.7;
  plan.sigma_rho = 0.02;
  return plan;
}

// Two and a half turns of a 12-year orbit, 40 measures with errors of 0.5°
// and 0.01".
inline SyntheticPlan WellCoveredPlan(uint64_t seed) {
  SyntheticPlan plan;
  plan.orbit = {12, 2004, 0.45, 0.8, 55, 70, 130};
  plan.from = 1990;
  plan.to = 2020;
  plan.count = 40;
  plan.polar = true;
  plan.sigma_theta = 0.5;
  plan.sigma_rho = 0.01;
  plan.seed = seed;
  return plan;
}

// Ten measures over 5 % of a 100-year orbit, errors of 5° and 0.05".
inline SyntheticPlan LooseShortArcPlan(uint64_t seed) {
  SyntheticPlan plan;
  plan.orbit = {100, 2040, 0.4, 1, 50, 70, 120};
  plan.from = 2000;
  plan.to = 2005;
  plan.count = 10;
  plan.polar = true;
  plan.sigma_theta = 5;
  plan.sigma_rho = 0.05;
  plan.seed = seed;
  return plan;
}

// The fit refined from `orbit`, to start chains from.
inline FitResult FitAt(const std::vector<Measurement>& list, const OrbitElements& orbit) {
  FitSettings settings;
  return RefineOrbit(list, orbit, settings);
}

inline std::vector<double> Column(const std::vector<PosteriorSample>& samples, int element) {
  std::vector<double> v;
  v.reserve(samples.size());
  for (const PosteriorSample& s : samples) v.push_back(s.elements[element]);
  return v;
}

// Orbits drawn from the whole prior (the axis from Kepler's law with a
// parallax and a mass), each with its likelihood weight.
struct WeightedSamples {
  std::vector<ElementArray> orbits;
  std::vector<double> weights;  // sum 1
  double effective_size = 0;   // (Σw)² / Σw²
};

inline WeightedSamples BruteForcePosterior(const PosteriorModel& model, long long draws, uint64_t seed) {
  const PriorSettings& prior = model.Prior();
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::vector<std::pair<ElementArray, double>>> kept(threads);
  std::vector<std::thread> pool;
  const double deg = 180 / std::numbers::pi;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      NormalSource source(seed * 1000 + t);
      for (long long k = t; k < draws; k += threads) {
        ElementArray p;
        p[kFitPeriod] = prior.period_low * std::pow(prior.period_high / prior.period_low, source.Uniform());
        p[kFitPeriastron] = prior.reference_epoch - (source.Uniform() - 0.5) * p[kFitPeriod];
        p[kFitEccentricity] = source.Uniform();
        if (model.KeplerPrior()) {
          // a³ = M P² ϖ³, M and ϖ from their normals, kept positive.
          const double parallax = fit_detail::PositiveNormal(source, prior.parallax->value, prior.parallax->error);
          const double mass = fit_detail::PositiveNormal(source, prior.mass->value, prior.mass->error);
          p[kFitAxis] = std::cbrt(mass * p[kFitPeriod] * p[kFitPeriod]) * parallax / 1000;
        } else {
          p[kFitAxis] = prior.axis_low * std::pow(prior.axis_high / prior.axis_low, source.Uniform());
        }
        p[kFitInclination] = std::acos(2 * source.Uniform() - 1) * deg;
        p[kFitNode] = 360 * source.Uniform();
        p[kFitLongitude] = 360 * source.Uniform();
        const double ll = model.LogLikelihood(p, -1, -80);
        if (ll > -80) kept[t].push_back({p, ll});
      }
    });
  for (std::thread& t : pool) t.join();
  WeightedSamples out;
  double top = -1e300;
  for (const auto& list : kept)
    for (const auto& x : list) top = std::max(top, x.second);
  double sum = 0, squares = 0;
  for (const auto& list : kept)
    for (const auto& x : list) {
      out.orbits.push_back(x.first);
      out.weights.push_back(std::exp(x.second - top));
      sum += out.weights.back();
    }
  for (double& w : out.weights) {
    w /= sum;
    squares += w * w;
  }
  out.effective_size = squares > 0 ? 1 / squares : 0;
  return out;
}

// The two-sample Kolmogorov–Smirnov p-value (asymptotic) of samples `a`
// (effective size na) against the weighted brute-force posterior.
inline double KsPValue(std::vector<double> a, double na, const WeightedSamples& b, int element) {
  std::sort(a.begin(), a.end());
  std::vector<std::pair<double, double>> bw;
  for (size_t k = 0; k < b.orbits.size(); ++k) bw.push_back({b.orbits[k][element], b.weights[k]});
  std::sort(bw.begin(), bw.end());
  size_t i = 0, j = 0;
  double fb = 0, d = 0;
  while (i < a.size() || j < bw.size()) {
    const double x = std::min(i < a.size() ? a[i] : INFINITY, j < bw.size() ? bw[j].first : INFINITY);
    while (i < a.size() && a[i] <= x) ++i;
    while (j < bw.size() && bw[j].first <= x) fb += bw[j++].second;
    d = std::max(d, std::fabs(static_cast<double>(i) / a.size() - fb));
  }
  const double n = na * b.effective_size / (na + b.effective_size);
  const double lambda = (std::sqrt(n) + 0.12 + 0.11 / std::sqrt(n)) * d;
  double p = 0;
  for (int k = 1; k < 100; ++k) p += 2 * (k % 2 ? 1 : -1) * std::exp(-2.0 * k * k * lambda * lambda);
  return std::clamp(p, 0.0, 1.0);
}

// The same between two sets of samples of effective sizes na and nb.
inline double KsPValue(std::vector<double> a, double na, std::vector<double> b, double nb) {
  WeightedSamples w;
  for (double v : b) {
    ElementArray p{};
    p[0] = v;
    w.orbits.push_back(p);
    w.weights.push_back(1.0 / b.size());
  }
  w.effective_size = nb;
  return KsPValue(std::move(a), na, w, 0);
}

// How often the true elements of records drawn from the prior fall inside
// their posterior's central 68 % and 95 % intervals.
struct CoverageTally {
  int records = 0;
  double inside68 = 0, inside95 = 0;  // over all elements and records
  double per_element68[7] = {}, per_element95[7] = {};
};
struct Coverage {
  double inside68 = 0, inside95 = 0;  // over all elements and records
  double per_element68[7] = {}, per_element95[7] = {};
  int records = 0;
  int not_converged = 0;  // of them, stopped by a cap
  // The same split: the records whose sampler converged, and the others.
  CoverageTally converged, capped;
  std::string text;  // a table, per element, for all records and each part
};

// The caps of a coverage run: a record that reaches one is counted, and
// said, as not converged.
struct CoverageCaps {
  long long mcmc_steps = McmcSettings{}.max_steps;
  long long ofti_draws = 400'000'000;
};

// Record `r` of a coverage run of seed `seed`: P log-uniform over
// [low, high] years and a over [0.5, 2] arcsec as in its prior, e, i, Ω, ω
// and the phase at 2010 from theirs; 12 measures over 2000–2020 (short arcs
// for long periods), errors of 2° and 0.02".
struct CoverageRecord {
  OrbitElements truth;
  std::vector<Measurement> list;
  PriorSettings prior;
};
inline CoverageRecord CoverageRecordOf(int r, uint64_t seed, Real low, Real high) {
  const double deg = 180 / std::numbers::pi;
  NormalSource source(seed + 7919 * r);
  SyntheticPlan plan;
  plan.from = 2000;
  plan.to = 2020;
  plan.count = 12;
  plan.polar = true;
  plan.sigma_theta = 2;
  plan.sigma_rho = 0.02;
  plan.seed = seed + r;
  OrbitElements& o = plan.orbit;
  o.period = low * std::pow(high / low, source.Uniform());
  o.periastron = 2010 - (source.Uniform() - 0.5) * o.period;
  o.eccentricity = source.Uniform();
  o.axis = 0.5 * std::pow(4.0, source.Uniform());
  o.inclination = std::acos(2 * source.Uniform() - 1) * deg;
  o.node = 360 * source.Uniform();
  o.longitude = 360 * source.Uniform();
  CoverageRecord record;
  record.truth = o;
  record.list = MakeMeasurements(plan);
  record.prior = TestPrior(record.list, low, high);
  record.prior.axis_low = 0.5;
  record.prior.axis_high = 2;
  record.prior.reference_epoch = 2010;
  return record;
}

// `records` records (CoverageRecordOf), seeds from `seed`. Each sampled by
// OFTI when it covers less than a third of its period and a pilot says it
// can be afforded, else by MCMC (the command's tempering) from the fit
// refined from the truth.
inline Coverage CoverageOfRecords(int records, uint64_t seed, int samples, Real low = 10, Real high = 100,
                                  bool verbose = false, unsigned threads = 1, CoverageCaps caps = {}) {
  Coverage c;
  // Records on `threads` threads, each record's sampler on one; the counts
  // summed in the records' order.
  struct Outcome {
    bool used = false;
    bool converged = false;
    bool inside68[7] = {}, inside95[7] = {};
    std::string line;
  };
  std::vector<Outcome> outcomes(records);
  std::atomic<int> next{0};
  auto run = [&] {
  for (int r; (r = next.fetch_add(1)) < records;) {
    Outcome& out = outcomes[r];
    const CoverageRecord record = CoverageRecordOf(r, seed, low, high);
    const OrbitElements& o = record.truth;
    const std::vector<Measurement>& list = record.list;
    const PriorSettings& prior = record.prior;
    const PosteriorModel model(list, prior, false, 1);
    SamplerControl control;
    control.samples = samples;
    control.seed = seed + r;
    // As the command's choice: rejection sampling where it can keep the
    // samples within its cap.
    const bool short_arc = 20 / o.period < 1.0 / 3;
    SamplerResult result;
    if (short_arc && OftiOutlookOf(model, control, caps.ofti_draws).workable) {
      result = SampleOfti(model, control, caps.ofti_draws);
    } else {
      McmcSettings settings;
      if (high <= 20) settings.temperatures = 1;  // arcs of a turn or more: one mode
      settings.max_steps = caps.mcmc_steps;
      result = SampleMcmc(model, {FitAt(list, o)}, control, settings);
    }
    char text[200];
    std::snprintf(text, sizeof text, "record %d: P %.1f %s, %zu samples, acceptance %.3g, tau %.1f, steps %lld%s\n", r,
                  o.period, result.method.c_str(), result.samples.size(), result.acceptance, result.tau, result.steps,
                  result.converged ? "" : " (not converged)");
    out.line = text;
    if (verbose) std::fputs(text, stderr);
    if (result.samples.empty()) continue;
    out.used = true;
    out.converged = result.converged;
    NormaliseNodes(result.samples, ElementFlags{});
    // The truth on the samples' branch of the node.
    Quantiles node = QuantilesOf(Column(result.samples, kFitNode), true);
    ElementArray truth = ToArray(o);
    if (std::fabs(std::remainder(truth[kFitNode] - node.median, 360.0)) > 90) {
      truth[kFitNode] += 180;
      truth[kFitLongitude] += 180;
    }
    for (int k = 0; k < kFitElementCount; ++k) {
      std::vector<Real> values = Column(result.samples, k);
      Real t = truth[k];
      bool circular = k == kFitNode || k == kFitLongitude;
      if (k == kFitPeriastron) {
        // The phase at the reference epoch: T's passage does not matter.
        for (size_t j = 0; j < values.size(); ++j)
          values[j] = 360 * (prior.reference_epoch - values[j]) / result.samples[j].elements[kFitPeriod];
        t = 360 * (prior.reference_epoch - truth[k]) / truth[kFitPeriod];
        circular = true;
      }
      if (circular) {
        for (Real& v : values) v = std::fmod(std::fmod(v, 360.0) + 360, 360.0);
        t = std::fmod(std::fmod(t, 360.0) + 360, 360.0);
      }
      const Quantiles q = QuantilesOf(values, circular);
      auto inside = [&](Real low, Real high) {
        if (!circular) return t >= low && t <= high;
        const Real span = std::fmod(high - low + 360, 360.0), at = std::fmod(t - low + 360, 360.0);
        return at <= span;
      };
      out.inside68[k] = inside(q.low68, q.high68);
      out.inside95[k] = inside(q.low95, q.high95);
    }
  }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
  // Each part's fractions, and its table's two columns.
  auto tally = [&](int part) {
    CoverageTally t;
    double all68 = 0, all95 = 0;
    for (const Outcome& out : outcomes) {
      if (!out.used || (part == 1 && !out.converged) || (part == 2 && out.converged)) continue;
      ++t.records;
      for (int k = 0; k < kFitElementCount; ++k) {
        t.per_element68[k] += out.inside68[k];
        t.per_element95[k] += out.inside95[k];
      }
    }
    for (int k = 0; k < kFitElementCount; ++k) {
      all68 += t.per_element68[k];
      all95 += t.per_element95[k];
      t.per_element68[k] /= std::max(1, t.records);
      t.per_element95[k] /= std::max(1, t.records);
    }
    t.inside68 = all68 / std::max(1, t.records * kFitElementCount);
    t.inside95 = all95 / std::max(1, t.records * kFitElementCount);
    return t;
  };
  const CoverageTally all = tally(0);
  c.converged = tally(1);
  c.capped = tally(2);
  c.records = all.records;
  c.not_converged = c.capped.records;
  c.inside68 = all.inside68;
  c.inside95 = all.inside95;
  std::copy_n(all.per_element68, 7, c.per_element68);
  std::copy_n(all.per_element95, 7, c.per_element95);
  char line[160];
  std::snprintf(line, sizeof line, "element      all %d records   converged %d    not converged %d\n", all.records,
                c.converged.records, c.capped.records);
  c.text = line;
  c.text += "             68 %    95 %     68 %    95 %     68 %    95 %\n";
  auto row = [&](const char* name, double a68, double a95, double v68, double v95, double n68, double n95) {
    std::snprintf(line, sizeof line, "%-12s %6.3f  %6.3f   %6.3f  %6.3f   %6.3f  %6.3f\n", name, a68, a95, v68, v95,
                  n68, n95);
    c.text += line;
  };
  for (int k = 0; k < kFitElementCount; ++k)
    row(FitElementName(k), all.per_element68[k], all.per_element95[k], c.converged.per_element68[k],
        c.converged.per_element95[k], c.capped.per_element68[k], c.capped.per_element95[k]);
  row("all", all.inside68, all.inside95, c.converged.inside68, c.converged.inside95, c.capped.inside68,
      c.capped.inside95);
  return c;
}
