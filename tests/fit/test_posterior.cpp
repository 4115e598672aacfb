// The posterior samplers: the fast likelihood against the fit's residuals,
// the priors, the diagnostics, the branch of the node, determinism over
// threads, agreement with the fit and with brute force, coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "fit/posterior.h"
#include "fit_data.h"
#include "posterior_checks.h"

namespace {

constexpr Real kDeg = std::numbers::pi / 180;

// Under the sanitizers the samplers run some ten times slower: fewer
// samples and records there.
#ifdef ORBITPLOT_SANITIZED
constexpr int kScale = 4;
#else
constexpr int kScale = 1;
#endif

TEST(PosteriorLikelihood, FastPathIsTheFitsResiduals) {
  struct Case {
    OrbitElements orbit;
    bool flip;
    Real shift;  // degrees of precession on every measure
  } cases[] = {
      {{20, 2003, 0.5, 1.0, 60, 30, 45}, false, 0},
      {{20, 2003, 0.0, 1.0, 0, 30, 45}, false, 0},         // circular, face-on
      {{7.3, 1999.2, 0.9, 0.3, 90, 170, 300}, false, 0},   // edge-on, eccentric
      {{150, 2060, 0.99, 2.0, 130, 10, 200}, true, 0},     // near parabolic, retrograde, flips
      {{50, 1980, 0.9999, 1.5, 40, 100, 10}, false, 0.7},  // past the start table's reach
      {{33, 2010, 0.3, 0.8, 120, 60, 250}, true, -1.3},
  };
  for (const Case& c : cases) {
    std::vector<Measurement> list = MakeMeasurements(ThirtyYearsPlan(40));
    for (Measurement& m : list) m.theta_shift = c.shift;
    const PosteriorModel model(list, TestPrior(list, 1, 1000), c.flip, 1.7);
    const ElementArray p = ToArray(c.orbit);
    const Real reference = model.LogLikelihoodReference(p);
    EXPECT_NEAR(model.LogLikelihood(p), reference, 1e-7 * (1 + std::fabs(reference)))
        << "e " << c.orbit.eccentricity << " i " << c.orbit.inclination << " flip " << c.flip;
  }
}

TEST(PosteriorLikelihood, EarlyStopOnlyBelowTheFloor) {
  SyntheticPlan plan = ShortArcPlan(4);
  const std::vector<Measurement> list = MakeMeasurements(plan);
  const PosteriorModel model(list, TestPrior(list, 10, 1000), false, 1);
  const ElementArray p = ToArray(OrbitElements{120, 2050, 0.3, 1.2, 60, 40, 100});
  const Real full = model.LogLikelihood(p);
  EXPECT_EQ(model.LogLikelihood(p, -1, full - 1e-9), full);
  EXPECT_EQ(model.LogLikelihood(p, -1, full + 1), -INFINITY);
  // Leaving a measure out adds back exactly its term.
  EXPECT_GT(model.LogLikelihood(p, 3), full);
}

TEST(PosteriorLikelihood, KeplerFromANearbyAnomalyIsTheFitsSolve) {
  // Across eccentricities, turns of M (both halves of the orbit, about
  // periastron and apastron) and steps up to the reach of the series.
  int taken = 0;
  for (Real e : {0.0, 0.3, 0.7, 0.95, 0.995})
    for (Real M0 : {-7.0, 0.0, 0.02, 1.3, 3.1, 3.2, 5.9, 40.0})
      for (Real dM : {-0.25, -0.01, 1e-7, 0.004, 0.09, 0.2}) {
        Real s0, c0, want_s, want_c, s, c;
        FastKeplerSinCos(M0, e, s0, c0);
        KeplerSinCos(M0 + dM, e, want_s, want_c);
        if (!KeplerSinCosFrom(s0, c0, e, dM, s, c)) continue;
        ++taken;
        EXPECT_NEAR(s, want_s, 2e-12) << "e " << e << " M " << M0 << " dM " << dM;
        EXPECT_NEAR(c, want_c, 2e-12) << "e " << e << " M " << M0 << " dM " << dM;
      }
  // Far steps are left to the fresh solve; near ones are taken.
  Real s, c;
  EXPECT_FALSE(KeplerSinCosFrom(0, 1, 0.2, 1.0, s, c));
  EXPECT_GT(taken, 150);
}

TEST(PosteriorLikelihood, TurnNormalIsTheLikelihoodInTheAxisAndNode) {
  // The quadratic in c = (a cos Ω, a sin Ω) must give the fast path's
  // log-likelihood for any a and Ω, the measures' precession included.
  struct Case {
    OrbitElements orbit;  // its axis and node are replaced below
    Real shift;           // degrees of precession on every measure
  } cases[] = {
      {{20, 2003, 0.5, 1.0, 60, 0, 45}, 0},
      {{20, 2003, 0.0, 1.0, 0, 0, 45}, 0},          // circular, face-on
      {{7.3, 1999.2, 0.9, 1.0, 90, 0, 300}, 1.1},   // edge-on, eccentric
      {{150, 2060, 0.97, 1.0, 130, 0, 200}, -2.4},  // near parabolic, retrograde
  };
  const std::pair<Real, Real> turns[] = {{1.0, 0}, {0.37, 75}, {2.9, 181}, {1.4, 300}};
  for (const Case& c : cases) {
    std::vector<Measurement> list = MakeMeasurements(ThirtyYearsPlan(25));
    for (Measurement& m : list) m.theta_shift = c.shift;
    const PosteriorModel model(list, TestPrior(list, 1, 1000), false, 1.3);
    std::vector<int> all;
    for (int k = 0; k < model.MeasurementCount(); ++k) all.push_back(k);
    const Real w = c.orbit.longitude * kDeg, cos_i = std::cos(c.orbit.inclination * kDeg);
    const ThieleInnes unit{std::cos(w), std::sin(w) * cos_i, -std::sin(w), std::cos(w) * cos_i};
    PosteriorModel::TurnNormal g;
    ASSERT_TRUE(model.TurnNormalOfShape(c.orbit.period, c.orbit.periastron, c.orbit.eccentricity, unit, all,
                                        -INFINITY, g));
    for (const auto& [axis, node] : turns) {
      OrbitElements o = c.orbit;
      o.axis = axis;
      o.node = node;
      const Real d1 = axis * std::cos(node * kDeg) - g.mean_cos, d2 = axis * std::sin(node * kDeg) - g.mean_sin;
      const Real quadratic = -0.5 * g.chi2_min - 0.5 * (g.n11 * d1 * d1 + 2 * g.n12 * d1 * d2 + g.n22 * d2 * d2);
      const Real direct = model.LogLikelihood(ToArray(o));
      EXPECT_NEAR(quadratic, direct, 1e-8 * (1 + std::fabs(direct)))
          << "e " << o.eccentricity << " i " << o.inclination << " a " << axis << " node " << node;
    }
    // Its minimum is the best a and Ω: a step away in either direction costs.
    OrbitElements best = c.orbit;
    best.axis = std::hypot(g.mean_cos, g.mean_sin);
    best.node = std::atan2(g.mean_sin, g.mean_cos) / kDeg;
    EXPECT_NEAR(model.LogLikelihood(ToArray(best)), -0.5 * g.chi2_min, 1e-8 * (1 + g.chi2_min));
    // Stopped early only when the bound it promises is below the floor.
    const Real bound = -0.5 * g.chi2_min - 0.5 * std::log(g.n11 * g.n22 - g.n12 * g.n12);
    PosteriorModel::TurnNormal again;
    EXPECT_TRUE(model.TurnNormalOfShape(c.orbit.period, c.orbit.periastron, c.orbit.eccentricity, unit, all,
                                        bound - 1e-6, again));
    EXPECT_EQ(again.chi2_min, g.chi2_min);
    EXPECT_FALSE(model.TurnNormalOfShape(c.orbit.period, c.orbit.periastron, c.orbit.eccentricity, unit, all,
                                         bound + 1e-6, again));
  }
}

TEST(PosteriorPrior, SupportAndDensities) {
  SyntheticPlan plan = ShortArcPlan(4);
  const std::vector<Measurement> list = MakeMeasurements(plan);
  const PriorSettings prior = TestPrior(list, 10, 1000);
  const PosteriorModel model(list, prior, false, 1);
  const Coordinates inside = model.ToCoordinates(ToArray(OrbitElements{100, 2050, 0.3, 1.2, 60, 40, 100}));
  EXPECT_TRUE(std::isfinite(model.LogPriorQ(inside)));
  struct Case {
    int coordinate;
    Real value;
  } outside[] = {
      {kQLogPeriod, std::log(9.0)},    {kQLogPeriod, std::log(1001.0)}, {kQEccentricity, -0.01},
      {kQEccentricity, 1.0},           {kQCosInclination, 1.0001},      {kQLogAxis, std::log(prior.axis_low / 2)},
      {kQLogAxis, std::log(prior.axis_high * 2)},
  };
  for (const Case& c : outside) {
    Coordinates q = inside;
    q[c.coordinate] = c.value;
    EXPECT_EQ(model.LogPriorQ(q), -INFINITY) << "coordinate " << c.coordinate << " at " << c.value;
  }
  // The elements' density: log-uniform P and a, T over one period,
  // sin i / 2 per radian, Ω over 180°, ω over 360°.
  const ElementArray p = ToArray(OrbitElements{100, 2050, 0.3, 1.2, 60, 40, 100});
  const Real expected = -std::log(100.0) - std::log(100.0) - std::log(100.0) - std::log(1.2) -
                        std::log(prior.axis_high / prior.axis_low) + std::log(std::sin(60 * kDeg) * kDeg / 2) -
                        std::log(180.0) - std::log(360.0);
  EXPECT_NEAR(model.LogPriorOfElements(p, 0), expected, 1e-12);
}

TEST(PosteriorPrior, ProblemsOfTheSettings) {
  struct Case {
    const char* what;
    std::function<void(PriorSettings&)> change;
    const char* problem;  // start of the message; empty: none
  } cases[] = {
      {"as is", [](PriorSettings&) {}, ""},
      {"empty period range", [](PriorSettings& p) { p.period_high = p.period_low; }, "the period range"},
      {"mass alone", [](PriorSettings& p) { p.mass = PriorValue{2, 0.1}; }, "--mass needs --parallax"},
      {"exact mass",
       [](PriorSettings& p) {
         p.parallax = PriorValue{20, 1};
         p.mass = PriorValue{2, 0};
       },
       "the mass must"},
      {"held axis with a mass",
       [](PriorSettings& p) {
         p.parallax = PriorValue{20, 1};
         p.mass = PriorValue{2, 0.1};
         p.fixed[kFitAxis] = true;
       },
       "--fix axis"},
      {"all held", [](PriorSettings& p) { p.fixed.fill(true); }, "--fix holds all seven"},
  };
  for (const Case& c : cases) {
    PriorSettings prior;
    c.change(prior);
    const std::string problem = PriorProblem(prior);
    EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << c.what << ": " << problem;
    EXPECT_EQ(problem.empty(), std::string(c.problem).empty()) << c.what;
  }
}

TEST(PosteriorDiagnostics, AutocorrelationTimeOfKnownChains) {
  // AR(1) chains x' = φ x + noise: τ = (1 + φ) / (1 - φ).
  for (double phi : {0.0, 0.5, 0.9}) {
    NormalSource source(7);
    std::vector<std::vector<double>> chains(32, std::vector<double>(4000));
    for (std::vector<double>& x : chains) {
      double v = source.Normal() / std::sqrt(1 - phi * phi);
      for (double& t : x) t = v = phi * v + source.Normal();
    }
    const double expected = (1 + phi) / (1 - phi);
    EXPECT_NEAR(IntegratedAutocorrelationTime(chains), expected, 0.15 * expected) << "phi " << phi;
  }
  // Walkers that each keep to their own place are one walker, not many.
  std::vector<std::vector<double>> apart(8, std::vector<double>(1000));
  NormalSource source(8);
  for (size_t k = 0; k < apart.size(); ++k)
    for (double& t : apart[k]) t = 10.0 * k + source.Normal();
  EXPECT_GT(IntegratedAutocorrelationTime(apart), 100);
}

// The transform's τ against the sums written out: the walkers' summed
// autocovariance about their common mean, lag by lag, with the same window.
// Chains short and long against τ, so that both the quick transform (room
// for a quarter of the lags) and the full one are taken.
TEST(PosteriorDiagnostics, AutocorrelationTimeIsTheDirectSums) {
  struct Case {
    double phi;
    size_t walkers, steps;
  } cases[] = {{0.0, 8, 400}, {0.5, 7, 1000}, {0.9, 8, 600}, {0.99, 6, 800}, {0.999, 5, 300}, {0.7, 1, 5}};
  for (const Case& c : cases) {
    NormalSource source(21);
    std::vector<std::vector<double>> chains(c.walkers, std::vector<double>(c.steps));
    for (std::vector<double>& x : chains) {
      double v = source.Normal() / std::sqrt(1 - c.phi * c.phi);
      for (double& t : x) t = v = c.phi * v + source.Normal() + 0.3;
    }
    double mean = 0;
    for (const std::vector<double>& x : chains)
      for (double v : x) mean += v / static_cast<double>(c.walkers * c.steps);
    auto acf = [&](size_t lag) {
      double sum = 0;
      for (const std::vector<double>& x : chains)
        for (size_t t = 0; t + lag < c.steps; ++t) sum += (x[t] - mean) * (x[t + lag] - mean);
      return sum;
    };
    double tau = 1;
    const double zero = acf(0);
    for (size_t lag = 1; lag < c.steps; ++lag) {
      tau += 2 * acf(lag) / zero;
      if (static_cast<double>(lag) >= 5 * tau) break;
    }
    EXPECT_NEAR(IntegratedAutocorrelationTime(chains), std::max(1.0, tau), 1e-9 * std::max(1.0, tau))
        << "phi " << c.phi << ", " << c.walkers << " walkers of " << c.steps;
  }
}

TEST(PosteriorDiagnostics, GelmanRubin) {
  NormalSource source(9);
  auto chains = [&](double offset) {
    std::vector<std::vector<double>> c(4, std::vector<double>(2000));
    for (size_t k = 0; k < c.size(); ++k)
      for (double& t : c[k]) t = source.Normal() + (k == 0 ? offset : 0);
    return c;
  };
  EXPECT_LT(GelmanRubin(chains(0)), 1.01);
  EXPECT_GT(GelmanRubin(chains(2)), 1.2);
}

TEST(PosteriorSummary, CircularQuantilesAcrossZero) {
  std::vector<Real> values;
  for (int k = 0; k <= 200; ++k) values.push_back(std::fmod(350 + 0.1 * k + 360, 360.0));  // 350 .. 10
  const Quantiles q = QuantilesOf(values, true);
  EXPECT_NEAR(q.median, 0, 1e-9);
  EXPECT_NEAR(q.low95, 350.5, 0.01);
  EXPECT_NEAR(q.high95, 9.5, 0.01);
  const Quantiles plain = QuantilesOf({1, 2, 3, 4, 5});
  EXPECT_EQ(plain.median, 3);
}

TEST(PosteriorSummary, NodesOnOneBranchKeepEachOrbit) {
  // Nodes about 0/180 drawn on both branches: moved onto one, each orbit
  // still puts the companion where it did.
  std::vector<PosteriorSample> samples;
  NormalSource source(10);
  for (int k = 0; k < 200; ++k) {
    PosteriorSample s;
    const Real node = 178 + 4 * source.Uniform();
    const bool other = source.Uniform() < 0.5;
    s.elements = ToArray(OrbitElements{30, 2000, 0.4, 1, 50, other ? node - 180 : node, other ? 280.0 : 100.0});
    for (Real& v : s.elements)
      if (&v == &s.elements[kFitNode] && v < 0) v += 360;
    samples.push_back(s);
  }
  const std::vector<PosteriorSample> before = samples;
  NormaliseNodes(samples, ElementFlags{});
  for (size_t k = 0; k < samples.size(); ++k) {
    // One branch: every node within the 4° that the nodes were drawn over.
    const Real d = std::fabs(std::remainder(samples[k].elements[kFitNode] - samples[0].elements[kFitNode], 360.0));
    EXPECT_LT(d, 4.0 + 1e-9) << k;
    Real x0, y0, x1, y1;
    FastSkyPosition(before[k].elements, 2010, x0, y0);
    FastSkyPosition(samples[k].elements, 2010, x1, y1);
    EXPECT_NEAR(x0, x1, 1e-12);
    EXPECT_NEAR(y0, y1, 1e-12);
  }
  // A held angle leaves every sample as it is.
  ElementFlags held{};
  held[kFitLongitude] = true;
  std::vector<PosteriorSample> kept = before;
  NormaliseNodes(kept, held);
  for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k].elements, before[k].elements);
}

