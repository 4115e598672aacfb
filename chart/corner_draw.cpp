/*
 * Paints a laid-out corner plot from back to front: the histograms, the pair panels, the tick
 * marks and last the texts. Positions come ready from the layout in page points, while line
 * widths, dashes and dot sizes are scaled here by its em. Each panel is clipped to its box between
 * a save and a restore, and its frame is stroked after the restore so that the clip does not cut
 * away the outer half of the line.
 */
#include "chart/corner_draw.h"

#include <cairo.h>

#include "base/angles.h"
#include "chart/chart_page.h"

namespace {

// Strokes all the segments as one path, in the colour and line width the caller has set.
void Segments(cairo_t* cr, const std::vector<PageSegment>& segments) {
  for (const PageSegment& s : segments) {
    cairo_move_to(cr, s.from.x, s.from.y);
    cairo_line_to(cr, s.to.x, s.to.y);
  }
  cairo_stroke(cr);
}

void Frame(cairo_t* cr, const PageRect& box, double em) {
  SetColour(cr, kInk);
  cairo_set_line_width(cr, 0.8 * em);
  cairo_rectangle(cr, box.x, box.y, box.w, box.h);
  cairo_stroke(cr);
}

void DrawCorner(cairo_t* cr, const CornerLayout& l, const ChartFont& font) {
  const double em = l.em;
  BlankPage(cr);
  for (const CornerHistogram& h : l.histograms) {
    cairo_save(cr);
    cairo_rectangle(cr, h.box.x, h.box.y, h.box.w, h.box.h);
    cairo_clip(cr);
    // The bars as one outline, washed under it.
    cairo_move_to(cr, h.edges.front(), h.box.Bottom());
    // Needs one more edge than tops: bar b spans edges b to b + 1.
    for (size_t b = 0; b < h.tops.size(); ++b) {
      cairo_line_to(cr, h.edges[b], h.tops[b]);
      cairo_line_to(cr, h.edges[b + 1], h.tops[b]);
    }
    cairo_line_to(cr, h.edges.back(), h.box.Bottom());
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, kOrbit.r, kOrbit.g, kOrbit.b, 0.15);
    // The path is kept for the stroke that outlines it.
    cairo_fill_preserve(cr);
    SetColour(cr, kOrbit);
    cairo_set_line_width(cr, 1.0 * em);
    cairo_stroke(cr);
    // The median, and the 68 % interval dashed.
    SetColour(cr, kMark);
    cairo_set_line_width(cr, 0.9 * em);
    cairo_move_to(cr, h.median, h.box.y);
    cairo_line_to(cr, h.median, h.box.Bottom());
    cairo_stroke(cr);
    const double dash[] = {3 * em, 2 * em};
    // The dash lasts until the restore below, so the frame comes out solid.
    cairo_set_dash(cr, dash, 2, 0);
    for (double x : {h.low68, h.high68}) {
      cairo_move_to(cr, x, h.box.y);
      cairo_line_to(cr, x, h.box.Bottom());
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    Frame(cr, h.box, em);
  }
  for (const CornerPair& p : l.pairs) {
    cairo_save(cr);
    cairo_rectangle(cr, p.box.x, p.box.y, p.box.w, p.box.h);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, kOrbit.r, kOrbit.g, kOrbit.b, 0.25);
    for (const PagePoint& q : p.points) {
      // Without a new sub-path, cairo would join each dot to the one before by a line.
      cairo_new_sub_path(cr);
      cairo_arc(cr, q.x, q.y, 0.8 * em, 0, 2 * kPi);
    }
    // One fill for all the dots: where they overlap, the colour does not grow darker.
    cairo_fill(cr);
    SetColour(cr, kOrbit);
    cairo_set_line_width(cr, 0.8 * em);
    Segments(cr, p.contour95);
    cairo_set_line_width(cr, 1.4 * em);
    Segments(cr, p.contour68);
    cairo_restore(cr);
    Frame(cr, p.box, em);
  }
  SetColour(cr, kInk);
  cairo_set_line_width(cr, 0.8 * em);
  for (const CornerTickMark& t : l.ticks) {
    cairo_move_to(cr, t.from.x, t.from.y);
    cairo_line_to(cr, t.to.x, t.to.y);
  }
  cairo_stroke(cr);
  for (const ChartText& t : l.texts) DrawChartText(cr, font, t);
}

}  // namespace

bool RenderCornerChart(const CornerLayout& layout, ChartFormat format, const ChartFont& font,
                       const std::string& title, std::string& bytes, std::string& problem) {
  return RenderPage(layout.width, layout.height, format, title, layout.texts,
                    [&](cairo_t* cr) { DrawCorner(cr, layout, font); }, bytes, problem);
}
