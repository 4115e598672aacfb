/*
 * Turns a laid-out chart into the bytes of an SVG, PDF or PNG with cairo. RenderChart hands a
 * drawing callback to RenderPage, which makes the surface, runs the callback, finishes the surface
 * and gathers its bytes through AppendBytes; an SVG then gets an invisible copy of its texts.
 * DrawFigure paints from back to front, so the order of its steps decides what covers what.
 * ChartFont owns the faces and a small context for measuring, which Open must set up first: before
 * that the faces are null and widths are only estimated.
 */
#include "base/angles.h"
#include "chart/chart_draw.h"
#include "chart/chart_page.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr char kFamily[] = "DejaVu Sans";

// A face of `kFamily` from a pattern of its file alone, so that no hinting
// or antialiasing of the system's configuration comes with it.
cairo_font_face_t* FindFace(bool bold, bool& is_family) {
  // Tells through `is_family` whether the match really is the wanted font. A returned face belongs
  // to the caller, who releases it with cairo_font_face_destroy; null means there is none to use.
  is_family = false;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // FcFontMatch expects both substitutions first: the configuration's rules, then defaults for
  // whatever the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return nullptr;
  FcChar8* family = nullptr;
  // Fontconfig answers with its nearest font when the wanted one is missing, and a font may carry
  // several family names, so each name is compared until the index runs out.
  for (int k = 0; FcPatternGetString(match, FC_FAMILY, k, &family) == FcResultMatch; ++k)
    if (std::strcmp(reinterpret_cast<const char*>(family), kFamily) == 0) is_family = true;
  int weight = 0;
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  // A regular file offered for a bold request is refused: its weight of 80 is below
  // FC_WEIGHT_BOLD, 200, so no face is built from it.
  if (bold && weight < FC_WEIGHT_BOLD) is_family = false;
  // `file` points into `match`, which therefore has to live until `plain` is built.
  FcChar8* file = nullptr;
  int index = 0;
  cairo_font_face_t* face = nullptr;
  if (is_family && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPattern* plain = FcPatternBuild(nullptr, FC_FILE, FcTypeString, file, FC_INDEX, FcTypeInteger,
                                      index, static_cast<char*>(nullptr));
    if (plain != nullptr) {
      face = cairo_ft_font_face_create_for_pattern(plain);
      FcPatternDestroy(plain);
    }
  }
  FcPatternDestroy(match);
  // cairo reports a failure as an object in an error state, not as null; it is turned into the
  // null that Open and UseFont test for.
  if (face != nullptr && cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    face = nullptr;
  }
  return face;
}

// Declared ahead because DrawChartText calls it, while its body needs ChartFont::Faces, defined
// further down.
void UseFont(cairo_t* cr, const ChartFont& font, double size, bool bold);

// cairo's write callback: `closure` is the string that gathers the output, piece after piece. A
// failed allocation becomes a status, since an exception must not unwind through cairo's C code.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
}

// ---------------------------------------------------------------------------
// Drawing

}  // namespace

void DrawChartText(cairo_t* cr, const ChartFont& font, const ChartText& t) {
  if (t.text.empty()) return;
  UseFont(cr, font, t.size, t.bold);
  double w = font.Width(t.text, t.size, t.bold);
  // The anchor becomes a shift along the baseline: for a width of 40 it is 0 at the start, -20 in
  // the middle and -40 at the end.
  double shift = t.anchor == TextAnchor::kStart ? 0 : t.anchor == TextAnchor::kMiddle ? -w / 2 : -w;
  // The origin moves to the anchor before the turn, so the shift follows the text's own direction:
  // a vertical text reads upwards and a negative shift moves it down the page.
  cairo_save(cr);
  cairo_translate(cr, t.at.x, t.at.y);
  if (t.vertical) cairo_rotate(cr, -kPi / 2);
  cairo_move_to(cr, shift, 0);
  cairo_show_text(cr, t.text.c_str());
  cairo_restore(cr);
}