TEST(PosteriorSamplers, SameSeedSameSamplesOnAnyThreads) {
  const std::vector<Measurement> list = MakeMeasurements(WellCoveredPlan(11));
  const PosteriorModel model(list, TestPrior(list, 5, 200), false, 1);
  const std::vector<Measurement> arc = MakeMeasurements(LooseShortArcPlan(12));
  const PosteriorModel arc_model(arc, TestPrior(arc, 3, 3000), false, 1);
  FitResult start = FitAt(list, WellCoveredPlan(11).orbit);
  McmcSettings settings;
  settings.first_check = 200;
  settings.max_steps = 200;
  settings.temperatures = 2;
  std::vector<std::vector<PosteriorSample>> runs[2];
  for (unsigned threads : {1u, 3u}) {
    SamplerControl control;
    control.samples = 300;
    control.seed = 99;
    control.parallel = ThreadsFor(threads);
    control.threads = threads;
    runs[0].push_back(SampleMcmc(model, {start}, control, settings).samples);
    runs[1].push_back(SampleOfti(arc_model, control).samples);
  }
  for (const auto& run : runs) {
    ASSERT_EQ(run[0].size(), 300u);
    ASSERT_EQ(run[1].size(), run[0].size());
    for (size_t k = 0; k < run[0].size(); ++k) {
      EXPECT_EQ(run[0][k].elements, run[1][k].elements) << k;
      EXPECT_EQ(run[0][k].log_likelihood, run[1][k].log_likelihood) << k;
    }
  }
}

