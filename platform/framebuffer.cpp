#include "platform/framebuffer.h"
// (stub)
const std::array<Rgb, 16> kPalette = {};
int Framebuffer::CountNot(uint8_t) const { return 0; }
void DrawLine(Framebuffer&, int, int, int, int, uint8_t) {}
void DrawEllipse(Framebuffer&, int, int, int, int, uint8_t) {}
void DrawText(Framebuffer&, int, int, std::string_view, uint8_t) {}
