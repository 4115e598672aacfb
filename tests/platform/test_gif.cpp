// The GIF recording: what giflib decodes from it is the screens that were
// added, each held for its delay, looping forever; the frame limit; and a file
// that cannot be written.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/gif_recorder.h"
#include "gif_decode.h"
#include "support.h"


namespace {

#ifdef HAVE_GIF_DECODER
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

#else

TEST(GifRecording, NeedsGiflibToDecode) { GTEST_SKIP() << "giflib's header is not installed"; }

#endif

}  // namespace