TEST(PosteriorSamplers, McmcAgreesWithTheFitOnAWellCoveredRecord) {
  // One minimum: no tempering is needed, and with it the kept β = 1 walkers
  // must still be the posterior's alone (a swap taken at the wrong odds lets
  // the hotter walkers' wider spread into them).
  const SyntheticPlan plan = WellCoveredPlan(13);
  const std::vector<Measurement> list = MakeMeasurements(plan);
  FitSettings settings;
  const FitResult fit = RefineOrbit(list, plan.orbit, settings);
  ASSERT_TRUE(fit.converged);
  const PosteriorModel model(list, TestPrior(list, 5, 200), false, 1);
  struct Case {
    const char* name;
    int temperatures;
  };
  for (const Case& c : {Case{"one temperature", 1}, Case{"the default ladder", McmcSettings{}.temperatures}}) {
    SCOPED_TRACE(c.name);
    SamplerControl control;
    control.samples = 4000 / kScale;
    McmcSettings mcmc;
    mcmc.temperatures = c.temperatures;
    const SamplerResult r = SampleMcmc(model, {fit}, control, mcmc);
    ASSERT_TRUE(r.converged) << r.note;
    std::vector<PosteriorSample> samples = r.samples;
    NormaliseNodes(samples, ElementFlags{});
    const ElementArray best = ToArray(fit.elements);
    for (int k = 0; k < kFitElementCount; ++k) {
      std::vector<Real> values;
      for (const PosteriorSample& s : samples) values.push_back(s.elements[k]);
      const bool circular = k == kFitNode || k == kFitLongitude;
      const Quantiles q = QuantilesOf(values, circular);
      const Real sigma = fit.errors[k];
      const Real half = (circular ? std::remainder(q.high68 - q.low68, 360.0) : q.high68 - q.low68) / 2;
      const Real offset = circular ? std::remainder(q.median - best[k], 360.0) : q.median - best[k];
      // The fit's χ² scale is near 1 here (true errors), so its σ is the
      // posterior's width; the median within a tenth of σ of the minimum,
      // allowing for the Monte Carlo error of 4000 samples.
      EXPECT_LT(std::fabs(offset), 0.1 * sigma + 2 * sigma / std::sqrt(r.ess)) << FitElementName(k);
      EXPECT_NEAR(half, sigma * std::sqrt(fit.dof / fit.chi2), 0.1 * sigma) << FitElementName(k);
    }
  }
}

