/*
 * Gathers the font and drawing functions into one constant table behind a single exported
 * function, so that a caller needs to look up only one symbol.
 */
#include "chart/chart_module.h"

#include "chart/chart_draw.h"
#include "chart/corner_draw.h"
#include "chart/velocity_draw.h"

namespace {

// The caller owns the font returned and gives it back through CloseFont.
ChartFont* OpenFont(std::string& problem) {
  auto* font = new ChartFont;
  if (font->Open(problem)) return font;
  delete font;
  return nullptr;
}

void CloseFont(ChartFont* font) { delete font; }

double Width(const ChartFont& font, const std::string& text, double size, bool bold) {
  return font.Width(text, size, bold);
}

bool Covers(const ChartFont& font, const std::string& text) { return font.Covers(text); }

const ChartModule kModule{OpenFont, CloseFont, Width, Covers, RenderChart, RenderVelocityChart, RenderCornerChart};

}  // namespace

const ChartModule* OrbitplotChartModule() { return &kModule; }
