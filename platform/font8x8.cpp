/*
 * Every byte maps to one hollow box.
 */
#include "platform/font8x8.h"
// (stub)
const uint8_t* Glyph8x8(unsigned char) {
  // Static, so the pointer outlives the call.
  static const uint8_t box[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
  return box;
}
