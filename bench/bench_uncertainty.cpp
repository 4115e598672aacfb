// The cost of the uncertainty columns: element sets drawn, every sample's
// position in vector lanes (PlanePositions), the circular and linear
// spreads and their quantiles, the rows formatted. items_per_second is rows
// per second; one row holds the positions of all its samples.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/output/ephemeris_rows.h"
#include "orbit/uncertainty.h"
#include "platform/cpus.h"

namespace {

// Sirius with the catalogue's errors, the node turned by `k` degrees and
// the eccentricity and period varied so that the list is not one orbit.
Orbit SiriusLike(int k, int samples) {
  Orbit orbit;
  OrbitElements& el = orbit.elements;
  el.period = 50.1284 + k % 97;
  el.periastron = 1994.5715;
  el.eccentricity = 0.05 + 0.9 * static_cast<Real>(k % 89) / 89;
  el.axis = 7.4957;
  el.inclination = 136.336;
  el.node = static_cast<Real>(k % 360);
  el.longitude = 149.161;
  auto plan = std::make_shared<SamplingPlan>();
  plan->errors = {0.0043, 0.0058, 0.00037, 0.0025, 0.040, 0.071, 0.075};
  plan->samples = samples;
  orbit.sampling = plan;
  orbit.prefix = "S" + std::to_string(k) + ",";
  return orbit;
}

// Rows of `orbits` for `epochs` epochs a year apart from 2025 (one epoch:
// --at 2025), on `threads` threads, as the command cuts them into pieces.
void Rows(benchmark::State& state, int orbit_count, long long epochs, unsigned threads) {
  const int samples = kDefaultSamples;
  std::vector<Orbit> orbits;
  for (int k = 0; k < orbit_count; ++k) orbits.push_back(SiriusLike(k, samples));
  EpochRun run;
  run.single = epochs == 1;
  run.at = 2025;
  run.from = 2025;
  run.to = 2025 + static_cast<Real>(epochs - 1);
  run.step = 1;
  const long long chunk = ChunkRowsFor(samples);
  long long rows;
  std::vector<Real> starts;
  std::string problem;
  WalkEpochs(run, kMaxEphemerisRows, chunk, rows, starts, problem);
  const std::vector<Piece> pieces = MakePieces(orbits, run, rows, starts, chunk, samples);
  RowFormat format{RowStyle::kCsv, EpochFormat::kYear, true};
  for (auto _ : state) {
    size_t bytes = 0;
    ComputePieces(pieces, orbits, run.step, format, threads, [&](const Piece&, PieceResult& result) {
      bytes += result.size;
      return true;
    });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * rows * orbit_count);
  state.counters["threads"] = threads;
}

// 2,000 samples x 100 epochs of one orbit on one core.
void BM_OneOrbit100EpochsOneCore(benchmark::State& state) { Rows(state, 1, 100, 1); }
BENCHMARK(BM_OneOrbit100EpochsOneCore)->Unit(benchmark::kMillisecond);

// The same on every core.
void BM_OneOrbit100EpochsAllCores(benchmark::State& state) {
  Rows(state, 1, 100, UsableCpuCount());
}
BENCHMARK(BM_OneOrbit100EpochsAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// An elements list with errors: 100 orbits x 100 epochs, on every core.
void BM_List100Orbits100EpochsAllCores(benchmark::State& state) {
  Rows(state, 100, 100, UsableCpuCount());
}
BENCHMARK(BM_List100Orbits100EpochsAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// A catalogue's worth of orbits (the 2024 ORB6 has 3,794) at one epoch,
// 2,000 samples each, on 8 threads.
void BM_Catalogue3794OrbitsOneEpoch(benchmark::State& state) {
  Rows(state, 3794, 1, static_cast<unsigned>(state.range(0)));
}
BENCHMARK(BM_Catalogue3794OrbitsOneEpoch)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The model alone for one orbit: the draws, then 100 epochs of positions
// and spreads, no formatting.
void BM_DrawAndSpreadOnly(benchmark::State& state) {
  Orbit orbit = SiriusLike(0, kDefaultSamples);
  SampleWork work;
  std::string problem;
  for (auto _ : state) {
    DrawSamples(orbit.elements, *orbit.sampling, work, problem);
    for (int k = 0; k < 100; ++k)
      benchmark::DoNotOptimize(SpreadAt(orbit.precession, 2025 + k, work));
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_DrawAndSpreadOnly)->Unit(benchmark::kMillisecond);

// The draws alone: 2,000 element sets.
void BM_DrawOnly(benchmark::State& state) {
  Orbit orbit = SiriusLike(0, kDefaultSamples);
  SampleWork work;
  std::string problem;
  for (auto _ : state) {
    DrawSamples(orbit.elements, *orbit.sampling, work, problem);
    benchmark::DoNotOptimize(work.samples.data());
  }
  state.SetItemsProcessed(state.iterations() * kDefaultSamples);
}
BENCHMARK(BM_DrawOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
