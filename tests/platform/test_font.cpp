// The 8 x 8 font: one glyph per printable character, a placeholder for the
// rest, and glyphs that leave room between neighbours.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "platform/font8x8.h"

namespace {

using Rows = std::array<uint8_t, 8>;

Rows RowsOf(unsigned char c) {
  const uint8_t* glyph = Glyph8x8(c);
  Rows rows;
  for (int i = 0; i < 8; ++i) rows[i] = glyph[i];
  return rows;
}

std::string Name(int c) {
  return (c >= 32 && c <= 126 ? "'" + std::string(1, char(c)) + "' " : "") + "byte " +
         std::to_string(c);
}

bool Blank(const Rows& rows) {
  for (uint8_t r : rows)
    if (r != 0) return false;
  return true;
}

// Bytes outside printable ASCII all show the one placeholder, which looks
// like no printable character and is not blank.
TEST(Font, OtherBytesShowThePlaceholder) {
  const Rows placeholder = RowsOf(0);
  EXPECT_FALSE(Blank(placeholder));
  for (int c : {1, 9, 10, 13, 27, 31, 127, 128, 160, 200, 255})
    EXPECT_EQ(RowsOf(static_cast<unsigned char>(c)), placeholder) << Name(c);
  for (int c = 32; c <= 126; ++c)
    EXPECT_NE(RowsOf(static_cast<unsigned char>(c)), placeholder) << Name(c);
}

// Each printable character has a glyph of its own (a slip in the table
// would give two characters the same picture), and only the space is blank.
TEST(Font, PrintableGlyphsAreDistinct) {
  std::map<Rows, int> seen;
  for (int c = 32; c <= 126; ++c) {
    Rows rows = RowsOf(static_cast<unsigned char>(c));
    EXPECT_EQ(Blank(rows), c == ' ') << Name(c);
    auto [it, inserted] = seen.emplace(rows, c);
    EXPECT_TRUE(inserted) << Name(c) << " looks the same as " << Name(it->second);
  }
}

// The right-hand column stays clear so that texts do not run together
// (the underscore runs on, so that several make one line), and letters and
// digits keep the left-hand column clear as well.
TEST(Font, GlyphsLeaveRoomBetweenNeighbours) {
  for (int c = 32; c <= 126; ++c) {
    Rows rows = RowsOf(static_cast<unsigned char>(c));
    bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    for (int row = 0; row < 8; ++row) {
      if (c != '_') {
        EXPECT_EQ(rows[row] & 0x01, 0) << Name(c) << " right column, row " << row;
      }
      if (alphanumeric) {
        EXPECT_EQ(rows[row] & 0x80, 0) << Name(c) << " left column, row " << row;
      }
    }
  }
}

// Capitals and digits stand on one base line (row 6) and reach the top row,
// so a line of them reads level; only the descenders go below it.
TEST(Font, CapitalsAndDigitsShareTheBaseLine) {
  const std::string level = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (char c : level) {
    Rows rows = RowsOf(static_cast<unsigned char>(c));
    EXPECT_NE(rows[0], 0) << Name(c) << " does not reach the top";
    EXPECT_NE(rows[6], 0) << Name(c) << " does not reach the base line";
    EXPECT_EQ(rows[7], 0) << Name(c) << " goes below the base line";
  }
  for (char c : std::string("gjpqy"))
    EXPECT_NE(RowsOf(static_cast<unsigned char>(c))[7], 0) << Name(c) << " has no descender";
}

}  // namespace
