/*
 * Encodes the framebuffer through libpng, and reports a failure of the encoder or of the stream as
 * one message. WritePngRows does the libpng work and returns a text that WritePng copies out.
 * WritePng then flushes, since a full disk may show only when buffered bytes are written.
 */
#include "platform/picture.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace {

// libpng reports errors by longjmp, so the part that can fail holds no C++
// objects with destructors. Returns the libpng message, or nullptr on
// success.
const char* WritePngRows(std::FILE* file, const Framebuffer& fb) {
  // Static, so that the text survives both the longjmp and the return; the next failure overwrites
  // it.
  static char message[256];
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, message,
      [](png_structp p, png_const_charp text) {
        char* out = static_cast<char*>(png_get_error_ptr(p));
        std::snprintf(out, sizeof message, "%s", text);
        png_longjmp(p, 1);
      },
      [](png_structp, png_const_charp) {});
  if (png == nullptr) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  // Neither png nor info changes after this point, so both still hold valid values when a longjmp
  // lands here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return message;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, Framebuffer::kWidth, Framebuffer::kHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  // Entry i is colour i, which lets the rows go out as stored, one byte a pixel.
  for (int i = 0; i < 16; ++i) palette[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < Framebuffer::kHeight; ++y)
    png_write_row(png, fb.Data() + y * Framebuffer::kWidth);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return nullptr;
}

}  // namespace

bool WritePng(std::FILE* file, const Framebuffer& fb, std::string* why) {
  // Cleared so that an old error is not given as the reason.
  errno = 0;
  const char* failure = WritePngRows(file, fb);
  if (failure == nullptr && (std::fflush(file) != 0 || std::ferror(file)))
    failure = errno != 0 ? std::strerror(errno) : "write error";
  if (failure != nullptr && why != nullptr) *why = failure;
  return failure == nullptr;
}
