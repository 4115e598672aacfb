// Cost of the orbit fit on 200 measurements: a refinement from a starting
// orbit somewhat off (the target is below 20 ms), and the global search
// without one on all the CPUs this process may use (below 2 s).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "catalog/observations.h"
#include "fit/fit.h"
#include "platform/cpus.h"
#include "tests/fit_data.h"

namespace {

// Two periods of an orbit of moderate eccentricity, 200 measurements with
// errors of 0.01 arcsec.
std::vector<Measurement> TwoHundred() {
  SyntheticPlan plan;
  plan.orbit = {20, 2003, 0.5, 1.0, 60, 30, 45};
  plan.from = 1985;
  plan.to = 2025;
  plan.count = 200;
  plan.sigma = 0.01;
  plan.seed = 42;
  return MakeMeasurements(plan);
}

// From a start near the orbit (argument 0), and from one 30 % off in
// period and 90 degrees off in the node (argument 1).
void BM_RefineOrbit(benchmark::State& state) {
  const std::vector<Measurement> list = TwoHundred();
  const OrbitElements near{21, 2003.4, 0.45, 1.05, 55, 40, 35};
  const OrbitElements far{26, 2003, 0.5, 1.0, 60, 120, 45};
  const OrbitElements& start = state.range(0) == 0 ? near : far;
  FitSettings settings;
  for (auto _ : state) {
    FitResult r = RefineOrbit(list, start, settings);
    benchmark::DoNotOptimize(r.chi2);
    if (!r.converged) state.SkipWithError("the refinement did not converge");
  }
}
BENCHMARK(BM_RefineOrbit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The search on 1 thread and on all: the argument 0 stands for all.
void BM_GlobalSearch(benchmark::State& state) {
  const std::vector<Measurement> list = TwoHundred();
  FitSettings settings;
  settings.threads = state.range(0) == 0 ? UsableCpuCount() : static_cast<unsigned>(state.range(0));
  state.counters["threads"] = settings.threads;
  for (auto _ : state) {
    SearchResult s = SearchOrbit(list, {}, settings);
    benchmark::DoNotOptimize(s.best.chi2);
    state.counters["grid_points"] = static_cast<double>(s.grid_points);
    if (std::fabs(s.best.elements.period - 20) > 0.1) state.SkipWithError("the search missed the orbit");
  }
}
BENCHMARK(BM_GlobalSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A real record: 85 Peg (BU 733 AB), 209 measures over 140 years without
// errors (tests/data/measurements/bu733.csv). The search on two threads,
// the target machine's two cores (below 5 s), and the refinement from the
// published orbit (below 20 ms).
std::vector<Measurement> RealRecord() {
  std::ifstream in(std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/measurements/bu733.csv");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Observation> rows;
  std::vector<std::string> problems;
  std::string file_problem;
  ParseObservationsText(text.str(), "", rows, problems, file_problem);
  std::vector<Measurement> list;
  for (const Observation& o : rows) {
    Measurement m;
    m.epoch = o.epoch;
    m.theta = o.theta;
    m.rho = o.rho;
    list.push_back(m);
  }
  return list;
}

void BM_SearchRealRecord(benchmark::State& state) {
  const std::vector<Measurement> list = RealRecord();
  if (list.size() != 209) state.SkipWithError("tests/data/measurements/bu733.csv not read");
  FitSettings settings;
  settings.threads = 2;
  for (auto _ : state) {
    SearchResult s = SearchOrbit(list, {}, settings);
    benchmark::DoNotOptimize(s.best.chi2);
    state.counters["grid_points"] = static_cast<double>(s.grid_points);
    state.counters["periods"] = static_cast<double>(s.periods);
    if (std::fabs(s.best.elements.period - 26.3) > 0.1) state.SkipWithError("the search missed 85 Peg");
  }
}
BENCHMARK(BM_SearchRealRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RefineRealRecord(benchmark::State& state) {
  const std::vector<Measurement> list = RealRecord();
  const OrbitElements published{26.603, 1882.997, 0.358, 0.819, 49.912, 109.314, 279.052};
  for (auto _ : state) {
    FitResult r = RefineOrbit(list, published, FitSettings{});
    benchmark::DoNotOptimize(r.chi2);
    if (!r.converged) state.SkipWithError("the refinement did not converge");
  }
}
BENCHMARK(BM_RefineRealRecord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
