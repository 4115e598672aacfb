// The GIF recorder: each frame is written as it comes (only the rectangle
// that changed since the frame before), so memory stays at one screen
// however long the run.
#include "platform/gif_recorder.h"

#ifdef ORBITPLOT_HAVE_GIFLIB

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = Framebuffer::kWidth;
constexpr int kHeight = Framebuffer::kHeight;

int WriteToFile(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* file = static_cast<std::FILE*>(gif->UserData);
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(length), file));
}

// The part of the screen that differs from the frame before, in pixels.
struct Rectangle {
  int left = 0, top = 0, width = 0, height = 0;
};

Rectangle ChangedRectangle(const Framebuffer& before, const Framebuffer& now) {
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
  const uint8_t* a = before.Data();
  const uint8_t* b = now.Data();
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* ra = a + y * kWidth;
    const uint8_t* rb = b + y * kWidth;
    if (std::memcmp(ra, rb, kWidth) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    for (int x = 0; x < kWidth; ++x) {
      if (ra[x] == rb[x]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  // An unchanged screen is still a frame (it holds its own delay): one pixel.
  if (bottom < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Hundredths of a second a frame is held (the GIF unit), from milliseconds.
int DelayCentiseconds(uint16_t delay_ms) {
  int ms = std::max<int>(delay_ms, GifRecorder::kMinFrameMs);
  return (ms + 5) / 10;
}

class GiflibRecorder : public GifRecorder {
 public:
  // `owns`: Finish closes the file; otherwise it only flushes it.
  GiflibRecorder(std::FILE* file, bool owns) : file_(file), owns_(owns) {}
  ~GiflibRecorder() override {
    std::string ignored;
    if (file_) Finish(&ignored);
  }

  // Writes the screen description, the palette and the loop. False with
  // *why on failure.
  bool Start(std::string* why) {
    int error = 0;
    gif_ = EGifOpen(file_, WriteToFile, &error);
    if (!gif_) return Fail(why, error);
    EGifSetGifVersion(gif_, true);
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    bool ok = map && EGifPutScreenDesc(gif_, kWidth, kHeight, 4, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok || !PutLoopForever()) return Fail(why, gif_->Error);
    return true;
  }

  void AddFrame(const Framebuffer& fb, uint16_t delay_ms) override {
    if (!gif_ || failed_) return;
    if (frames_ >= kMaxFrames) {
      if (!said_full_)
        std::fprintf(stderr, "orbitplot: the recording stops at %d frames\n", kMaxFrames);
      said_full_ = true;
      return;
    }
    Rectangle changed = frames_ == 0 ? Rectangle{0, 0, kWidth, kHeight}
                                     : ChangedRectangle(previous_, fb);
    if (!PutDelay(delay_ms) || !PutImage(fb, changed)) {
      failed_ = true;
      error_ = gif_->Error;
      return;
    }
    previous_ = fb;
    ++frames_;
  }

  bool Finish(std::string* why) override {
    if (!file_) return true;
    int close_error = 0;
    bool closed = !gif_ || EGifCloseFile(gif_, &close_error) == GIF_OK;
    gif_ = nullptr;
    bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    bool file_closed = !owns_ || std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_) return Fail(why, error_);
    if (!closed) return Fail(why, close_error);
    if (!written || !file_closed) {
      if (why) *why = "cannot write the recording";
      return false;
    }
    return true;
  }

 private:
  bool Fail(std::string* why, int gif_error) {
    if (why) {
      const char* text = GifErrorString(gif_error);
      *why = std::string("cannot write the recording: ") + (text ? text : "GIF error");
    }
    return false;
  }

  // The NETSCAPE2.0 application extension with a loop count of 0: forever.
  bool PutLoopForever() {
    static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    GifByteType loop[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif_, sizeof kApplication, kApplication) == GIF_OK &&
           EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_OK &&
           EGifPutExtensionTrailer(gif_) == GIF_OK;
  }

  // How long the frame is held; it stays under the next one (no disposal).
  bool PutDelay(uint16_t delay_ms) {
    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = DelayCentiseconds(delay_ms);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType bytes[4];
    size_t length = EGifGCBToExtension(&control, bytes);
    return EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), bytes) ==
           GIF_OK;
  }

  bool PutImage(const Framebuffer& fb, const Rectangle& r) {
    if (EGifPutImageDesc(gif_, r.left, r.top, r.width, r.height, false, nullptr) != GIF_OK)
      return false;
    row_.resize(static_cast<size_t>(r.width));
    for (int y = r.top; y < r.top + r.height; ++y) {
      std::memcpy(row_.data(), fb.Data() + y * kWidth + r.left, row_.size());
      if (EGifPutLine(gif_, row_.data(), r.width) != GIF_OK) return false;
    }
    return true;
  }

  std::FILE* file_;
  bool owns_;
  GifFileType* gif_ = nullptr;
  Framebuffer previous_;
  std::vector<GifPixelType> row_;
  int frames_ = 0;
  bool said_full_ = false;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace

bool GifRecordingBuilt() { return true; }

namespace {

std::unique_ptr<GifRecorder> Open(std::FILE* file, bool owns, std::string* why) {
  if (!file) {
    if (why) *why = "no file to record into";
    return nullptr;
  }
  auto recorder = std::make_unique<GiflibRecorder>(file, owns);
  if (!recorder->Start(why)) return nullptr;
  return recorder;
}

}  // namespace

std::unique_ptr<GifRecorder> OpenGifRecorder(std::FILE* file, std::string* why) {
  return Open(file, true, why);
}

std::unique_ptr<GifRecorder> OpenGifRecorderInto(std::FILE* file, std::string* why) {
  return Open(file, false, why);
}

#else  // no giflib in this build

bool GifRecordingBuilt() { return false; }

std::unique_ptr<GifRecorder> OpenGifRecorder(std::FILE* file, std::string* why) {
  if (file) std::fclose(file);
  if (why) *why = "this build has no GIF recording";
  return nullptr;
}

std::unique_ptr<GifRecorder> OpenGifRecorderInto(std::FILE*, std::string* why) {
  if (why) *why = "this build has no GIF recording";
  return nullptr;
}

#endif