TEST(PosteriorSamplers, McmcFromAMinimumOutsideThePriorStartsOnItsEdge) {
  // The period's range begins 50σ above the fit's minimum: walkers spread
  // about the minimum itself would all lie outside it and never move.
  const SyntheticPlan plan = WellCoveredPlan(13);
  const std::vector<Measurement> list = MakeMeasurements(plan);
  FitSettings settings;
  const FitResult fit = RefineOrbit(list, plan.orbit, settings);
  ASSERT_TRUE(fit.converged);
  const Real low = fit.elements.period + 50 * fit.errors[kFitPeriod];
  const PosteriorModel model(list, TestPrior(list, low, 200), false, 1);
  SamplerControl control;
  control.samples = 500;
  McmcSettings mcmc;
  mcmc.temperatures = 1;
  mcmc.max_steps = 4000 / kScale;
  const SamplerResult r = SampleMcmc(model, {fit}, control, mcmc);
  ASSERT_FALSE(r.samples.empty()) << r.note;
  EXPECT_GT(r.acceptance, 0.05);
  Real shortest = 1e300, longest = 0;
  for (const PosteriorSample& s : r.samples) {
    shortest = std::min(shortest, s.elements[kFitPeriod]);
    longest = std::max(longest, s.elements[kFitPeriod]);
    EXPECT_TRUE(std::isfinite(s.log_likelihood));
  }
  EXPECT_GE(shortest, low);
  EXPECT_GT(longest, shortest);  // the walkers moved apart
  EXPECT_LT(longest, low + 5 * fit.errors[kFitPeriod]);  // and stay by the edge
}

