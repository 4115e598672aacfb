// Records the animation as an animated GIF, one frame per pass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/framebuffer.h"

class GifRecorder {
 public:
  // Frames past this many are not added (a message says so once).
  static constexpr int kMaxFrames = 2000;
  // Shortest time a frame is held, milliseconds.
  static constexpr int kMinFrameMs = 20;

  virtual ~GifRecorder() = default;
  // Adds the screen as it is now, held for `delay_ms` (at least kMinFrameMs).
  virtual void AddFrame(const Framebuffer& fb, uint16_t delay_ms) = 0;
  // Writes the file. Returns false and says why in *why on failure.
  virtual bool Finish(std::string* why) = 0;
};

bool GifRecordingBuilt();

// Takes ownership of `file` (opened for writing by the caller, so that a path
// that cannot be written is found before the run). Returns nullptr with *why
// set when this build has no GIF support.
std::unique_ptr<GifRecorder> OpenGifRecorder(std::FILE* file, std::string* why);
// The same for a stream that stays the caller's: Finish flushes it and
// never closes it (a SafeFile's stream, say).
std::unique_ptr<GifRecorder> OpenGifRecorderInto(std::FILE* file, std::string* why);
