// The chart: a figure with 1,000 measures laid out and drawn, per format,
// and the layout alone; the whole must stay well under 100 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "app/commands/chart_cmd.h"
#include "chart/chart_draw.h"

namespace {

// Sirius with 1,000 measures spread over two periods, a tenth of them
// quadrant-flagged, each 0.1" to 0.3" off the orbit (a fixed pattern, no
// random numbers: the same figure every run).
ChartInput SiriusWithMeasures() {
  ChartOptions options;
  options.elements = {50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.4, 149.161};
  options.epochs = {1995, 2000, 2005, 2010, 2015, 2020, 2025};
  options.title = "Sirius AB (BdH2017)";
  ChartInput input;
  std::string reason;
  ChartInputOf(options, input, reason);
  for (int k = 0; k < 1000; ++k) {
    Real epoch = 1900 + k * 0.1;
    SkyPosition at = input.curve[(k * 37) % input.curve.size()];
    ChartObservation o;
    o.epoch = epoch;
    o.computed = at;
    o.measured = {at.theta + 2 * std::sin(k * 0.7), at.rho + 0.2 * std::cos(k * 1.3)};
    o.quadrant_flagged = k % 10 == 0;
    input.observations.push_back(o);
  }
  return input;
}

const ChartFont& Font() {
  static ChartFont* font = [] {
    auto* f = new ChartFont;
    std::string problem;
    f->Open(problem);
    return f;
  }();
  return *font;
}

void BM_ChartLayout1000Measures(benchmark::State& state) {
  ChartInput input = SiriusWithMeasures();
  for (auto _ : state) benchmark::DoNotOptimize(LayOutChart(input, Font().Measure()));
}
BENCHMARK(BM_ChartLayout1000Measures)->Unit(benchmark::kMillisecond);

// Marks crowded on a short arc, where the years need places farther off
// than beside their marks: eight yearly marks at 250 x 250, and 200 marks
// a quarter-year apart at 600 x 600 (more than the frame has room for).
void BM_ChartLayoutCrowdedMarks(benchmark::State& state) {
  ChartOptions options;
  options.elements = {50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.4, 149.161};
  int marks = static_cast<int>(state.range(0));
  for (int k = 0; k < marks; ++k) options.epochs.push_back(marks <= 8 ? 2020 + k : 1980 + 0.25 * k);
  options.width = options.height = marks <= 8 ? 250 : 600;
  ChartInput input;
  std::string reason;
  ChartInputOf(options, input, reason);
  for (auto _ : state) benchmark::DoNotOptimize(LayOutChart(input, Font().Measure()));
}
BENCHMARK(BM_ChartLayoutCrowdedMarks)->Arg(8)->Arg(200)->Unit(benchmark::kMillisecond);

// From the positions to the file's bytes: the positions of the curve and the
// marks, the layout and the drawing.
void BM_Chart1000Measures(benchmark::State& state) {
  ChartFormat format = static_cast<ChartFormat>(state.range(0));
  ChartInput measures = SiriusWithMeasures();
  ChartOptions options;
  options.elements = measures.elements;
  options.epochs = {1995, 2000, 2005, 2010, 2015, 2020, 2025};
  options.observations = measures.observations;
  std::string bytes, problem, reason;
  for (auto _ : state) {
    ChartInput input;
    ChartInputOf(options, input, reason);
    ChartLayout layout = LayOutChart(input, Font().Measure());
    RenderChart(layout, format, Font(), "Sirius AB", bytes, problem);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetLabel(format == ChartFormat::kSvg ? "svg" : format == ChartFormat::kPdf ? "pdf" : "png");
}
BENCHMARK(BM_Chart1000Measures)
    ->Arg(static_cast<int>(ChartFormat::kSvg))
    ->Arg(static_cast<int>(ChartFormat::kPdf))
    ->Arg(static_cast<int>(ChartFormat::kPng))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
