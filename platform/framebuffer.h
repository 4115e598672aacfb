// The one picture every display shows: 640 x 480 pixels of 16 colour indices,
// square pixels. Writes outside the screen are clipped (ignored).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct Rgb {
  uint8_t r, g, b;
};

// The 16-colour palette (0 black ... 15 white), as a VGA shows it.
extern const std::array<Rgb, 16> kPalette;

class Framebuffer {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  Framebuffer() { Clear(0); }
  void Clear(uint8_t colour) { pixels_.fill(colour); }
  // Sets one pixel; coordinates off the screen are ignored.
  void Set(int x, int y, uint8_t colour) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels_[y * kWidth + x] = colour;
  }
  // Colour index at (x, y); 0 off the screen.
  uint8_t At(int x, int y) const {
    return (x >= 0 && x < kWidth && y >= 0 && y < kHeight) ? pixels_[y * kWidth + x] : 0;
  }
  const uint8_t* Data() const { return pixels_.data(); }
  // Counts pixels different from `background`, for tests.
  int CountNot(uint8_t background) const;

 private:
  std::array<uint8_t, kWidth * kHeight> pixels_;
};

// Raster rules of the graphics layer. Coordinates are plain ints here so that
// 16-bit callers never overflow; everything off the screen is clipped.

// Solid line one pixel wide from (x1, y1) to (x2, y2), both ends included.
void DrawLine(Framebuffer& fb, int x1, int y1, int x2, int y2, uint8_t colour);

// Outline of the ellipse centred at (cx, cy) with horizontal radius rx and
// vertical radius ry (both >= 0; 0 and 0 is the single centre pixel).
void DrawEllipse(Framebuffer& fb, int cx, int cy, int rx, int ry, uint8_t colour);

// Text in the 8 x 8 font, top left of the first glyph at (x, y), glyphs 8
// pixels apart. Only the glyphs' set pixels are written.
void DrawText(Framebuffer& fb, int x, int y, std::string_view text, uint8_t colour);
