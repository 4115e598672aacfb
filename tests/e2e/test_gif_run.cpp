// A recorded run of the real program: one frame per pass held for its delay,
// then the final screen; a headless run keeps the delays without waiting.
#include <gtest/gtest.h>

#include <png.h>

#include <optional>
#include <string>
#include <vector>

#include "gif_decode.h"
#include "support.h"

namespace {

#ifdef HAVE_GIF_DECODER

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
