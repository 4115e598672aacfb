// The figure's face and drawing, through the figure's module (cairo and
// fontconfig live there), loaded by the first FigureFont::Open: commands
// that draw no figure never map cairo and what it binds.
#pragma once

#include <functional>
#include <string>

#include "chart/chart_format.h"
#include "chart/chart_layout.h"
#include "chart/corner_layout.h"
#include "chart/velocity_layout.h"

struct ChartModule;
class ChartFont;

// DejaVu Sans as the figure sets its texts (ChartFont, in the module).
class FigureFont {
 public:
  FigureFont() = default;
  ~FigureFont();
  FigureFont(const FigureFont&) = delete;
  FigureFont& operator=(const FigureFont&) = delete;

  // Loads the module and opens the face. False with `problem` when the
  // module cannot be loaded or DejaVu Sans is not installed.
  bool Open(std::string& problem);
  // Widths of texts as the figure sets them; only after Open.
  TextWidth Measure() const;

  const ChartModule& module() const { return *module_; }
  const ChartFont& font() const { return *font_; }

 private:
  const ChartModule* module_ = nullptr;
  ChartFont* font_ = nullptr;
};

// RenderChart of the module: `layout` drawn in `format` into `bytes`.
bool RenderFigure(const ChartLayout& layout, ChartFormat format, const FigureFont& font,
                  const std::string& title, std::string& bytes, std::string& problem);

// The velocity curve drawn by the module, as RenderFigure draws the chart.
bool RenderVelocityFigure(const VelocityChartLayout& layout, ChartFormat format, const FigureFont& font,
                          const std::string& title, std::string& bytes, std::string& problem);

// The corner plot drawn by the module, as RenderFigure draws the chart.
bool RenderCornerFigure(const CornerLayout& layout, ChartFormat format, const FigureFont& font,
                        const std::string& title, std::string& bytes, std::string& problem);

// Draws a figure into the file at `path`, written whole or not at all. The
// font is opened first, then the file, so that a file that cannot be written
// is found before the drawing; `draw` lays the figure out with the font's
// widths and renders it into `bytes`, or says why not in `problem`. Returns
// kExitOk, or the failure's exit code after its message on standard error
// under `command` ("orbitplot chart"): 1 no font, 4 the file, 70 the drawing.
using FigureDrawing = std::function<bool(const FigureFont& font, std::string& bytes, std::string& problem)>;
int WriteFigureFile(const char* command, const std::string& path, const FigureDrawing& draw);
