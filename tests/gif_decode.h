// GIF recordings decoded as a viewer shows them, for the recorder's tests
// and the recorded runs of the program: giflib's decoder, when this build
// has it (HAVE_GIF_DECODER), and a fixture that makes the file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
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
inline int LoopCount(const SavedImage& image) {
  for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& app = image.ExtensionBlocks[i];
    const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
    if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
        std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 && data.Bytes[0] == 1)
      return data.Bytes[1] | (data.Bytes[2] << 8);
  }
  return -1;
}

inline DecodedGif Decode(const std::string& path) {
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
inline std::string Difference(const Framebuffer& want, const Framebuffer& got) {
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

#endif
