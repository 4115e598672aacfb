// The laid-out figure drawn with cairo on an SVG, PDF or image surface, in
// DejaVu Sans found by name, its bytes handed back whole for the caller to
// write. Built into the figure's module (chart_module.h), which the program
// loads only when it draws a figure; its tests link it directly.
#pragma once

#include <memory>
#include <string>

#include "chart/chart_format.h"
#include "chart/chart_layout.h"


// The figure's face, DejaVu Sans (regular and bold), found through
// fontconfig by its name; the bold falls back to the regular face.
class ChartFont {
 public:
  ChartFont();
  ~ChartFont();
  ChartFont(const ChartFont&) = delete;
  ChartFont& operator=(const ChartFont&) = delete;

  // False with `problem` when DejaVu Sans is not installed: fontconfig
  // would silently put another face in its place.
  bool Open(std::string& problem);

  // Widths as the figure sets its texts (no hinting, so the same at every
  // size and on every surface).
  double Width(const std::string& text, double size, bool bold) const;
  TextWidth Measure() const;
  // True when the face has a glyph for every character of `text`.
  bool Covers(const std::string& text) const;

  struct Faces;
  const Faces& faces() const { return *faces_; }

 private:
  std::unique_ptr<Faces> faces_;
};

// Draws `layout` in `format` into `bytes` (replaced). An SVG carries its
// texts twice: drawn as outlines, so that it looks the same everywhere, and
// as invisible text over them, so that it can be searched and copied. False
// with `problem` when cairo fails (out of memory, a size it cannot draw).
bool RenderChart(const ChartLayout& layout, ChartFormat format, const ChartFont& font,
                 const std::string& title, std::string& bytes, std::string& problem);
