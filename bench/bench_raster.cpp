// Cost of the raster rules and of the PNG picture: what one pass of the
// animation draws (a mark, a few texts), the frame's longest calls, the
// extreme cases that clipping must keep cheap, and one screenshot.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/framebuffer.h"
#include "platform/picture.h"

namespace {

void BM_LineAcrossTheScreen(benchmark::State& state) {
  Framebuffer fb;
  for (auto _ : state) {
    DrawLine(fb, 0, 0, 639, 479, 15);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LineAcrossTheScreen);

// Most of the line is off the screen: only the visible steps are visited.
void BM_LineFromExtremeToExtreme(benchmark::State& state) {
  Framebuffer fb;
  for (auto _ : state) {
    DrawLine(fb, -32768, -32000, 32767, 32000, 15);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LineFromExtremeToExtreme);

void BM_CircleOfRadius(benchmark::State& state) {
  Framebuffer fb;
  const int r = static_cast<int>(state.range(0));
  for (auto _ : state) {
    DrawEllipse(fb, 320, 240, r, r, 15);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CircleOfRadius)->Arg(2)->Arg(200)->Arg(65535);

void BM_StatusText(benchmark::State& state) {
  Framebuffer fb;
  for (auto _ : state) {
    DrawText(fb, 20, 50, "1990.25", 15);
    DrawText(fb, 20, 70, "123.45", 15);
    DrawText(fb, 20, 90, "0.987", 15);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StatusText);

void BM_ScreenshotPng(benchmark::State& state) {
  Framebuffer fb;
  for (int i = 0; i < 40; ++i) DrawEllipse(fb, 320, 240, 5 * i, 4 * i, static_cast<uint8_t>(i % 16));
  DrawText(fb, 219, 10, "BINARY STAR SIMULATION OF", 15);
  std::string why;
  for (auto _ : state) {
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (sink == nullptr || !WritePng(sink, fb, &why)) state.SkipWithError("PNG write failed");
    if (sink != nullptr) std::fclose(sink);
  }
}
BENCHMARK(BM_ScreenshotPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
