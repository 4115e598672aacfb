// Whole animation passes with nothing shown: the position, the mark, the
// texts and notes drawn into the framebuffer and erased again, a delay of
// 0 ms, no draw log. Reported as passes per second.

#include <benchmark/benchmark.h>

#include "app/run/animation.h"
#include "app/output/format.h"
#include "app/run/frame.h"
#include "platform/graph.h"

namespace {

// Sirius A and B (P 50.13 y, e 0.59, a 7.50"), stepped by 0.1 years so that
// every part of the orbit, notes included, comes round.
RunState SiriusRun(char clear_answer) {
  RunState s;
  s.Period = 50.1284;
  s.PeriastronEpoch = 1994.5715;
  s.Eccentricity = 0.59142;
  s.SemiMajorAxis = 7.4957;
  s.Inclination = 136.336;
  s.NodeAngle = 45.400;
  s.PeriastronLongitude = 149.161;
  s.FirstEpoch = 1994.5;
  s.EpochStep = 0.1;
  s.LastEpoch = 1e9;
  s.DelayMs = 0;
  s.ClearAnswer = clear_answer;
  s.StarName = "Sirius AB";
  s.Tolerance = 5;
  s.Epoch = s.FirstEpoch;
  return s;
}

bool GraphicsStarted() {
  static bool started = [] {
    GraphOptions options;
    options.display = DisplayChoice::kNone;
    ConfigureGraphics(options);
    return true;
  }();
  return started;
}

void RunPasses(benchmark::State& bench, char clear_answer) {
  GraphicsStarted();
  RunState s = SiriusRun(clear_answer);
  DrawFrame(s);
  for (auto _ : bench) {
    AnimationStep(s);
    s.Epoch = s.Epoch + s.EpochStep;
    if (s.Epoch > s.FirstEpoch + s.Period) s.Epoch = s.FirstEpoch;
  }
  bench.counters["passes/s"] =
      benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

void BM_PassMarksKept(benchmark::State& bench) { RunPasses(bench, 'n'); }
void BM_PassMarkErased(benchmark::State& bench) { RunPasses(bench, 'y'); }

// The three texts of one pass.
void BM_PassTexts(benchmark::State& bench) {
  Real rho = 7.123456, theta = 123.456789, epoch = 2001.25;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(FormatFixed(rho, 3, 7));
    benchmark::DoNotOptimize(FormatFixed(theta, 1, 7));
    benchmark::DoNotOptimize(FormatFixed(epoch, 2, 7));
  }
}

}  // namespace

BENCHMARK(BM_PassMarksKept);
BENCHMARK(BM_PassMarkErased);
BENCHMARK(BM_PassTexts);
BENCHMARK_MAIN();
