#include "platform/graph.h"
// (stub)
namespace {
Framebuffer screen;
}
void ConfigureGraphics(const GraphOptions&) {}
void InitGraph(int16_t& driver, int16_t& mode, const char*) {
  driver = kDriverVga;
  mode = kModeVgaHi;
}
void GetAspectRatio(uint16_t& xasp, uint16_t& yasp) { xasp = yasp = 10000; }
int16_t GetMaxX() { return 639; }
int16_t GetMaxY() { return 479; }
void SetColor(int16_t) {}
void Line(int16_t, int16_t, int16_t, int16_t) {}
void Circle(int16_t, int16_t, uint16_t) {}
void OutTextXY(int16_t, int16_t, std::string_view) {}
void CloseGraph() {}
bool GraphicsOpen() { return false; }
void StepsEnded() {}
void NoteDelay(uint16_t) {}
const Framebuffer& Screen() { return screen; }
void PresentScreen(bool) {}
