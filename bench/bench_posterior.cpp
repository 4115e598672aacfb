// Cost of the posterior samplers: one likelihood of 100 measurements on the
// fast path beside the fit's own residuals (the aim is 5 µs), rejection
// sampling of a 10-measure arc over 5 % of its period, and MCMC on the
// 25 measures of HDS 1556, on 2 threads.
#include <benchmark/benchmark.h>

#include <cmath>

#include "app/commands/fit_cmd.h"
#include "fit/posterior.h"
#include "platform/worker_pool.h"
#include "tests/fit_data.h"

namespace {

std::vector<Measurement> Hundred() {
  SyntheticPlan plan;
  plan.orbit = {20, 2003, 0.5, 1.0, 60, 30, 45};
  plan.from = 1985;
  plan.to = 2025;
  plan.count = 100;
  plan.polar = true;
  plan.sigma_theta = 0.5;
  plan.sigma_rho = 0.01;
  plan.seed = 42;
  return MakeMeasurements(plan);
}

PriorSettings Prior(Real low, Real high, Real reference) {
  PriorSettings prior;
  prior.period_low = low;
  prior.period_high = high;
  prior.axis_low = 0.1;
  prior.axis_high = 1000;
  prior.reference_epoch = reference;
  return prior;
}

// The argument: 0 the fast path, 1 through ApparentPosition and the fit's
// residuals, 2 the fast path on 64 orbits at once in vector lanes (the
// time per orbit), 3 the same 64 one by one.
void BM_LogLikelihood100(benchmark::State& state) {
  const std::vector<Measurement> list = Hundred();
  const PosteriorModel model(list, Prior(1, 100, 2005), false, 1);
  const ElementArray p = ToArray(OrbitElements{20, 2003, 0.5, 1.0, 60, 30, 45});
  std::vector<ElementArray> many(64, p);
  for (size_t k = 0; k < many.size(); ++k) {
    many[k][kFitPeriod] *= 1 + 1e-3 * static_cast<Real>(k);
    many[k][kFitEccentricity] += 1e-3 * static_cast<Real>(k);
  }
  std::vector<Real> out(many.size());
  Real sum = 0;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
      case 1:
        many[0][kFitPeriod] += 1e-9;  // never the same orbit twice
        sum += state.range(0) == 0 ? model.LogLikelihood(many[0]) : model.LogLikelihoodReference(many[0]);
        break;
      default:
        model.LogLikelihoodsInLanes(state.range(0) == 2 ? 4 : 1, many.data(), many.size(), out.data());
        sum += out[0];
    }
  }
  benchmark::DoNotOptimize(sum);
  if (state.range(0) >= 2) state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(many.size()));
}
BENCHMARK(BM_LogLikelihood100)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// 100,000 orbits accepted from 10 measures over 5 % of a 100-year period,
// errors of 1 degree and 0.01 arcsec.
void BM_OftiShortArc(benchmark::State& state) {
  SyntheticPlan plan;
  plan.orbit = {100, 2040, 0.4, 1, 50, 70, 120};
  plan.from = 2000;
  plan.to = 2005;
  plan.count = 10;
  plan.polar = true;
  plan.sigma_theta = 1;
  plan.sigma_rho = 0.01;
  plan.seed = 3;
  const std::vector<Measurement> list = MakeMeasurements(plan);
  const PosteriorModel model(list, Prior(3, 8000, 2002.5), false, 1);
  WorkerPool pool(2);
  SamplerControl control;
  control.samples = static_cast<int>(state.range(0));
  control.parallel = [&pool](size_t n, const std::function<void(size_t)>& work) { pool.For(n, work); };
  control.threads = 2;
  for (auto _ : state) {
    SamplerResult r = SampleOfti(model, control);
    state.counters["acceptance"] = r.acceptance;
    state.counters["draws"] = static_cast<double>(r.steps);
    if (!r.converged) state.SkipWithError("too few orbits kept");
  }
}
BENCHMARK(BM_OftiShortArc)->Arg(100000)->Arg(5000)->Arg(500)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// 10,000 effective samples of HDS 1556 from the fit's minima. Arguments:
// temperatures, the ladder in hundredths, the percentages of
// differential-evolution moves and of twists: the sampler's defaults and
// the stretch move alone on six temperatures of 0.3 it had before, side by
// side.
void BM_McmcHds1556(benchmark::State& state) {
  ReadMeasurements read;
  std::string problem;
  if (!ReadMeasurementsFile(std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/measurements/hds1556.csv", StarRule(),
                            "bench", read, problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  FitSettings settings;
  settings.threads = 2;
  const SearchResult search = SearchOrbit(read.list, {}, settings);
  const Real scale = std::sqrt(std::max<Real>(1, search.best.chi2 / search.best.dof));
  const PosteriorModel model(read.list, Prior(search.period_low, search.period_high, 2006), false, scale);
  WorkerPool pool(2);
  SamplerControl control;
  control.samples = 10000;
  control.parallel = [&pool](size_t n, const std::function<void(size_t)>& work) { pool.For(n, work); };
  control.threads = 2;
  McmcSettings mcmc;
  mcmc.temperatures = static_cast<int>(state.range(0));
  mcmc.ladder = state.range(1) / 100.0;
  mcmc.differential = state.range(2) / 100.0;
  mcmc.twist = state.range(3) / 100.0;
  for (auto _ : state) {
    SamplerResult r = SampleMcmc(model, {search.best}, control, mcmc);
    state.counters["ess"] = r.ess;
    state.counters["tau"] = r.tau;
    state.counters["steps"] = static_cast<double>(r.steps);
    if (!r.converged) state.SkipWithError("the chains did not converge");
  }
}
BENCHMARK(BM_McmcHds1556)
    ->Args({10, 50, 0, 10})
    ->Args({6, 30, 0, 0})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