namespace {

// Ten points 36 degrees apart alternate between the two radii. With y growing downwards, k = 0
// lies straight up at -90 degrees on `outer` and k = 1 at -54 degrees on `inner`. Only the path is
// made; the caller paints it.
void Star(cairo_t* cr, PagePoint at, double outer) {
  double inner = outer * 0.42;
  for (int k = 0; k < 10; ++k) {
    double r = k % 2 == 0 ? outer : inner, a = -kPi / 2 + k * kPi / 5;
    double x = at.x + r * std::cos(a), y = at.y + r * std::sin(a);
    if (k == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

// Leaves a closed path with its corners `r` from the centre, for the caller to paint.
void Diamond(cairo_t* cr, PagePoint at, double r) {
  cairo_move_to(cr, at.x, at.y - r);
  cairo_line_to(cr, at.x + r, at.y);
  cairo_line_to(cr, at.x, at.y + r);
  cairo_line_to(cr, at.x - r, at.y);
  cairo_close_path(cr);
}

void Periastron(cairo_t* cr, PagePoint at, double em) {
  Diamond(cr, at, 4 * em);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // The path is kept for the outline; a plain cairo_fill would clear it and the stroke would draw
  // nothing.
  cairo_fill_preserve(cr);
  SetColour(cr, kOrbit);
  cairo_set_line_width(cr, 1.3 * em);
  cairo_stroke(cr);
}

// A flagged measure is a ring with a white inside that hides the lines beneath, any other a solid
// disc. cairo_arc draws a line from the current point if there is one, so callers must come with
// an empty path.
void Measure(cairo_t* cr, PagePoint at, bool flagged, double em) {
  if (flagged) {
    cairo_arc(cr, at.x, at.y, 2.6 * em, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    SetColour(cr, kFlagged);
    cairo_set_line_width(cr, 1.1 * em);
    cairo_stroke(cr);
  } else {
    cairo_arc(cr, at.x, at.y, 2.2 * em, 0, 2 * kPi);
    SetColour(cr, kMeasure);
    cairo_fill(cr);
  }
}

// A 68 % region: a light wash of the marks' colour within a thin line of it.
// Drawn as a polygon of its points, so that a region with no width (one
// element's error alone may move the position along a line) is still a
// stroke.
void Region(cairo_t* cr, const PageEllipse& region, double em) {
  // The first point is read without a test, so EllipsePoints must return at least one.
  std::vector<PagePoint> round = EllipsePoints(region, 96);
  cairo_move_to(cr, round[0].x, round[0].y);
  for (size_t k = 1; k < round.size(); ++k) cairo_line_to(cr, round[k].x, round[k].y);
  cairo_close_path(cr);
  // Each region is filled by a call of its own, so washes that overlap add up: two of them give 1
  // - 0.82 * 0.82, about 0.33.
  cairo_set_source_rgba(cr, kMark.r, kMark.g, kMark.b, 0.18);
  cairo_fill_preserve(cr);
  SetColour(cr, kMark);
  cairo_set_line_width(cr, 0.8 * em);
  cairo_stroke(cr);
}

// The dash stays set on the context and would break up every later stroke, so callers put this
// between cairo_save and cairo_restore.
void NodesDash(cairo_t* cr, double em) {
  double dash[] = {5 * em, 3 * em};
  cairo_set_dash(cr, dash, 2, 0);
  SetColour(cr, kNodes);
  cairo_set_line_width(cr, 0.8 * em);
}

// Each tick is drawn on both opposite sides of the frame, pointing inwards, and all of them are
// stroked as one path.
void Ticks(cairo_t* cr, const ChartLayout& l) {
  const PageRect& f = l.frame;
  SetColour(cr, kInk);
  cairo_set_line_width(cr, 0.8 * l.em);
  for (const ChartTick& t : l.x_ticks) {
    cairo_move_to(cr, t.position, f.Bottom());
    cairo_line_to(cr, t.position, f.Bottom() - l.tick_length);
    cairo_move_to(cr, t.position, f.y);
    cairo_line_to(cr, t.position, f.y + l.tick_length);
  }
  for (const ChartTick& t : l.y_ticks) {
    cairo_move_to(cr, f.x, t.position);
    cairo_line_to(cr, f.x + l.tick_length, t.position);
    cairo_move_to(cr, f.Right(), t.position);
    cairo_line_to(cr, f.Right() - l.tick_length, t.position);
  }
  cairo_stroke(cr);
}

void LegendSymbolAt(cairo_t* cr, const ChartBlockLine& line, double em) {
  PagePoint at = line.symbol_at;
  switch (line.symbol) {
    case LegendSymbol::kNone:
      break;
    case LegendSymbol::kPeriastron:
      Periastron(cr, at, em);
      break;
    case LegendSymbol::kNodes:
      cairo_save(cr);
      NodesDash(cr, em);
      cairo_move_to(cr, at.x - 7 * em, at.y);
      cairo_line_to(cr, at.x + 7 * em, at.y);
      cairo_stroke(cr);
      cairo_restore(cr);
      break;
    case LegendSymbol::kFaintOrbit:
      SetColour(cr, kFaintOrbit);
      cairo_set_line_width(cr, 0.6 * em);
      cairo_move_to(cr, at.x - 7 * em, at.y + 2 * em);
      // An arch from one Bezier curve: with ends 2 em below `at` and control points 3 em above it,
      // the top lies at (2 - 9 - 9 + 2) / 8 = -1.75 em, just above `at`.
      cairo_curve_to(cr, at.x - 2 * em, at.y - 3 * em, at.x + 2 * em, at.y - 3 * em, at.x + 7 * em, at.y + 2 * em);
      cairo_stroke(cr);
      break;
    case LegendSymbol::kRegion: {
      PageEllipse symbol;
      symbol.centre = at;
      symbol.major = 6 * em;
      symbol.minor = 3.5 * em;
      Region(cr, symbol, em);
      cairo_arc(cr, at.x, at.y, 2 * em, 0, 2 * kPi);
      SetColour(cr, kMark);
      cairo_fill(cr);
      break;
    }
    case LegendSymbol::kMeasure:
    case LegendSymbol::kFlagged: {
      // The line comes before the point at its left end, the same stacking as the O - C marks of
      // DrawFigure.
      bool flagged = line.symbol == LegendSymbol::kFlagged;
      SetColour(cr, flagged ? kFlagged : kMeasure);
      cairo_set_line_width(cr, 0.7 * em);
      cairo_move_to(cr, at.x - 2 * em, at.y);
      cairo_line_to(cr, at.x + 6 * em, at.y);
      cairo_stroke(cr);
      Measure(cr, {at.x - 2 * em, at.y}, flagged, em);
      break;
    }
  }
}

void DrawFigure(cairo_t* cr, const ChartLayout& l, const ChartFont& font) {
  double em = l.em;
  const PageRect& f = l.frame;
  BlankPage(cr);

  // Everything up to the matching restore is clipped to the frame, so curves and marks that run
  // past it are cut. The border is stroked after that restore, as half its width lies outside the
  // clip.
  cairo_save(cr);
  cairo_rectangle(cr, f.x, f.y, f.w, f.h);
  cairo_clip(cr);
  if (l.node_line) {
    cairo_save(cr);
    NodesDash(cr, em);
    // Other caps would lengthen each 5 em dash into the 3 em gap after it.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, l.node_from.x, l.node_from.y);
    cairo_line_to(cr, l.node_to.x, l.node_to.y);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  // A posterior's orbits under everything, each stroked alone (see the
  // O - C lines below).
  SetColour(cr, kFaintOrbit);
  cairo_set_line_width(cr, 0.5 * em);
  for (const std::vector<PagePoint>& orbit : l.faint_orbits) {
    if (orbit.empty()) continue;
    cairo_move_to(cr, orbit[0].x, orbit[0].y);
    for (size_t k = 1; k < orbit.size(); ++k) cairo_line_to(cr, orbit[k].x, orbit[k].y);
    cairo_close_path(cr);
    cairo_stroke(cr);
  }
  if (!l.curve.empty()) {
    cairo_move_to(cr, l.curve[0].x, l.curve[0].y);
    for (size_t k = 1; k < l.curve.size(); ++k) cairo_line_to(cr, l.curve[k].x, l.curve[k].y);
    cairo_close_path(cr);
    SetColour(cr, kOrbit);
    cairo_set_line_width(cr, 1.4 * em);
    cairo_stroke(cr);
  }
  // The regions under the measures and the marks, which stay clear on them;
  // the clouds of the posterior's orbits under the regions' lines.
  cairo_set_source_rgba(cr, kMark.r, kMark.g, kMark.b, 0.4);
  for (const ChartMark& m : l.marks)
    for (const PagePoint& p : m.cloud) {
      // Without a new sub-path, cairo_arc would join each dot to the one before it by a line.
      cairo_new_sub_path(cr);
      cairo_arc(cr, p.x, p.y, 1.6 * em, 0, 2 * kPi);
    }
  // One fill for all the dots, so where they overlap the colour stays at 0.4 and does not build
  // up.
  cairo_fill(cr);
  for (const ChartMark& m : l.marks)
    if (m.has_region) Region(cr, m.region, em);
  // O - C: the measures' lines first, their points over them, the flagged
  // ones last so that they stay visible among many.
  // Each line is stroked alone: one path of many crossing lines costs the
  // rasteriser their crossings, quadratic in their number.
  cairo_set_line_width(cr, 0.7 * em);
  for (bool flagged : {false, true}) {
    SetColour(cr, flagged ? kFlagged : kMeasure);
    for (const ChartObservationMark& o : l.observations)
      if (o.flagged == flagged) {
        cairo_move_to(cr, o.measured.x, o.measured.y);
        cairo_line_to(cr, o.computed.x, o.computed.y);
        cairo_stroke(cr);
      }
  }
  for (bool flagged : {false, true})
    for (const ChartObservationMark& o : l.observations)
      if (o.flagged == flagged) Measure(cr, o.measured, flagged, em);

  // The direction of motion.
  PagePoint d = l.arrow_dir, n{-d.y, d.x}, a = l.arrow_at;
  // `d` points along the motion and `n` across it. For d = (1, 0), n is (0, 1): the tip lies 7 em
  // ahead, the barbs 6 em behind and 4.5 em to either side, the notch 3 em behind. These lengths
  // hold only while `d` is a unit vector.
  cairo_move_to(cr, a.x + 7 * em * d.x, a.y + 7 * em * d.y);
  cairo_line_to(cr, a.x - 6 * em * d.x + 4.5 * em * n.x, a.y - 6 * em * d.y + 4.5 * em * n.y);
  cairo_line_to(cr, a.x - 3 * em * d.x, a.y - 3 * em * d.y);
  cairo_line_to(cr, a.x - 6 * em * d.x - 4.5 * em * n.x, a.y - 6 * em * d.y - 4.5 * em * n.y);
  cairo_close_path(cr);
  SetColour(cr, kOrbit);
  cairo_fill(cr);

  // The leaders of labels that stand off their marks.
  SetColour(cr, kMark);
  cairo_set_line_width(cr, 0.5 * em);
  for (const ChartMark& m : l.marks)
    if (m.leader) {
      cairo_move_to(cr, m.leader_from.x, m.leader_from.y);
      cairo_line_to(cr, m.leader_to.x, m.leader_to.y);
      cairo_stroke(cr);
    }
  // A mark at the periastron stays under its symbol; its year says when.
  for (const ChartMark& m : l.marks) {
    cairo_arc(cr, m.at.x, m.at.y, 3 * em, 0, 2 * kPi);
    SetColour(cr, kMark);
    cairo_fill(cr);
  }
  Periastron(cr, l.periastron, em);
  Star(cr, l.origin, 5.5 * em);
  SetColour(cr, kInk);
  cairo_fill(cr);

  // The elements and the legend, over anything beneath.
  cairo_rectangle(cr, l.block.x, l.block.y, l.block.w, l.block.h);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  SetColour(cr, kBlockEdge);
  cairo_set_line_width(cr, 0.6 * em);
  cairo_stroke(cr);
  for (const ChartBlockLine& line : l.block_lines) LegendSymbolAt(cr, line, em);
  cairo_restore(cr);

  Ticks(cr, l);
  SetColour(cr, kInk);
  cairo_set_line_width(cr, 0.9 * em);
  cairo_rectangle(cr, f.x, f.y, f.w, f.h);
  cairo_stroke(cr);

  // DrawChartText sets no colour itself, so this one serves all the texts.
  SetColour(cr, kInk);
  // RenderChart passes the same FigureTexts to the SVG's invisible layer, which keeps the drawn
  // and the searchable texts alike.
  for (const ChartText& t : FigureTexts(l)) DrawChartText(cr, font, t);
}

// ---------------------------------------------------------------------------
// The SVG's text layer

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Going byte by byte keeps UTF-8 whole: the bytes of a longer character are all 0x80 or above
    // and pass unchanged. A control byte such as 0x07 becomes U+FFFD, written as its three bytes.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control bytes are not allowed in XML 1.0: a name may hold them.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += "\xEF\xBF\xBD";
        else
          out += c;
    }
  }
  return out;
}

// Zero opacity hides the texts but leaves them selectable. The viewer does the anchoring, so no
// width is needed here.
std::string TextLayer(const std::vector<ChartText>& texts) {
  std::string layer = "<g id=\"text\" font-family=\"DejaVu Sans\" fill=\"#000\" fill-opacity=\"0\">\n";
  char number[160];
  for (const ChartText& t : texts) {
    if (t.text.empty()) continue;
    const char* anchor = t.anchor == TextAnchor::kStart ? "start" : t.anchor == TextAnchor::kMiddle ? "middle" : "end";
    // Only numbers and fixed attributes go through the bounded buffer; the text itself, of any
    // length, is appended to the string.
    std::snprintf(number, sizeof number, "<text x=\"%.2f\" y=\"%.2f\" font-size=\"%.2f\" text-anchor=\"%s\"",
                  t.at.x, t.at.y, t.size, anchor);
    layer += number;
    if (t.bold) layer += " font-weight=\"bold\"";
    if (t.vertical) {
      // Turns about the text's own anchor, which matches the translation and quarter turn in
      // DrawChartText.
      std::snprintf(number, sizeof number, " transform=\"rotate(-90 %.2f %.2f)\"", t.at.x, t.at.y);
      layer += number;
    }
    layer += ">" + XmlEscaped(t.text) + "</text>\n";
  }
  return layer + "</g>\n";
}

// Cairo ends an SVG with "</svg>": the layer goes just before it.
bool AddTextLayer(std::string& svg, const std::vector<ChartText>& texts, const std::string& title) {
  size_t end = svg.rfind("</svg>");
  // `svg` is left as it was, and RenderPage reports the failure.
  if (end == std::string::npos) return false;
  std::string head = title.empty() ? "" : "<title>" + XmlEscaped(title) + "</title>\n";
  svg.insert(end, head + TextLayer(texts));
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

struct ChartFont::Faces {
  // All four are null until Open sets them, and ~ChartFont releases those that are set. A null
  // `bold` is allowed, as UseFont then takes `regular`.
  cairo_font_face_t* regular = nullptr;
  cairo_font_face_t* bold = nullptr;
  // One pixel is enough, since texts are only measured on it.
  cairo_surface_t* scratch = nullptr;
  cairo_t* measure = nullptr;
};

namespace {

// Both drawing and measuring set their font here, so the widths that place a text agree with the
// text as drawn. A change to the options must stay common to both.
void UseFont(cairo_t* cr, const ChartFont& font, double size, bool bold) {
  const ChartFont::Faces& f = font.faces();
  cairo_set_font_face(cr, bold && f.bold != nullptr ? f.bold : f.regular);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  // cairo has taken its own copy of the options by now.
  cairo_font_options_destroy(options);
}

}  // namespace

ChartFont::ChartFont() : faces_(new Faces) {}

// Defined where Faces is complete, which the unique_ptr needs in order to delete it; the header
// only declares it.
ChartFont::~ChartFont() {
  if (faces_->measure != nullptr) cairo_destroy(faces_->measure);
  if (faces_->scratch != nullptr) cairo_surface_destroy(faces_->scratch);
  if (faces_->bold != nullptr) cairo_font_face_destroy(faces_->bold);
  if (faces_->regular != nullptr) cairo_font_face_destroy(faces_->regular);
}

bool ChartFont::Open(std::string& problem) {
  if (faces_->regular != nullptr) return true;
  bool found = false, bold_found = false;
  faces_->regular = FindFace(false, found);
  if (faces_->regular == nullptr) {
    problem = std::string("the font ") + kFamily +
              " is not installed (Debian: fonts-dejavu-core; make deps installs it)";
    return false;
  }
  faces_->bold = FindFace(true, bold_found);
  faces_->scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  faces_->measure = cairo_create(faces_->scratch);
  // cairo_create never returns null, and a failed surface passes its error on to the context, so
  // this one test covers both.
  if (cairo_status(faces_->measure) != CAIRO_STATUS_SUCCESS) {
    problem = std::string("cannot measure texts: ") + cairo_status_to_string(cairo_status(faces_->measure));
    return false;
  }
  return true;
}

double ChartFont::Width(const std::string& text, double size, bool bold) const {
  if (faces_->measure == nullptr) return EstimatedTextWidth(text, size, bold);
  // The context is shared by all calls and may hold another size or weight from the last one, so
  // the font is set anew. Though const, this changes that context: one ChartFont must not measure
  // in two threads at once.
  UseFont(faces_->measure, *this, size, bold);
  cairo_text_extents_t extents;
  cairo_text_extents(faces_->measure, text.c_str(), &extents);
  // The advance, not the width of the ink, so spaces at the ends count too.
  return extents.x_advance;
}

// Sets the text in the regular face and looks for glyph 0, which stands for a missing character.
// An empty text has no glyphs and gives true once the font is open; text that is not valid UTF-8
// makes the conversion fail and gives false.
bool ChartFont::Covers(const std::string& text) const {
  if (faces_->measure == nullptr) return false;
  UseFont(faces_->measure, *this, 10, false);
  // Still owned by the context, so it is not destroyed here; the glyph array below is allocated by
  // cairo and is.
  cairo_scaled_font_t* scaled = cairo_get_scaled_font(faces_->measure);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, text.c_str(), static_cast<int>(text.size()), &glyphs,
                                       &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
    return false;
  bool all = true;
  for (int k = 0; k < count; ++k) all = all && glyphs[k].index != 0;
  cairo_glyph_free(glyphs);
  return all;
}

// The returned function keeps a pointer to this ChartFont, which must outlive it.
TextWidth ChartFont::Measure() const {
  return [this](const std::string& text, double size, bool bold) { return Width(text, size, bold); };
}

// The callback may capture by reference because RenderPage runs it before returning.
bool RenderChart(const ChartLayout& layout, ChartFormat format, const ChartFont& font,
                 const std::string& title, std::string& bytes, std::string& problem) {
  return RenderPage(layout.width, layout.height, format, title, FigureTexts(layout),
                    [&](cairo_t* cr) { DrawFigure(cr, layout, font); }, bytes, problem);
}

bool RenderPage(double width, double height, ChartFormat format, const std::string& title,
                const std::vector<ChartText>& texts, const std::function<void(cairo_t*)>& draw,
                std::string& bytes, std::string& problem) {
  // AppendBytes only ever adds to the string, so old content has to go first.
  bytes.clear();
  cairo_surface_t* surface = nullptr;
  switch (format) {
    case ChartFormat::kSvg:
      surface = cairo_svg_surface_create_for_stream(AppendBytes, &bytes, width, height);
      break;
    case ChartFormat::kPdf:
      surface = cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, width, height);
      if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        if (!title.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "orbitplot");
      }
      break;
    case ChartFormat::kPng:
      // An image has whole pixels, so the size is rounded: 640.4 gives 640 and 640.5 gives 641.
      // SVG and PDF take the size as it is.
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(width)),
                                           static_cast<int>(std::lround(height)));
      break;
  }
  // An error of the surface carries over to the context, where drawing calls then do nothing, so
  // one look at the status after `draw` is enough.
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS && format == ChartFormat::kPng)
    status = cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes);
  // SVG and PDF may write their last bytes only now, so `bytes` is complete, and the surface's
  // status final, after this call. An earlier error is kept as the one to report.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    problem = std::string("cannot draw the chart: ") + cairo_status_to_string(status);
    // Output cut short by the error is dropped, so a false return comes with no bytes.
    bytes.clear();
    return false;
  }
  // Has to follow the finish, as the closing tag is not sure to be in `bytes` before it.
  if (format == ChartFormat::kSvg && !AddTextLayer(bytes, texts, title)) {
    problem = "cannot draw the chart: the SVG has no end";
    bytes.clear();
    return false;
  }
  return true;
}
