// The corner plot (corner_layout.h) drawn with cairo in the sky chart's
// style, in the figure's module.
#pragma once

#include <string>

#include "chart/chart_draw.h"
#include "chart/corner_layout.h"

// Draws `layout` in `format` into `bytes` (replaced); an SVG carries its
// texts as the sky chart's does. False with `problem` when cairo fails.
bool RenderCornerChart(const CornerLayout& layout, ChartFormat format, const ChartFont& font,
                       const std::string& title, std::string& bytes, std::string& problem);
