// Raster rules of the framebuffer: lines, ellipse outlines, text, clipping.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/font8x8.h"
#include "platform/framebuffer.h"

namespace {

using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

PixelSet SetPixels(const Framebuffer& fb) {
  PixelSet pixels;
  for (int y = 0; y < Framebuffer::kHeight; ++y)
    for (int x = 0; x < Framebuffer::kWidth; ++x)
      if (fb.At(x, y) != 0) pixels.insert({x, y});
  return pixels;
}

PixelSet LinePixels(int x1, int y1, int x2, int y2) {
  Framebuffer fb;
  DrawLine(fb, x1, y1, x2, y2, 15);
  return SetPixels(fb);
}

PixelSet EllipsePixels(int cx, int cy, int rx, int ry) {
  Framebuffer fb;
  DrawEllipse(fb, cx, cy, rx, ry, 15);
  return SetPixels(fb);
}

// `pixels` moved by (dx, dy), keeping only what lands on the screen.
PixelSet Shifted(const PixelSet& pixels, int dx, int dy) {
  PixelSet moved;
  for (auto [x, y] : pixels) {
    int nx = x + dx, ny = y + dy;
    if (nx >= 0 && nx < Framebuffer::kWidth && ny >= 0 && ny < Framebuffer::kHeight)
      moved.insert({nx, ny});
  }
  return moved;
}

std::string Describe(const PixelSet& pixels) {
  std::string text;
  for (auto [x, y] : pixels) text += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
  return text.empty() ? "(none)" : text;
}

// ---------------------------------------------------------------- lines

struct LineCase {
  const char* name;
  int dx, dy;                  // end point relative to the start (100, 100)
  std::vector<Pixel> offsets;  // expected pixels relative to the start
};

const LineCase kLineCases[] = {
    {"octant1", 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
    {"octant2", 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
    {"octant3", -2, 5, {{0, 0}, {0, 1}, {-1, 2}, {-1, 3}, {-2, 4}, {-2, 5}}},
    {"octant4", -5, 2, {{0, 0}, {-1, 0}, {-2, 1}, {-3, 1}, {-4, 2}, {-5, 2}}},
    {"octant5", -5, -2, {{0, 0}, {-1, 0}, {-2, -1}, {-3, -1}, {-4, -2}, {-5, -2}}},
    {"octant6", -2, -5, {{0, 0}, {0, -1}, {-1, -2}, {-1, -3}, {-2, -4}, {-2, -5}}},
    {"octant7", 2, -5, {{0, 0}, {0, -1}, {1, -2}, {1, -3}, {2, -4}, {2, -5}}},
    {"octant8", 5, -2, {{0, 0}, {1, 0}, {2, -1}, {3, -1}, {4, -2}, {5, -2}}},
    // Ideal places exactly halfway between two pixels: away from the end
    // with the smaller x, whichever end the line starts from.
    {"halfway_down", 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
    {"halfway_down_reversed", -4, -2, {{-4, -2}, {-3, -1}, {-2, -1}, {-1, 0}, {0, 0}}},
    {"halfway_up", 4, -2, {{0, 0}, {1, -1}, {2, -1}, {3, -2}, {4, -2}}},
    {"point", 0, 0, {{0, 0}}},
    {"horizontal_right", 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
    {"horizontal_left", -3, 0, {{-3, 0}, {-2, 0}, {-1, 0}, {0, 0}}},
    {"vertical_down", 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {"vertical_up", 0, -2, {{0, -2}, {0, -1}, {0, 0}}},
    {"diagonal", 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {"antidiagonal", -3, 3, {{0, 0}, {-1, 1}, {-2, 2}, {-3, 3}}},
    {"one_step", 1, 0, {{0, 0}, {1, 0}}},
};

TEST(Line, PixelTables) {
  for (const LineCase& c : kLineCases) {
    PixelSet expected;
    for (auto [x, y] : c.offsets) expected.insert({100 + x, 100 + y});
    EXPECT_EQ(LinePixels(100, 100, 100 + c.dx, 100 + c.dy), expected)
        << c.name << ": got " << Describe(LinePixels(100, 100, 100 + c.dx, 100 + c.dy));
  }
}

// Checks the rules every line keeps, for a line drawn well inside the screen:
// both ends set, one pixel per step along the longer axis, each within half
// a pixel of the ideal line on the shorter axis.
void ExpectWellFormedLine(const PixelSet& pixels, int x1, int y1, int x2, int y2,
                          const std::string& name) {
  EXPECT_TRUE(pixels.count({x1, y1})) << name << ": first end missing";
  EXPECT_TRUE(pixels.count({x2, y2})) << name << ": last end missing";
  int dx = x2 - x1, dy = y2 - y1;
  bool x_major = std::abs(dx) >= std::abs(dy);
  int steps = x_major ? std::abs(dx) : std::abs(dy);
  EXPECT_EQ(static_cast<int>(pixels.size()), steps + 1) << name << ": not one pixel per step";
  for (auto [x, y] : pixels) {
    double off;
    if (x_major) {
      off = dx == 0 ? 0 : std::abs(y - (y1 + double(x - x1) * dy / dx));
      EXPECT_TRUE((x - x1) * (x - x2) <= 0) << name << ": x " << x << " outside the ends";
    } else {
      off = std::abs(x - (x1 + double(y - y1) * dx / dy));
      EXPECT_TRUE((y - y1) * (y - y2) <= 0) << name << ": y " << y << " outside the ends";
    }
    EXPECT_LE(off, 0.5 + 1e-9) << name << ": pixel (" << x << "," << y << ") is " << off
                               << " from the ideal line";
  }
}

PixelSet Transposed(const PixelSet& pixels) {
  PixelSet out;
  for (auto [x, y] : pixels) out.insert({y, x});
  return out;
}

// Every small line around (200, 200), and a few long ones: well formed, the
// same pixels from either end, x and y swapped by swapping the ends' x and y,
// and mirrored by mirroring the shorter axis.
TEST(Line, EveryDirectionIsWellFormedAndSymmetric) {
  std::vector<std::pair<int, int>> deltas;
  for (int dx = -9; dx <= 9; ++dx)
    for (int dy = -9; dy <= 9; ++dy) deltas.push_back({dx, dy});
  for (auto d : std::vector<std::pair<int, int>>{{150, 7}, {-150, 61}, {33, -170}, {101, 100}})
    deltas.push_back(d);
  const int cx = 200, cy = 200;
  for (auto [dx, dy] : deltas) {
    std::string name = "delta (" + std::to_string(dx) + "," + std::to_string(dy) + ")";
    PixelSet forward = LinePixels(cx, cy, cx + dx, cy + dy);
    ExpectWellFormedLine(forward, cx, cy, cx + dx, cy + dy, name);
    EXPECT_EQ(LinePixels(cx + dx, cy + dy, cx, cy), forward) << name << ": reversed differs";
    EXPECT_EQ(LinePixels(cy, cx, cy + dy, cx + dx), Transposed(forward))
        << name << ": transposed differs";
    PixelSet mirrored;
    bool x_major = std::abs(dx) >= std::abs(dy);
    for (auto [x, y] : forward) mirrored.insert(x_major ? Pixel{x, 2 * cy - y} : Pixel{2 * cx - x, y});
    PixelSet drawn_mirror = x_major ? LinePixels(cx, cy, cx + dx, cy - dy)
                                    : LinePixels(cx, cy, cx - dx, cy + dy);
    EXPECT_EQ(drawn_mirror, mirrored) << name << ": mirror across the longer axis differs";
  }
}

// A line that leaves the screen keeps exactly the pixels it has when drawn
// whole (the rule depends only on offsets, so a shifted copy shows them).
TEST(Line, ClippedAtEachEdgeKeepsTheVisiblePixels) {
  struct ClipCase {
    const char* name;
    int x1, y1, x2, y2;
    int shift_x, shift_y;  // moves the line wholly onto the screen
  };
  const ClipCase cases[] = {
      {"left", -40, 100, 60, 137, 100, 0},
      {"right", 600, 50, 700, 90, -150, 0},
      {"top", 300, -70, 320, 30, 0, 100},
      {"bottom", 100, 430, 157, 530, 0, -100},
      {"top_left_corner", -20, -30, 40, 50, 50, 50},
      {"bottom_right_corner", 620, 450, 660, 500, -60, -60},
      {"wholly_left", -90, 10, -10, 60, 100, 0},
  };
  for (const ClipCase& c : cases) {
    PixelSet whole = LinePixels(c.x1 + c.shift_x, c.y1 + c.shift_y, c.x2 + c.shift_x,
                                c.y2 + c.shift_y);
    EXPECT_EQ(LinePixels(c.x1, c.y1, c.x2, c.y2), Shifted(whole, -c.shift_x, -c.shift_y))
        << c.name;
  }
}

// The extremes of 16-bit coordinates: nothing overflows, and what shows is
// the right part of the line.
TEST(Line, ExtremeSixteenBitEndPoints) {
  PixelSet diagonal;
  for (int i = 0; i < Framebuffer::kHeight; ++i) diagonal.insert({i, i});
  EXPECT_EQ(LinePixels(-32768, -32768, 32767, 32767), diagonal);
  EXPECT_EQ(LinePixels(32767, 32767, -32768, -32768), diagonal);

  PixelSet row, column;
  for (int x = 0; x < Framebuffer::kWidth; ++x) row.insert({x, 479});
  for (int y = 0; y < Framebuffer::kHeight; ++y) column.insert({0, y});
  EXPECT_EQ(LinePixels(-32768, 479, 32767, 479), row);
  EXPECT_EQ(LinePixels(0, 32767, 0, -32768), column);

  EXPECT_TRUE(LinePixels(-32768, -32768, -32768, 32767).empty());
  EXPECT_TRUE(LinePixels(32767, -32768, 32767, 32767).empty());
  EXPECT_TRUE(LinePixels(-32768, -1, 32767, -1).empty());

  // A steep line from far above to far below: one pixel per row, each
  // within half a pixel of the ideal line.
  const int x1 = -32768, y1 = -32768, x2 = 32767, y2 = 32767 - 10;
  PixelSet steep = LinePixels(x1 / 100, y1, x2 / 100, y2);
  EXPECT_FALSE(steep.empty());
  std::set<int> rows;
  for (auto [x, y] : steep) {
    EXPECT_TRUE(rows.insert(y).second) << "two pixels in row " << y;
    double ideal = x1 / 100 + double(y - y1) * (x2 / 100 - x1 / 100) / (y2 - y1);
    EXPECT_LE(std::abs(x - ideal), 0.5 + 1e-9) << "row " << y;
  }
}

// ------------------------------------------------------------- ellipses

TEST(Ellipse, RadiusZeroIsTheCentrePixel) {
  EXPECT_EQ(EllipsePixels(50, 60, 0, 0), (PixelSet{{50, 60}}));
}

// The mark of the companion: round, a 5 x 5 ring without its corners.
TEST(Ellipse, RadiusTwoIsRound) {
  PixelSet expected;
  const char* rows[] = {".###.", "#...#", "#...#", "#...#", ".###."};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      if (rows[y][x] == '#') expected.insert({98 + x, 98 + y});
  EXPECT_EQ(EllipsePixels(100, 100, 2, 2), expected) << Describe(EllipsePixels(100, 100, 2, 2));
}

// Half the chord of an ellipse with radius r across, at t (|t| <= radius)
// along the other radius; a flat ellipse is a straight segment.
double HalfChord(int r, double t, int radius) {
  if (radius == 0) return r;
  return r * std::sqrt(std::max(0.0, 1 - (t / radius) * (t / radius)));
}

// Outline rules for a table of radii: mirror symmetric about both axes
// through the centre (and about the diagonals for a circle), reaching
// exactly the four extremes, one connected ring, and close to the curve.
TEST(Ellipse, OutlineRules) {
  struct Radii {
    int rx, ry;
  };
  std::vector<Radii> cases = {{50, 50}, {200, 200}, {239, 239}, {30, 0},  {0, 30},
                              {30, 1},  {1, 30},    {60, 2},    {2, 100}, {100, 37}, {9, 150}};
  for (int rx = 0; rx <= 12; ++rx)
    for (int ry = 0; ry <= 12; ++ry) cases.push_back({rx, ry});
  const int cx = 320, cy = 240;
  for (auto [rx, ry] : cases) {
    std::string name = "rx " + std::to_string(rx) + " ry " + std::to_string(ry);
    PixelSet pixels = EllipsePixels(cx, cy, rx, ry);
    int min_x = cx, max_x = cx, min_y = cy, max_y = cy;
    for (auto [x, y] : pixels) {
      EXPECT_TRUE(pixels.count({2 * cx - x, y})) << name << ": not mirrored left-right";
      EXPECT_TRUE(pixels.count({x, 2 * cy - y})) << name << ": not mirrored top-bottom";
      if (rx == ry) {
        EXPECT_TRUE(pixels.count({cx + (y - cy), cy + (x - cx)})) << name << ": not round";
      }
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
      // Within half a pixel of the curve, across or down.
      double u = std::abs(double(x - cx)), v = std::abs(double(y - cy));
      double across = u <= rx ? std::abs(v - HalfChord(ry, u, rx)) : 9;
      double down = v <= ry ? std::abs(u - HalfChord(rx, v, ry)) : 9;
      EXPECT_LE(std::min(across, down), 0.5 + 1e-9)
          << name << ": (" << x << "," << y << ") off the curve";
    }
    EXPECT_EQ(min_x, cx - rx) << name;
    EXPECT_EQ(max_x, cx + rx) << name;
    EXPECT_EQ(min_y, cy - ry) << name;
    EXPECT_EQ(max_y, cy + ry) << name;
    for (Pixel tip : {Pixel{cx - rx, cy}, Pixel{cx + rx, cy}, Pixel{cx, cy - ry}, Pixel{cx, cy + ry}})
      EXPECT_TRUE(pixels.count(tip)) << name << ": extreme point missing";
    // One ring: every pixel reachable from the first by 8-neighbour steps.
    PixelSet reached = {*pixels.begin()};
    std::vector<Pixel> todo = {*pixels.begin()};
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      for (int ny = y - 1; ny <= y + 1; ++ny)
        for (int nx = x - 1; nx <= x + 1; ++nx)
          if (pixels.count({nx, ny}) && reached.insert({nx, ny}).second) todo.push_back({nx, ny});
    }
    EXPECT_EQ(reached.size(), pixels.size()) << name << ": the outline has a gap";
  }
}

TEST(Ellipse, ClippedAtEachEdgeKeepsTheVisiblePixels) {
  struct ClipCase {
    const char* name;
    int cx, cy, rx, ry;
    int shift_x, shift_y;
  };
  const ClipCase cases[] = {
      {"left", 10, 240, 50, 50, 300, 0},      {"right", 630, 240, 40, 25, -300, 0},
      {"top", 320, 5, 60, 30, 0, 200},        {"bottom", 320, 470, 30, 60, 0, -200},
      {"corner", 2, 477, 20, 20, 100, -100},  {"centre_off_screen", -20, 100, 30, 30, 200, 0},
  };
  for (const ClipCase& c : cases) {
    PixelSet whole = EllipsePixels(c.cx + c.shift_x, c.cy + c.shift_y, c.rx, c.ry);
    EXPECT_EQ(EllipsePixels(c.cx, c.cy, c.rx, c.ry), Shifted(whole, -c.shift_x, -c.shift_y))
        << c.name;
  }
}

// The largest circles the program can ask for, centred at the extremes:
// what shows lies on the circle, and circles that cannot show draw nothing.
TEST(Ellipse, ExtremeSixteenBitCentresAndRadii) {
  struct ExtremeCase {
    const char* name;
    int cx, cy, r;
    bool visible;
  };
  const ExtremeCase cases[] = {
      {"far_left_huge", -32768, 240, 32900, true},
      {"far_corner_reaching", -32768, -32768, 46500, true},
      {"far_corner_largest", -32768, -32768, 65535, false},  // the screen lies inside it
      {"far_right_largest", 32767, 32767, 65535, false},
      {"far_left_small", -32768, 240, 100, false},
      {"touching_the_top", 320, 32767, 32767, true},
      {"far_below", 320, 32767, 32000, false},
  };
  for (const ExtremeCase& c : cases) {
    PixelSet pixels = EllipsePixels(c.cx, c.cy, c.r, c.r);
    EXPECT_EQ(!pixels.empty(), c.visible) << c.name;
    for (auto [x, y] : pixels) {
      double distance = std::hypot(double(x - c.cx), double(y - c.cy));
      EXPECT_LE(std::abs(distance - c.r), 1.0) << c.name << ": (" << x << "," << y << ")";
    }
  }
}

// ----------------------------------------------------------------- text

TEST(Text, GlyphPixelsAtTheTopLeftCorner) {
  Framebuffer fb;
  DrawText(fb, 30, 40, "Ag", 15);
  for (int i = 0; i < 2; ++i) {
    const uint8_t* rows = Glyph8x8(static_cast<unsigned char>("Ag"[i]));
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column) {
        bool set = rows[row] & (0x80 >> column);
        EXPECT_EQ(fb.At(30 + 8 * i + column, 40 + row), set ? 15 : 0)
            << "glyph " << i << " row " << row << " column " << column;
      }
  }
  Framebuffer a, g;
  DrawText(a, 30, 40, "A", 15);
  DrawText(g, 38, 40, "g", 15);
  PixelSet both = SetPixels(a);
  for (Pixel p : SetPixels(g)) both.insert(p);
  EXPECT_EQ(SetPixels(fb), both) << "text must touch nothing outside its glyphs";
}

// The same text drawn again in colour 0 leaves black, also over a line that
// crosses it (erasing takes the text's pixels only).
TEST(Text, DrawnAgainInColourZeroErases) {
  const char* texts[] = {"In Apastron", "1990.25", "W", "~{|}@#", "\x01\xff"};
  for (const char* text : texts) {
    Framebuffer fb;
    DrawText(fb, 100, 200, text, 15);
    EXPECT_GT(fb.CountNot(0), 0) << text;
    DrawText(fb, 100, 200, text, 0);
    EXPECT_EQ(fb.CountNot(0), 0) << text;
  }
  Framebuffer fb;
  DrawLine(fb, 90, 150, 90, 250, 15);
  DrawText(fb, 100, 200, "RHO", 15);
  DrawText(fb, 100, 200, "RHO", 0);
  EXPECT_EQ(SetPixels(fb), LinePixels(90, 150, 90, 250));
}

TEST(Text, ClippedAtEachEdge) {
  struct ClipCase {
    const char* name;
    int x, y, shift_x, shift_y;
  };
  const ClipCase cases[] = {
      {"left", -5, 100, 16, 0},  {"right", 630, 100, -16, 0}, {"top", 100, -5, 0, 16},
      {"bottom", 100, 476, 0, -16}, {"corner", -3, -6, 24, 24},
  };
  for (const ClipCase& c : cases) {
    Framebuffer clipped, whole;
    DrawText(clipped, c.x, c.y, "HeXo", 15);
    DrawText(whole, c.x + c.shift_x, c.y + c.shift_y, "HeXo", 15);
    EXPECT_EQ(SetPixels(clipped), Shifted(SetPixels(whole), -c.shift_x, -c.shift_y)) << c.name;
  }
  // Far to the left, a long text reaches the screen after 4096 glyphs.
  Framebuffer far, near;
  DrawText(far, -32768, 10, std::string(4100, 'M'), 15);
  DrawText(near, 0, 10, "MMMM", 15);
  EXPECT_EQ(SetPixels(far), SetPixels(near));
  Framebuffer off;
  DrawText(off, 32767, 32767, "off", 15);
  DrawText(off, -32768, -32768, "off", 15);
  DrawText(off, 640, 0, "off", 15);
  DrawText(off, 0, -8, "off", 15);
  EXPECT_EQ(off.CountNot(0), 0);
}

// ---------------------------------------------------------------- palette

TEST(Palette, BlackAndWhiteAtTheEnds) {
  EXPECT_EQ(kPalette[0].r + kPalette[0].g + kPalette[0].b, 0);
  EXPECT_EQ(kPalette[15].r & kPalette[15].g & kPalette[15].b, 0xFF);
  std::set<std::vector<int>> distinct;
  for (const Rgb& c : kPalette) distinct.insert({c.r, c.g, c.b});
  EXPECT_EQ(distinct.size(), kPalette.size()) << "two colours look the same";
}

}  // namespace