TEST(PosteriorSamplers, RejectionSamplingOnlyWhereAPilotCanKeepTheSamples) {
  // A loose arc keeps an orbit in a few hundred draws; the same arc
  // measured 50 times as finely keeps almost none.
  struct Case {
    const char* name;
    Real scale;  // of the errors
    bool workable;
  };
  for (const Case& c : {Case{"loose", 1, true}, Case{"fine", 0.02, false}}) {
    SyntheticPlan plan = LooseShortArcPlan(3);
    plan.sigma_theta *= c.scale;
    plan.sigma_rho *= c.scale;
    const std::vector<Measurement> arc = MakeMeasurements(plan);
    const PosteriorModel model(arc, TestPrior(arc, 3, 3000), false, 1);
    SamplerControl control;
    control.samples = 200;
    const OftiOutlook outlook = OftiOutlookOf(model, control, 20'000'000, 1 << 18);
    EXPECT_EQ(outlook.workable, c.workable) << c.name << ": kept " << outlook.kept << " of " << outlook.drawn;
    EXPECT_GE(outlook.drawn, 1 << 18) << c.name;
    if (!outlook.pilot.converged) continue;
    // A pilot that drew them all is the run itself.
    const SamplerResult run = SampleOfti(model, control);
    ASSERT_EQ(run.samples.size(), outlook.pilot.samples.size()) << c.name;
    for (size_t k = 0; k < run.samples.size(); ++k)
      EXPECT_EQ(run.samples[k].elements, outlook.pilot.samples[k].elements) << c.name << " " << k;
  }
}

