// orbitplot's own 8 x 8 font.
#pragma once

#include <cstdint>

// Eight rows, top first; in each row the most significant bit is the leftmost
// pixel. Printable ASCII (32..126) has its own glyph; any other byte gives
// the placeholder glyph (a hollow box), so it stays visible.
const uint8_t* Glyph8x8(unsigned char c);
