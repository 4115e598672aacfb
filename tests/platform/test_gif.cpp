// The GIF recording: what giflib decodes from it is the screens that were
// added, each held for its delay, looping forever; the frame limit; a file
// that cannot be written; and a recorded run of the real program.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/gif_recorder.h"
#include "support.h"

#if __has_include(<gif_lib.h>)
#include <gif_lib.h>
#define HAVE_GIF_DECODER 1
// giflib is linked only into builds that record GIFs; elsewhere these stay
// unresolved and the tests skip.
#pragma weak DGifOpenFileName
#pragma weak DGifSlurp
#pragma weak DGifCloseFile
#pragma weak DGifSavedExtensionToGCB
#pragma weak GifErrorString
#endif

namespace {

#ifdef HAVE_GIF_DECODER

// One picture as a viewer shows it: every sub-image painted over the ones
// before (the recorder never asks for disposal), with its delay.
struct DecodedFrame {
  Framebuffer screen;
  int delay_cs = -1;
  int disposal = -1;
};

struct DecodedGif {
  bool ok = false;
  std::string error;
  int width = 0, height = 0;
  std::vector<Rgb> palette;
  bool has_loop = false;
  int loop_count = -1;
  std::vector<DecodedFrame> frames;
};

// The NETSCAPE2.0 loop count among the blocks of one saved image, -1 if none.
int LoopCount(const SavedImage& image) {
  for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& app = image.ExtensionBlocks[i];
    const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
    if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
        std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 && data.Bytes[0] == 1)
      return data.Bytes[1] | (data.Bytes[2] << 8);
  }
  return -1;
}

DecodedGif Decode(const std::string& path) {
  DecodedGif out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    out.error = GifErrorString(error);
    return out;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    out.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  if (gif->SColorMap)
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      out.palette.push_back({c.Red, c.Green, c.Blue});
    }
  Framebuffer canvas;
  for (int n = 0; n < gif->ImageCount; ++n) {
    const SavedImage& image = gif->SavedImages[n];
    if (n == 0) {
      out.loop_count = LoopCount(image);
      out.has_loop = out.loop_count >= 0;
    }
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x)
        canvas.Set(d.Left + x, d.Top + y, image.RasterBits[y * d.Width + x]);
    DecodedFrame frame;
    frame.screen = canvas;
    GraphicsControlBlock control;
    if (DGifSavedExtensionToGCB(gif, n, &control) == GIF_OK) {
      frame.delay_cs = control.DelayTime;
      frame.disposal = control.DisposalMode;
    }
    out.frames.push_back(frame);
  }
  DGifCloseFile(gif, &error);
  out.ok = true;
  return out;
}

// "" when equal, else where the first difference is.
std::string Difference(const Framebuffer& want, const Framebuffer& got) {
  for (int y = 0; y < Framebuffer::kHeight; ++y)
    for (int x = 0; x < Framebuffer::kWidth; ++x)
      if (want.At(x, y) != got.At(x, y))
        return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) +
               "): want " + std::to_string(want.At(x, y)) + ", got " +
               std::to_string(got.At(x, y));
  return "";
}

class GifRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GifRecordingBuilt()) GTEST_SKIP() << "this build has no GIF recording";
    if (!DGifSlurp) GTEST_SKIP() << "giflib is not linked into this build";
    path_ = TempPath("run.gif");
  }

  std::unique_ptr<GifRecorder> Open() {
    std::string why;
    auto recorder = OpenGifRecorder(std::fopen(path_.c_str(), "wb"), &why);
    EXPECT_TRUE(recorder) << why;
    return recorder;
  }

  std::string path_;
};

