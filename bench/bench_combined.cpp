// Cost of the combined fit of positions and radial velocities on a record
// the size of HIP 111170's (14 positions over 35 years, 170 velocities over
// 24 years, double-lined): refined from the visual orbit (the target is
// below 20 ms), and with the positions' global search first on two threads
// (below 5 s). bench/combined_scipy.py is the peer an observer would write
// instead (scipy's least_squares on the same model and record sizes).
#include <benchmark/benchmark.h>

#include "fit/combined.h"
#include "fit/fit.h"
#include "tests/fit_data.h"

namespace {

std::vector<Measurement> Positions() { return HipLikePositions(); }
std::vector<VelocityMeasurement> Velocities() { return HipLikeVelocities(); }

// From the visual orbit's elements, the node folded below 180 and a little
// off, as positions alone leave them.
void BM_CombinedRefine(benchmark::State& state) {
  const auto positions = Positions();
  const auto velocities = Velocities();
  const OrbitElements start{1.73, 1965.5, 0.35, 0.067, 64, 82, 355};
  for (auto _ : state) {
    CombinedResult r = FitCombined(positions, velocities, 1, start, CombinedSettings{});
    benchmark::DoNotOptimize(r.chi2);
    if (!r.converged) state.SkipWithError("the combined fit did not converge");
  }
  state.counters["data"] = static_cast<double>(2 * positions.size() + velocities.size());
}
BENCHMARK(BM_CombinedRefine)->Unit(benchmark::kMillisecond);

// What fit --rv does without a start, on two threads: the positions'
// search, then the combined search (the velocities' periodogram, a (T, e)
// grid at its best periods) and the refinements from both.
void BM_CombinedWithSearch(benchmark::State& state) {
  const auto positions = Positions();
  const auto velocities = Velocities();
  FitSettings settings;
  settings.threads = 2;
  for (auto _ : state) {
    SearchResult s = SearchOrbit(positions, {}, settings);
    CombinedSearchResult c = SearchCombined(positions, velocities, 1, {s.best.elements}, CombinedSettings{}, 2);
    const CombinedResult& r = c.best;
    benchmark::DoNotOptimize(r.chi2);
    if (!r.converged) state.SkipWithError("the combined fit did not converge");
    state.counters["period"] = r.elements.period;
  }
}
BENCHMARK(BM_CombinedWithSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
