// Cost of one epoch of the orbit model, against the cost of one sine plus one
// cosine, so that the ratio (how many sine-cosine pairs an epoch costs) can be
// read from a single run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "orbit/ephemeris.h"
#include "orbit/plane_batch.h"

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

// ApparentPositions, four epochs in lock-step, per epoch: side by side with
// BM_ApparentPosition at the same eccentricities, the same epochs.
void BM_ApparentPositionsLockstep(benchmark::State& state) {
  const Real e = static_cast<Real>(state.range(0)) / 1e6;
  std::vector<Real> epochs = EpochsAcrossTurn();
  while (epochs.size() % kLockstepEpochs != 0) epochs.pop_back();
  const OrbitConstants orbit = OrbitConstantsOf(kPeriod, kPeriastron, e, 1, 60, 30, 45);
  size_t k = 0;
  Real rho[kLockstepEpochs], theta[kLockstepEpochs], eccAnomaly[kLockstepEpochs];
  for (auto _ : state) {
    ApparentPositions(orbit, &epochs[k], rho, theta, eccAnomaly);
    benchmark::DoNotOptimize(rho);
    benchmark::DoNotOptimize(theta);
    benchmark::DoNotOptimize(eccAnomaly);
    k += kLockstepEpochs;
    if (k == epochs.size()) k = 0;
  }
  state.SetItemsProcessed(state.iterations() * kLockstepEpochs);
  state.counters["ns_per_epoch"] =
      benchmark::Counter(static_cast<double>(kLockstepEpochs), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_ApparentPositionsLockstep)->ArgName("e_millionths")->Arg(500000)->Arg(999000);

// The positions of 2000 samples of an orbit at one epoch (what a spread
// takes): one sample at a time (PlanePosition), then in vector lanes
// (PlanePositions), side by side.
std::vector<PlaneOrbit> SamplePlanes() {
  std::vector<PlaneOrbit> planes;
  for (int k = 0; k < 2000; ++k) {
    OrbitElements el;
    el.period = 50.1284 * (1 + 1e-3 * std::sin(k * 1.1));
    el.periastron = 1994.5715 + 0.01 * std::cos(k * 0.7);
    el.eccentricity = 0.59142 + 0.003 * std::sin(k * 1.3);
    el.axis = 7.4957;
    el.inclination = 136.336 + std::sin(k * 0.3);
    el.node = 45.4 + std::cos(k * 0.9);
    el.longitude = 149.161 + std::sin(k * 0.5);
    planes.push_back(PlaneOrbitOf(el));
  }
  return planes;
}

void BM_SamplePositionsOneByOne(benchmark::State& state) {
  const std::vector<PlaneOrbit> planes = SamplePlanes();
  std::vector<Real> theta(planes.size()), rho(planes.size()), east(planes.size()), north(planes.size());
  Real t = 2025;
  for (auto _ : state) {
    for (size_t n = 0; n < planes.size(); ++n) PlanePosition(planes[n], t, theta[n], rho[n], east[n], north[n]);
    benchmark::DoNotOptimize(theta.data());
    benchmark::DoNotOptimize(rho.data());
    t += 0.37;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(planes.size()));
}
BENCHMARK(BM_SamplePositionsOneByOne);

void BM_SamplePositionsInLanes(benchmark::State& state) {
  const std::vector<PlaneOrbit> planes = SamplePlanes();
  std::vector<Real> theta(planes.size()), rho(planes.size()), east(planes.size()), north(planes.size());
  Real t = 2025;
  for (auto _ : state) {
    PlanePositions(planes.data(), planes.size(), t, theta.data(), rho.data(), east.data(), north.data());
    benchmark::DoNotOptimize(theta.data());
    benchmark::DoNotOptimize(rho.data());
    t += 0.37;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(planes.size()));
  state.counters["lanes"] = HasFourLanes() ? 4 : 2;
}
BENCHMARK(BM_SamplePositionsInLanes);

}  // namespace

BENCHMARK_MAIN();
