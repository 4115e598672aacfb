// Cost of one epoch of the orbit model, against the cost of one sine plus one
// cosine, so that the ratio (how many sine-cosine pairs an epoch costs) can be
// read from a single run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "orbit/ephemeris.h"

namespace {

// Epochs spread evenly over one period, so the mean anomaly sweeps the turn.
constexpr int kEpochsPerTurn = 1021;  // prime: no epoch falls on a round angle twice
constexpr Real kPeriod = 10;
constexpr Real kPeriastron = 2000;

std::vector<Real> EpochsAcrossTurn() {
  std::vector<Real> epochs;
  for (int k = 0; k < kEpochsPerTurn; ++k) epochs.push_back(kPeriastron + kPeriod * k / kEpochsPerTurn);
  return epochs;
}

// The floor: one sine and one cosine of a varying argument.
void BM_SinCosPair(benchmark::State& state) {
  const std::vector<Real> epochs = EpochsAcrossTurn();
  size_t k = 0;
  for (auto _ : state) {
    const Real x = epochs[k] * 0.61;
    benchmark::DoNotOptimize(std::sin(x));
    benchmark::DoNotOptimize(std::cos(x));
    if (++k == epochs.size()) k = 0;
  }
}
BENCHMARK(BM_SinCosPair);

// The same pair where each argument waits for the previous results, as the
// steps of one epoch do: the latency of a pair rather than its throughput.
void BM_SinCosPairChained(benchmark::State& state) {
  Real x = 0.5;
  for (auto _ : state) {
    const Real s = std::sin(x);
    const Real c = std::cos(x);
    x = 0.5 + 0.25 * (s + c);  // stays within [0.15, 0.86]
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_SinCosPairChained);

// One degree-to-radian conversion where each argument waits for the last
// result, as in the steps of Kepler's equation: its latency, which an epoch
// pays some eight times over. The argument sweeps the turn.
void BM_DegToRadChained(benchmark::State& state) {
  Real x = 0;
  int k = 0;
  for (auto _ : state) {
    x = DegToRad(x * 1e-300 + 0.35 * k);
    benchmark::DoNotOptimize(x);
    if (++k == kEpochsPerTurn) k = 0;
  }
}
BENCHMARK(BM_DegToRadChained);

// One ApparentPosition call; the argument is the eccentricity in millionths.
void BM_ApparentPosition(benchmark::State& state) {
  const Real e = static_cast<Real>(state.range(0)) / 1e6;
  const std::vector<Real> epochs = EpochsAcrossTurn();
  size_t k = 0;
  Real rho = 0, theta = 0, eccAnomaly = 0;
  for (auto _ : state) {
    ApparentPosition(epochs[k], kPeriod, kPeriastron, e, 1, 60, 30, 45, rho, theta, eccAnomaly);
    benchmark::DoNotOptimize(rho);
    benchmark::DoNotOptimize(theta);
    benchmark::DoNotOptimize(eccAnomaly);
    if (++k == epochs.size()) k = 0;
  }
}
BENCHMARK(BM_ApparentPosition)
    ->ArgName("e_millionths")
    ->Arg(100000)
    ->Arg(500000)
    ->Arg(900000)
    ->Arg(970000)
    ->Arg(990000)
    ->Arg(999000)
    ->Arg(999999);

// SolveKepler alone, at the same eccentricities, over M across the turn.
void BM_SolveKepler(benchmark::State& state) {
  const Real e = static_cast<Real>(state.range(0)) / 1e6;
  size_t k = 0;
  for (auto _ : state) {
    const Real M = 360.0 * static_cast<Real>(k) / kEpochsPerTurn;
    benchmark::DoNotOptimize(SolveKepler(M, e));
    if (++k == kEpochsPerTurn) k = 0;
  }
}
BENCHMARK(BM_SolveKepler)
    ->ArgName("e_millionths")
    ->Arg(100000)
    ->Arg(500000)
    ->Arg(900000)
    ->Arg(970000)
    ->Arg(990000)
    ->Arg(999000)
    ->Arg(999999);

}  // namespace

BENCHMARK_MAIN();
