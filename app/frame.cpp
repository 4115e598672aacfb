/*
 * InitGraphics opens the graphics mode first and only then asks for the aspect ratio and screen
 * limits, because those answers depend on the mode.
 */
#include "app/frame.h"
// (stub)
#include "platform/graph.h"
void InitGraphics(int16_t& GraphMode, int16_t& GraphDriver, int16_t& MaxX, int16_t& MaxY,
                  uint16_t& XAsp, uint16_t& YAsp) {
  GraphDriver = 0;
  InitGraph(GraphDriver, GraphMode, "");
  GetAspectRatio(XAsp, YAsp);
  MaxX = GetMaxX();
  MaxY = GetMaxY();
}
Scale ComputeScale(Real, Real, int16_t) { return {}; }
std::string UpperCaseName(const std::string& name) { return name; }
void DrawFrame(RunState&) {}
