#include "platform/gif_recorder.h"
// (stub)
std::unique_ptr<GifRecorder> OpenGifRecorder(std::FILE* file, std::string* why) {
  if (file) std::fclose(file);
  if (why) *why = "this build has no GIF support";
  return nullptr;
}
bool GifRecordingBuilt() { return false; }
