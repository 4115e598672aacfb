#include "platform/framebuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/font8x8.h"

// The colours of a VGA in its 16-colour modes.
const std::array<Rgb, 16> kPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

int Framebuffer::CountNot(uint8_t background) const {
  return static_cast<int>(
      std::count_if(pixels_.begin(), pixels_.end(), [&](uint8_t p) { return p != background; }));
}

namespace {

// Products of two coordinate differences of any int inputs exceed 64 bits.
using Wide = __int128;

// num / den rounded to the nearest integer, halves away from zero; den > 0.
// Rounding halves away from zero makes the result odd in num, which is what
// gives lines their mirror and reversal symmetry.
int64_t RoundedQuotient(Wide num, Wide den) {
  if (num >= 0) return static_cast<int64_t>((2 * num + den) / (2 * den));
  return -static_cast<int64_t>((-2 * num + den) / (2 * den));
}

void SetClipped(Framebuffer& fb, int64_t x, int64_t y, uint8_t colour) {
  if (x >= 0 && x < Framebuffer::kWidth && y >= 0 && y < Framebuffer::kHeight)
    fb.Set(static_cast<int>(x), static_cast<int>(y), colour);
}

}  // namespace

// Each step along the longer axis gets the pixel nearest the ideal line on
// the shorter axis (halves away from the first end point, after putting the
// ends in increasing order along the longer axis). Only the steps that fall
// on the screen are visited, so a line of any length costs at most 640 steps.
// The pixel set is the same for (a -> b) and (b -> a); swapping x and y of
// the end points swaps them in the pixels, and negating the shorter axis's
// coordinates (y of a mostly horizontal line) mirrors the pixels. Negating
// the longer axis's can move a pixel whose ideal place is exactly halfway:
// from (0, 0) to (2, 1) the middle pixel is (1, 0) or (1, 1), and no rule
// keeps every mirror image.
void DrawLine(Framebuffer& fb, int x1, int y1, int x2, int y2, uint8_t colour) {
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  int64_t dx = bx - ax, dy = by - ay;
  if (dx == 0 && dy == 0) {
    SetClipped(fb, ax, ay, colour);
    return;
  }
  if (std::llabs(dx) >= std::llabs(dy)) {
    if (dx < 0) {
      std::swap(ax, bx);
      std::swap(ay, by);
      dx = -dx;
      dy = -dy;
    }
    int64_t first = std::max<int64_t>(ax, 0);
    int64_t last = std::min<int64_t>(bx, Framebuffer::kWidth - 1);
    for (int64_t x = first; x <= last; ++x)
      SetClipped(fb, x, ay + RoundedQuotient(Wide(x - ax) * dy, dx), colour);
  } else {
    if (dy < 0) {
      std::swap(ax, bx);
      std::swap(ay, by);
      dx = -dx;
      dy = -dy;
    }
    int64_t first = std::max<int64_t>(ay, 0);
    int64_t last = std::min<int64_t>(by, Framebuffer::kHeight - 1);
    for (int64_t y = first; y <= last; ++y)
      SetClipped(fb, ax + RoundedQuotient(Wide(y - ay) * dx, dy), y, colour);
  }
}

namespace {

constexpr int kMaxRadius = 65535;

// The four mirror images of (x, y) about the centre.
void SetFourWays(Framebuffer& fb, int64_t cx, int64_t cy, int64_t x, int64_t y, uint8_t colour) {
  SetClipped(fb, cx + x, cy + y, colour);
  SetClipped(fb, cx - x, cy + y, colour);
  SetClipped(fb, cx + x, cy - y, colour);
  SetClipped(fb, cx - x, cy - y, colour);
}

// One quarter of the outline, from (0, ry) to (rx, 0), by the midpoint rule:
// each step goes to the candidate pixel on the side of the midpoint between
// them where the ellipse passes. Tests are 4 F(x, y) at half-pixel points,
// F = ry^2 x^2 + rx^2 y^2 - rx^2 ry^2, so they stay in integers.
void DrawQuarterEllipse(Framebuffer& fb, int64_t cx, int64_t cy, int64_t rx, int64_t ry,
                        uint8_t colour) {
  const Wide rx2 = Wide(rx) * rx, ry2 = Wide(ry) * ry;
  auto four_f = [&](Wide twice_x, Wide twice_y) {
    return ry2 * twice_x * twice_x + rx2 * twice_y * twice_y - 4 * rx2 * ry2;
  };
  int64_t x = 0, y = ry;
  SetFourWays(fb, cx, cy, x, y, colour);
  // Upper part: x steps while the curve in the next column lies within a
  // row and a half below (so it drops at most one row); y follows when the
  // curve passes below the midpoint. Every pixel is then within half a
  // pixel of the curve in its column.
  while (x < rx && y > 0 && four_f(2 * (x + 1), 2 * y - 3) <= 0) {
    ++x;
    if (four_f(2 * x, 2 * y - 1) >= 0) --y;
    SetFourWays(fb, cx, cy, x, y, colour);
  }
  // Lower part, steeper: y steps, x follows when the curve passes beyond
  // the midpoint, so every pixel is within half a pixel of it in its row.
  while (y > 0) {
    --y;
    if (x < rx && four_f(2 * x + 1, 2 * y) <= 0) ++x;
    SetFourWays(fb, cx, cy, x, y, colour);
  }
  // A flat ellipse reaches y = 0 before x = rx: the tips are a straight run.
  while (x < rx) {
    ++x;
    SetFourWays(fb, cx, cy, x, 0, colour);
  }
}

}  // namespace

void DrawEllipse(Framebuffer& fb, int cx, int cy, int rx, int ry, uint8_t colour) {
  int64_t rxc = std::clamp(rx, 0, kMaxRadius), ryc = std::clamp(ry, 0, kMaxRadius);
  // Nothing of an ellipse whose bounding box misses the screen can show.
  if (int64_t(cx) + rxc < 0 || int64_t(cx) - rxc >= Framebuffer::kWidth) return;
  if (int64_t(cy) + ryc < 0 || int64_t(cy) - ryc >= Framebuffer::kHeight) return;
  DrawQuarterEllipse(fb, cx, cy, rxc, ryc, colour);
}

void DrawText(Framebuffer& fb, int x, int y, std::string_view text, uint8_t colour) {
  constexpr int kGlyphSize = 8;
  if (int64_t(y) + kGlyphSize <= 0 || y >= Framebuffer::kHeight) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int64_t left = int64_t(x) + int64_t(kGlyphSize) * int64_t(i);
    if (left >= Framebuffer::kWidth) break;
    if (left + kGlyphSize <= 0) continue;
    const uint8_t* rows = Glyph8x8(static_cast<unsigned char>(text[i]));
    for (int row = 0; row < kGlyphSize; ++row)
      for (int column = 0; column < kGlyphSize; ++column)
        if (rows[row] & (0x80 >> column)) SetClipped(fb, left + column, int64_t(y) + row, colour);
  }
}
