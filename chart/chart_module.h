// The figure's drawing as a module of its own (orbitplot-chart.so, with
// cairo, fontconfig and what they bind: freetype, pixman, X11, ...), so that
// a command that draws no figure never has the dynamic loader map those
// libraries. It exports one table of entry points under kChartModuleSymbol;
// the program's side is app/output/figure.h.
#pragma once

#include <string>

#include "chart/chart_format.h"
#include "chart/chart_layout.h"
#include "chart/corner_layout.h"
#include "chart/velocity_layout.h"

class ChartFont;

struct ChartModule {
  // The face of the figure opened, or nullptr with `problem`.
  ChartFont* (*open_font)(std::string& problem);
  void (*close_font)(ChartFont* font);
  double (*width)(const ChartFont& font, const std::string& text, double size, bool bold);
  bool (*covers)(const ChartFont& font, const std::string& text);
  bool (*render)(const ChartLayout& layout, ChartFormat format, const ChartFont& font,
                 const std::string& title, std::string& bytes, std::string& problem);
  bool (*render_velocity)(const VelocityChartLayout& layout, ChartFormat format, const ChartFont& font,
                          const std::string& title, std::string& bytes, std::string& problem);
  bool (*render_corner)(const CornerLayout& layout, ChartFormat format, const ChartFont& font,
                        const std::string& title, std::string& bytes, std::string& problem);
};

extern "C" {
// The module's table; it lives as long as the module.
const ChartModule* OrbitplotChartModule();
}

inline constexpr const char kChartModuleSymbol[] = "OrbitplotChartModule";
inline constexpr const char kChartModuleFile[] = "orbitplot-chart.so";