TEST(PosteriorSamplers, OftiIsTheBruteForcePosterior) {
  // Everything drawn from the prior and weighted by the likelihood is the
  // posterior by definition; with loose errors that is affordable.
  const std::vector<Measurement> arc = MakeMeasurements(LooseShortArcPlan(3));
  const PriorSettings prior = TestPrior(arc, 3, 3000);
  const PosteriorModel model(arc, prior, false, 1);
  SamplerControl control;
  control.samples = 3000;
  const SamplerResult ofti = SampleOfti(model, control);
  ASSERT_TRUE(ofti.converged) << ofti.note;
  const WeightedSamples brute = BruteForcePosterior(model, 1'500'000, 5);
  for (int k : {kFitPeriod, kFitEccentricity, kFitInclination, kFitAxis}) {
    const double p = KsPValue(Column(ofti.samples, k), ofti.samples.size(), brute, k);
    EXPECT_GT(p, 0.01) << FitElementName(k) << ": brute force's effective size " << brute.effective_size;
  }
}

TEST(PosteriorSamplers, OftiIsTheBruteForcePosteriorWithKeplersLaw) {
  // The axis from a parallax and a mass: c's prior is then no longer 1 / a²,
  // and the period and axis go together.
  SyntheticPlan plan = LooseShortArcPlan(5);
  plan.sigma_theta = 10;
  plan.sigma_rho = 0.1;
  const std::vector<Measurement> arc = MakeMeasurements(plan);
  PriorSettings prior = TestPrior(arc, 3, 3000);
  prior.parallax = PriorValue{50, 4};
  prior.mass = PriorValue{0.8, 0.25};
  const PosteriorModel model(arc, prior, false, 1);
  SamplerControl control;
  control.samples = 3000;
  const SamplerResult ofti = SampleOfti(model, control);
  ASSERT_TRUE(ofti.converged) << ofti.note;
  const WeightedSamples brute = BruteForcePosterior(model, 2'000'000 / kScale, 7);
  for (int k : {kFitPeriod, kFitEccentricity, kFitInclination, kFitAxis}) {
    const double p = KsPValue(Column(ofti.samples, k), ofti.samples.size(), brute, k);
    EXPECT_GT(p, 0.01) << FitElementName(k) << ": brute force's effective size " << brute.effective_size;
  }
}

