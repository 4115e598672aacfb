// The layout's routines that the drawing uses too, apart so that the
// figure's module (orbitplot-chart.so) is built with them and takes nothing
// from the program.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "chart/chart_layout.h"

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "−20", five bytes long,
// counts as 3.
size_t CodePoints(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// Takes points on the upright ellipse, then turns them by the angle and moves them to the centre.
// The first point is not repeated at the end, so an outline has to be closed by whoever draws it.
std::vector<PagePoint> EllipsePoints(const PageEllipse& e, int count) {
  std::vector<PagePoint> points;
  points.reserve(count);
  double c = std::cos(e.angle), s = std::sin(e.angle);
  for (int k = 0; k < count; ++k) {
    double t = 2 * std::numbers::pi * k / count;
    double u = e.major * std::cos(t), v = e.minor * std::sin(t);
    points.push_back({e.centre.x + u * c - v * s, e.centre.y + u * s + v * c});
  }
  return points;
}

double EstimatedTextWidth(const std::string& text, double size, bool bold) {
  return CodePoints(text) * size * (bold ? 0.66 : 0.6);
}

// Walks the axes, titles, marks and block in turn, then drops the empty texts, which stand for
// labels without room and titles not given.
std::vector<ChartText> FigureTexts(const ChartLayout& l) {
  std::vector<ChartText> texts;
  for (const std::vector<ChartTick>* axis : {&l.x_ticks, &l.y_ticks})
    for (const ChartTick& t : *axis) texts.push_back(t.text);
  texts.push_back(l.x_title);
  texts.push_back(l.y_title);
  texts.push_back(l.title);
  for (const ChartMark& m : l.marks) texts.push_back(m.label);
  for (const ChartBlockLine& b : l.block_lines) texts.push_back(b.text);
  texts.erase(std::remove_if(texts.begin(), texts.end(), [](const ChartText& t) { return t.text.empty(); }),
              texts.end());
  return texts;
}