// Screens that a run goes through: the frame, a mark, texts shown and
// erased, an unchanged screen, changes at the corners, a full change.
std::vector<Framebuffer> SampleScreens() {
  std::vector<Framebuffer> screens;
  Framebuffer fb;
  DrawLine(fb, 0, 0, 639, 479, 15);
  DrawEllipse(fb, 319, 239, 2, 2, 15);
  screens.push_back(fb);
  DrawText(fb, 20, 50, "1990.25", 15);
  DrawEllipse(fb, 365, 212, 2, 2, 15);
  screens.push_back(fb);
  DrawText(fb, 20, 50, "1990.25", 0);
  screens.push_back(fb);
  screens.push_back(fb);  // nothing changed
  fb.Set(0, 0, 7);
  fb.Set(639, 479, 12);
  screens.push_back(fb);
  fb.Clear(1);
  screens.push_back(fb);
  return screens;
}

TEST_F(GifRecording, DecodesToTheScreensAddedHeldForTheirDelays) {
  struct DelayCase {
    uint16_t ms;
    int centiseconds;
  };
  // The floor is GifRecorder::kMinFrameMs (20 ms); GIF counts hundredths.
  const DelayCase delays[] = {{0, 2}, {1, 2}, {20, 2}, {25, 3}, {100, 10}, {65535, 6554}};
  std::vector<Framebuffer> screens = SampleScreens();
  ASSERT_EQ(screens.size(), std::size(delays));
  {
    auto recorder = Open();
    ASSERT_TRUE(recorder);
    for (size_t i = 0; i < screens.size(); ++i) recorder->AddFrame(screens[i], delays[i].ms);
    std::string why;
    ASSERT_TRUE(recorder->Finish(&why)) << why;
  }
  DecodedGif gif = Decode(path_);
  ASSERT_TRUE(gif.ok) << gif.error;
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.height, 480);
  ASSERT_EQ(gif.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(gif.palette[i].r, kPalette[i].r) << "colour " << i;
    EXPECT_EQ(gif.palette[i].g, kPalette[i].g) << "colour " << i;
    EXPECT_EQ(gif.palette[i].b, kPalette[i].b) << "colour " << i;
  }
  EXPECT_TRUE(gif.has_loop);
  EXPECT_EQ(gif.loop_count, 0) << "0 loops forever";
  ASSERT_EQ(gif.frames.size(), screens.size());
  for (size_t i = 0; i < screens.size(); ++i) {
    EXPECT_EQ(Difference(screens[i], gif.frames[i].screen), "") << "frame " << i;
    EXPECT_EQ(gif.frames[i].delay_cs, delays[i].centiseconds)
        << "frame " << i << " added with " << delays[i].ms << " ms";
    EXPECT_EQ(gif.frames[i].disposal, DISPOSE_DO_NOT) << "frame " << i;
  }
}

TEST_F(GifRecording, StopsAtTheFrameLimitAndSaysSoOnce) {
  const int extra = 3;
  auto recorder = Open();
  ASSERT_TRUE(recorder);
  Framebuffer fb;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < GifRecorder::kMaxFrames + extra; ++i) {
    fb.Set(i % 640, (i / 640) % 480, 15);
    recorder->AddFrame(fb, 0);
  }
  std::string said = ::testing::internal::GetCapturedStderr();
  std::string why;
  ASSERT_TRUE(recorder->Finish(&why)) << why;
  EXPECT_EQ(said, "orbitplot: the recording stops at " + std::to_string(GifRecorder::kMaxFrames) +
                      " frames\n");
  DecodedGif gif = Decode(path_);
  ASSERT_TRUE(gif.ok) << gif.error;
  ASSERT_EQ(static_cast<int>(gif.frames.size()), GifRecorder::kMaxFrames);
  // The last frame kept is the screen of the last frame added before the limit.
  Framebuffer want;
  for (int i = 0; i < GifRecorder::kMaxFrames; ++i) want.Set(i % 640, (i / 640) % 480, 15);
  EXPECT_EQ(Difference(want, gif.frames.back().screen), "");
}

