// What the figures of the module share in drawing: the palette, the texts,
// and a page drawn on the surface of a format with its bytes handed back.
// Inside the figure's module (and its tests) only.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "chart/chart_draw.h"

struct Colour {
  double r, g, b;
};
constexpr Colour kInk{0, 0, 0};
constexpr Colour kOrbit{0.11, 0.31, 0.61};
constexpr Colour kNodes{0.45, 0.45, 0.45};
constexpr Colour kMark{0.85, 0.33, 0.0};
constexpr Colour kMeasure{0.18, 0.49, 0.20};
constexpr Colour kFlagged{0.78, 0.16, 0.16};
constexpr Colour kBlockEdge{0.6, 0.6, 0.6};
// The orbits of a posterior: the orbit's colour, washed out.
constexpr Colour kFaintOrbit{0.55, 0.66, 0.82};

inline void SetColour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// The page white, and lines drawn with round joins and caps: how every
// figure starts.
inline void BlankPage(cairo_t* cr) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
}

// `t` drawn as outlines of `font`, at its anchor.
void DrawChartText(cairo_t* cr, const ChartFont& font, const ChartText& t);

// A page of `width` x `height` points (pixels for a PNG) in `format`, what
// `draw` puts on it, into `bytes` (replaced). An SVG gets `texts`
// again as invisible text over the outlines, and `title`; a PDF `title` as
// its metadata. False with `problem` when cairo fails.
bool RenderPage(double width, double height, ChartFormat format, const std::string& title,
                const std::vector<ChartText>& texts, const std::function<void(cairo_t*)>& draw,
                std::string& bytes, std::string& problem);
