/*
 * Paints a laid-out velocity figure with cairo, taking positions from the layout and scaling line
 * widths, dashes and discs by its em. RenderVelocityChart hands DrawVelocityFigure to RenderPage
 * as the painting callback. The panels' contents go down first, each inside its own clip; frames,
 * legend symbols and texts follow unclipped, on top. The helpers share the context's colour, line
 * width and dash, so dashes and clips are kept between a save and a restore.
 */
#include "chart/velocity_draw.h"

#include <cairo.h>

#include "base/angles.h"
#include "chart/chart_page.h"

namespace {

// The primary in the orbit's blue, the secondary in the marks' orange.
Colour StarColour(bool secondary) { return secondary ? kMark : kOrbit; }

// A measure: a filled disc for the primary, an open one for the secondary,
// so that the two stay apart in grey too.
void Point(cairo_t* cr, PagePoint at, bool secondary, double em) {
  // cairo_arc joins its start to the current point by a line, so the path must be empty here; each
  // caller has just stroked, which empties it.
  cairo_arc(cr, at.x, at.y, (secondary ? 2.6 : 2.4) * em, 0, 2 * kPi);
  if (secondary) {
    // The white fill hides the bar and curve under the ring, and preserves the path so that the
    // same circle can be stroked.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    SetColour(cr, kMark);
    cairo_set_line_width(cr, 1.1 * em);
    cairo_stroke(cr);
  } else {
    SetColour(cr, kOrbit);
    cairo_fill(cr);
  }
}

void Points(cairo_t* cr, const std::vector<VelocityChartPoint>& points, double em) {
  // The bars under every point, each stroked alone.
  cairo_set_line_width(cr, 0.7 * em);
  for (const VelocityChartPoint& p : points) {
    SetColour(cr, StarColour(p.secondary));
    cairo_move_to(cr, p.at.x, p.bar_top);
    cairo_line_to(cr, p.at.x, p.bar_bottom);
    cairo_stroke(cr);
  }
  // A second pass, so that no bar runs over the disc of a neighbouring measure.
  for (const VelocityChartPoint& p : points) Point(cr, p.at, p.secondary, em);
}

// Leaves the dash set in the context, so callers save and restore around it. Butt caps keep the 3
// em gaps whole; square ones would add 0.4 em at each end and cut them to 2.2 em.
void Dashed(cairo_t* cr, double em) {
  double dash[] = {5 * em, 3 * em};
  cairo_set_dash(cr, dash, 2, 0);
  SetColour(cr, kNodes);
  cairo_set_line_width(cr, 0.8 * em);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void HorizontalDash(cairo_t* cr, double from, double to, double y, double em) {
  cairo_save(cr);
  Dashed(cr, em);
  cairo_move_to(cr, from, y);
  cairo_line_to(cr, to, y);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Curve(cairo_t* cr, const std::vector<PagePoint>& curve, Colour colour, double em) {
  // The secondary's curve is empty for a single-lined orbit, and curve[0] below needs a point.
  if (curve.empty()) return;
  cairo_move_to(cr, curve[0].x, curve[0].y);
  for (size_t k = 1; k < curve.size(); ++k) cairo_line_to(cr, curve[k].x, curve[k].y);
  SetColour(cr, colour);
  cairo_set_line_width(cr, 1.4 * em);
  cairo_stroke(cr);
}

// A panel's box with ticks inward on its four sides; `x_ticks` are page x,
// `y_ticks` page y.
void Panel(cairo_t* cr, const PageRect& f, const std::vector<ChartTick>& x_ticks,
           const std::vector<ChartTick>& y_ticks, double length, double em) {
  SetColour(cr, kInk);
  cairo_set_line_width(cr, 0.8 * em);
  // Page y grows downward, so inward is minus at the bottom edge and plus at the top.
  for (const ChartTick& t : x_ticks) {
    cairo_move_to(cr, t.position, f.Bottom());
    cairo_line_to(cr, t.position, f.Bottom() - length);
    cairo_move_to(cr, t.position, f.y);
    cairo_line_to(cr, t.position, f.y + length);
  }
  for (const ChartTick& t : y_ticks) {
    cairo_move_to(cr, f.x, t.position);
    cairo_line_to(cr, f.x + length, t.position);
    cairo_move_to(cr, f.Right(), t.position);
    cairo_line_to(cr, f.Right() - length, t.position);
  }
  cairo_stroke(cr);
  cairo_set_line_width(cr, 0.9 * em);
  cairo_rectangle(cr, f.x, f.y, f.w, f.h);
  cairo_stroke(cr);
}

// The sample line runs 7 em to each side of symbol_at. For gamma these 14 em show a dash of 5, a
// gap of 3, a dash of 5 and 1 em of gap.
void Legend(cairo_t* cr, const VelocityLegendEntry& entry, double em) {
  PagePoint at = entry.symbol_at;
  cairo_save(cr);
  switch (entry.symbol) {
    case VelocityLegendSymbol::kPrimary:
    case VelocityLegendSymbol::kSecondary: {
      bool secondary = entry.symbol == VelocityLegendSymbol::kSecondary;
      SetColour(cr, StarColour(secondary));
      cairo_set_line_width(cr, 1.4 * em);
      cairo_move_to(cr, at.x - 7 * em, at.y);
      cairo_line_to(cr, at.x + 7 * em, at.y);
      cairo_stroke(cr);
      Point(cr, at, secondary, em);
      break;
    }
    case VelocityLegendSymbol::kGamma:
      Dashed(cr, em);
      cairo_move_to(cr, at.x - 7 * em, at.y);
      cairo_line_to(cr, at.x + 7 * em, at.y);
      cairo_stroke(cr);
      break;
  }
  cairo_restore(cr);
}

void DrawVelocityFigure(cairo_t* cr, const VelocityChartLayout& l, const ChartFont& font) {
  const double em = l.em;
  BlankPage(cr);

  cairo_save(cr);
  cairo_rectangle(cr, l.curves.x, l.curves.y, l.curves.w, l.curves.h);
  cairo_clip(cr);
  if (l.gamma_line) HorizontalDash(cr, l.curves.x, l.curves.Right(), l.gamma_y, em);
  // The secondary's curve under the primary's, the measures over both.
  Curve(cr, l.curve2, kMark, em);
  Curve(cr, l.curve1, kOrbit, em);
  Points(cr, l.measured, em);
  cairo_restore(cr);

  cairo_save(cr);
  cairo_rectangle(cr, l.residuals.x, l.residuals.y, l.residuals.w, l.residuals.h);
  cairo_clip(cr);
  HorizontalDash(cr, l.residuals.x, l.residuals.Right(), l.zero_y, em);
  Points(cr, l.residual, em);
  cairo_restore(cr);

  // Drawn after the clips are lifted, since half of the frame's line lies beyond the panel's edge
  // and would be cut off.
  Panel(cr, l.curves, l.phase_ticks, l.velocity_ticks, l.tick_length, em);
  Panel(cr, l.residuals, l.phase_ticks, l.residual_ticks, l.tick_length, em);
  for (const VelocityLegendEntry& entry : l.legend) Legend(cr, entry, em);
  SetColour(cr, kInk);
  for (const ChartText& t : l.texts) DrawChartText(cr, font, t);
}

}  // namespace

bool RenderVelocityChart(const VelocityChartLayout& layout, ChartFormat format, const ChartFont& font,
                         const std::string& title, std::string& bytes, std::string& problem) {
  return RenderPage(layout.width, layout.height, format, title, layout.texts,
                    [&](cairo_t* cr) { DrawVelocityFigure(cr, layout, font); }, bytes, problem);
}