TEST_F(GifRecording, AFileThatCannotBeWrittenIsReportedAtTheEnd) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  std::string why;
  auto recorder = OpenGifRecorder(full, &why);
  if (recorder) {
    Framebuffer fb;
    DrawLine(fb, 0, 0, 639, 479, 15);
    recorder->AddFrame(fb, 100);
    EXPECT_FALSE(recorder->Finish(&why));
  }
  EXPECT_NE(why.find("cannot write the recording"), std::string::npos) << why;
}

// The screen as the program's PNG picture shows it, as colour indices.
std::optional<Framebuffer> ReadScreenPng(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  if (!read || image.width != 640 || image.height != 480) return std::nullopt;
  Framebuffer fb;
  for (int i = 0; i < 640 * 480; ++i)
    for (uint8_t c = 0; c < 16; ++c)
      if (rgb[i * 3] == kPalette[c].r && rgb[i * 3 + 1] == kPalette[c].g &&
          rgb[i * 3 + 2] == kPalette[c].b)
        fb.Set(i % 640, i / 640, c);
  return fb;
}

TEST_F(GifRecording, ARecordedRunHasOneFramePerPassThenTheFinalScreen) {
  std::string log = TempPath("draw.log");
  std::string png = TempPath("final.png");
  // Period 10, 2000, e 0.5, a 1, i 60, node 30, omega 45; 1990 to 1991 by
  // quarters (five passes), 30 ms, marks kept.
  std::string answers = AnswerLines({"10", "2000", "0.5", "1", "60", "30", "45", "1990", "0.25",
                                     "1991", "30", "n", "Test Star", "1"});
  RunResult run = RunOrbitplotBinary(
      {"--display=none", "--draw-log", log, "--screenshot", png, "--record", path_}, answers);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  int passes = CountLinesStartingWith(ReadWholeFile(log), "Delay ");
  ASSERT_EQ(passes, 5);
  DecodedGif gif = Decode(path_);
  ASSERT_TRUE(gif.ok) << gif.error;
  ASSERT_EQ(static_cast<int>(gif.frames.size()), passes + 1);
  for (int i = 0; i < passes; ++i) {
    EXPECT_EQ(gif.frames[i].delay_cs, 3) << "frame " << i;
    // The primary at the centre and the compass corner are in every frame.
    EXPECT_EQ(gif.frames[i].screen.At(321, 239), 15) << "frame " << i << ", primary";
    EXPECT_EQ(gif.frames[i].screen.At(609, 30), 15) << "frame " << i << ", compass";
  }
  // Each pass shows its own year: consecutive frames differ.
  for (int i = 1; i < passes; ++i)
    EXPECT_NE(Difference(gif.frames[i - 1].screen, gif.frames[i].screen), "") << "frame " << i;
  // The last frame is the screen the stepping ended on.
  auto final_screen = ReadScreenPng(png);
  ASSERT_TRUE(final_screen) << "no PNG picture of the final screen";
  EXPECT_EQ(Difference(*final_screen, gif.frames.back().screen), "");
}

// A recording made with nothing shown holds each frame for its pass's delay,
// though the run did not wait it: three passes of 65 535 ms end within the
// run's time limit.
TEST_F(GifRecording, AHeadlessRunKeepsEachPassDelayWithoutWaitingIt) {
  std::string answers = AnswerLines({"10", "2000", "0.5", "1", "60", "30", "45", "1990", "0.5",
                                     "1991", "65535", "n", "Test Star", "1"});
  RunResult run = RunOrbitplotBinary({"--display=none", "--record", path_}, answers);
  ASSERT_FALSE(run.timed_out) << "the run waited its delays";
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  DecodedGif gif = Decode(path_);
  ASSERT_TRUE(gif.ok) << gif.error;
  ASSERT_EQ(gif.frames.size(), 4u) << "three passes and the final screen";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gif.frames[i].delay_cs, 6554) << "frame " << i;
  EXPECT_EQ(gif.frames[3].delay_cs, 200) << "the final screen";
}

#else

TEST(GifRecording, NeedsGiflibToDecode) { GTEST_SKIP() << "giflib's header is not installed"; }

#endif

}  // namespace