// ORBITPLOT_SLOW=1 (make test-slow) runs the long versions below.
bool Slow() { return std::getenv("ORBITPLOT_SLOW") != nullptr; }

// A whole number from the environment, or `fallback`.
long long FromEnvironment(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != 0 ? std::atoll(text) : fallback;
}

TEST(PosteriorCalibration, TrueElementsInsideTheirIntervals) {
  // Records drawn from the prior. The long version (make check-posterior):
  // 400 records of periods 10 to 100 years over 20 years of measures (short
  // arcs included), per element: with 200 the binomial noise of a 68 %
  // figure (0.033) makes its band of 63-73 % only ±1.5σ, and exact
  // intervals would miss it on one of seven independent elements more often
  // than not (1 - 0.87^7); with 400 it is ±2.1σ. The small one: 4 records
  // the measures cover more than once, with loose bounds.
  const bool slow = Slow();
  CoverageCaps caps;
  caps.mcmc_steps = FromEnvironment("POSTERIOR_MCMC_CAP", caps.mcmc_steps);
  caps.ofti_draws = FromEnvironment("POSTERIOR_OFTI_CAP", caps.ofti_draws);
  const Coverage c =
      slow ? CoverageOfRecords(static_cast<int>(FromEnvironment("POSTERIOR_RECORDS", 400)), 21,
                               static_cast<int>(FromEnvironment("POSTERIOR_SAMPLES", 1000)), 10, 100, true,
                               static_cast<unsigned>(FromEnvironment("POSTERIOR_THREADS", 6)), caps)
           : CoverageOfRecords(kScale == 1 ? 4 : 2, 21, 1000 / kScale, 6, 14,
                               std::getenv("POSTERIOR_VERBOSE") != nullptr);
  std::printf("%s", c.text.c_str());
  if (slow) {
    for (int k = 0; k < kFitElementCount; ++k) {
      EXPECT_TRUE(c.per_element68[k] >= 0.63 && c.per_element68[k] <= 0.73) << FitElementName(k) << "\n" << c.text;
      EXPECT_TRUE(c.per_element95[k] >= 0.92 && c.per_element95[k] <= 0.98) << FitElementName(k) << "\n" << c.text;
    }
  } else {
    EXPECT_GT(c.inside68, 0.45) << c.text;
    EXPECT_LT(c.inside68, 0.90) << c.text;
    EXPECT_GT(c.inside95, 0.80) << c.text;
  }
}

TEST(PosteriorSamplers, OftiAndMcmcAgreeOnAShortArc) {
  // Two-sample KS on P, e and i, each side's size its effective sample
  // size. MCMC needs tens of thousands of steps here: the long version only.
  if (!Slow()) GTEST_SKIP() << "make test-slow runs it";
  const std::vector<Measurement> arc = MakeMeasurements(LooseShortArcPlan(3));
  const PosteriorModel model(arc, TestPrior(arc, 3, 3000), false, 1);
  SamplerControl control;
  control.samples = 4000;
  control.parallel = ThreadsFor(8);
  control.threads = 8;
  const SamplerResult ofti = SampleOfti(model, control);
  FitResult start = FitAt(arc, LooseShortArcPlan(3).orbit);
  const SamplerResult mcmc = SampleMcmc(model, {start}, control);
  ASSERT_TRUE(ofti.converged && mcmc.converged) << ofti.note << mcmc.note;
  for (int k : {kFitPeriod, kFitEccentricity, kFitInclination}) {
    const double p = KsPValue(Column(ofti.samples, k), ofti.ess, Column(mcmc.samples, k),
                              std::min<double>(mcmc.ess, mcmc.samples.size()));
    std::printf("KS %s: p = %.3f (MCMC tau %.0f, %lld steps)\n", FitElementName(k), p, mcmc.tau, mcmc.steps);
    EXPECT_GT(p, 0.01) << FitElementName(k);
  }
}

}  // namespace
