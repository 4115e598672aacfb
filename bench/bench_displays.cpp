// What showing and recording cost: a GIF frame per pass (only the changed
// rectangle is encoded), and a present of the window display when a
// desktop (DISPLAY) is there.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/framebuffer.h"
#include "platform/gif_recorder.h"

namespace {

// The plot's frame: title, labels, compass and scale bar.
Framebuffer PlotFrame() {
  Framebuffer fb;
  DrawText(fb, 219, 10, "BINARY STAR SIMULATION OF", 15);
  DrawText(fb, 249, 20, "TEST STAR", 15);
  DrawText(fb, 20, 40, "YEAR", 15);
  DrawLine(fb, 609, 30, 609, 70, 15);
  DrawLine(fb, 609, 30, 569, 30, 15);
  DrawLine(fb, 513, 459, 619, 459, 15);
  DrawEllipse(fb, 319, 239, 2, 2, 15);
  return fb;
}

// One pass changes the year's text and adds a mark.
void BM_GifFramePerPass(benchmark::State& state) {
  if (!GifRecordingBuilt()) {
    state.SkipWithError("no GIF recording in this build");
    return;
  }
  std::string why;
  auto recorder = OpenGifRecorder(std::fopen("/dev/null", "wb"), &why);
  Framebuffer fb = PlotFrame();
  int pass = 0;
  for (auto _ : state) {
    if (pass == GifRecorder::kMaxFrames - 1) {
      state.PauseTiming();
      recorder->Finish(&why);
      recorder = OpenGifRecorder(std::fopen("/dev/null", "wb"), &why);
      pass = 0;
      state.ResumeTiming();
    }
    std::string year = std::to_string(1990 + pass);
    DrawText(fb, 20, 50, year, 15);
    DrawEllipse(fb, 100 + pass % 400, 100 + pass % 300, 2, 2, 15);
    recorder->AddFrame(fb, 50);
    DrawText(fb, 20, 50, year, 0);
    ++pass;
  }
  recorder->Finish(&why);
}
BENCHMARK(BM_GifFramePerPass);

// The worst case: every pixel changes.
void BM_GifFrameWholeScreen(benchmark::State& state) {
  if (!GifRecordingBuilt()) {
    state.SkipWithError("no GIF recording in this build");
    return;
  }
  std::string why;
  auto recorder = OpenGifRecorder(std::fopen("/dev/null", "wb"), &why);
  Framebuffer a = PlotFrame(), b;
  b.Clear(7);
  int frames = 0;
  for (auto _ : state) {
    if (frames == GifRecorder::kMaxFrames - 1) {
      state.PauseTiming();
      recorder->Finish(&why);
      recorder = OpenGifRecorder(std::fopen("/dev/null", "wb"), &why);
      frames = 0;
      state.ResumeTiming();
    }
    recorder->AddFrame(frames % 2 ? a : b, 50);
    ++frames;
  }
  recorder->Finish(&why);
}
BENCHMARK(BM_GifFrameWholeScreen);

// Console input that never has anything, for PumpEvents.
class NoInput : public ConsoleIo {
 public:
  int Read(uint8_t*, int, bool) override { return -1; }
  void WaitReadable(int) override {}
  void Write(std::string_view) override {}
  bool InputIsTerminal() const override { return false; }
  bool OutputIsTerminal() const override { return false; }
  void Sleep(int) override {}
  int64_t NowMs() override { return 0; }
};

// A present of the window: palette lookup into the texture, scaled copy,
// swap (no vsync).
void BM_WindowPresent(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  std::string why;
  auto window = OpenWindowDisplay(&why);
  if (!window) {
    state.SkipWithError(why.c_str());
    return;
  }
  NoInput io;
  Console console(io);
  Framebuffer fb = PlotFrame();
  int pass = 0;
  for (auto _ : state) {
    DrawEllipse(fb, 100 + pass % 400, 100 + pass % 300, 2, 2, 15);
    window->Present(fb);
    window->PumpEvents(console);
    ++pass;
  }
  window->Close();
}
BENCHMARK(BM_WindowPresent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
