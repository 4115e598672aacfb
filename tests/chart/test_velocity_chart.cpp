// The velocity curve's figure: its layout (where the curves, the measures
// and their bars, the γ line and the residuals go) and its drawing as an SVG
// whose texts and shapes other programs read.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "chart/chart_draw.h"
#include "chart/velocity_draw.h"
#include "chart/velocity_layout.h"
#include "svg_texts.h"

namespace {

// A double-lined curve shaped as a velocity curve: γ ± K over a turn.
VelocityChartInput Input(double width, double height, bool double_lined, double gamma = -9.5) {
  VelocityChartInput in;
  in.width = width;
  in.height = height;
  in.gamma = gamma;
  in.double_lined = double_lined;
  in.title = "HIP 111170";
  in.elements = "P = 1.7314 y   e = 0.366   K1 = 11.1   K2 = 20.8   \xCE\xB3 = \xE2\x88\x92" "9.56 km/s";
  for (int k = 0; k <= 100; ++k) {
    double phase = k / 100.0, f = std::cos(2 * M_PI * phase);
    in.phases.push_back(phase);
    in.rv1.push_back(gamma - 11 * f);
    in.rv2.push_back(gamma + 21 * f);
  }
  return in;
}

const TextWidth kEstimate = EstimatedTextWidth;

// Page y of velocity `v` in the upper panel, from two of its ticks.
double VelocityY(const VelocityChartLayout& l, double v) {
  const ChartTick &a = l.velocity_ticks.front(), &b = l.velocity_ticks.back();
  return a.position + (v - a.value) * (b.position - a.position) / (b.value - a.value);
}

struct LayoutCase {
  const char* name;
  double width, height;
  bool double_lined;
  double gamma;
};

TEST(VelocityChartLayout, PanelsCurvesAndMeasuresWhereTheyBelong) {
  const LayoutCase cases[] = {
      {"double-lined 600x600", 600, 600, true, -9.5},
      {"single-lined 600x600", 600, 600, false, 30},
      {"narrow and tall", 250, 900, true, 0},
      {"wide and low", 1400, 400, true, 120},
      {"large", 3000, 2400, false, -250},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    VelocityChartInput in = Input(c.width, c.height, c.double_lined, c.gamma);
    in.measures = {{0.0, c.gamma - 11, 1.5, 0.0, false},
                   {0.5, c.gamma + 11 + 2, 1.0, 2.0, false},
                   {0.25, c.gamma + 3, 4.0, -1.0, true}};
    const VelocityChartLayout l = LayOutVelocityChart(in, kEstimate);
    const PageRect page{0, 0, c.width, c.height};
    // Both panels on the page, the residuals under the curves, one width.
    for (const PageRect* panel : {&l.curves, &l.residuals}) {
      EXPECT_GT(panel->w, 0);
      EXPECT_GT(panel->h, 0);
      EXPECT_TRUE(page.Contains({panel->x, panel->y}) && page.Contains({panel->Right(), panel->Bottom()}));
    }
    EXPECT_GT(l.residuals.y, l.curves.Bottom());
    EXPECT_GT(l.curves.h, 2 * l.residuals.h);
    EXPECT_DOUBLE_EQ(l.residuals.x, l.curves.x);
    EXPECT_DOUBLE_EQ(l.residuals.w, l.curves.w);
    // Phase 0 and 1 at the panels' edges.
    ASSERT_FALSE(l.phase_ticks.empty());
    EXPECT_DOUBLE_EQ(l.phase_ticks.front().position, l.curves.x);
    EXPECT_NEAR(l.phase_ticks.back().position, l.curves.Right(), 1e-9);
    EXPECT_EQ(l.phase_ticks.back().label, "1.0");
    // The curves span the panel's width; the secondary's only when
    // double-lined, and opposite in sign to the primary's about γ.
    ASSERT_EQ(l.curve1.size(), in.phases.size());
    EXPECT_EQ(l.curve2.size(), c.double_lined ? in.phases.size() : 0u);
    EXPECT_NEAR(l.curve1.front().x, l.curves.x, 1e-9);
    EXPECT_NEAR(l.curve1.back().x, l.curves.Right(), 1e-9);
    EXPECT_NEAR(l.curve1[0].y, VelocityY(l, c.gamma - 11), 1e-6);
    if (c.double_lined) {
      EXPECT_LT(l.curve2[0].y, l.gamma_y);
    }
    EXPECT_GT(l.curve1[0].y, l.gamma_y);
    EXPECT_NEAR(l.gamma_y, VelocityY(l, c.gamma), 1e-6);
    for (const std::vector<PagePoint>* curve : {&l.curve1, &l.curve2})
      for (const PagePoint& p : *curve) EXPECT_TRUE(l.curves.Contains(p)) << p.x << " " << p.y;
    // Each measure at its phase and velocity, its bar ± its error about it,
    // its residual in the lower panel at its O - C.
    ASSERT_EQ(l.measured.size(), in.measures.size());
    ASSERT_EQ(l.residual.size(), in.measures.size());
    const double per_kms = VelocityY(l, 0) - VelocityY(l, 1);
    for (size_t k = 0; k < in.measures.size(); ++k) {
      const VelocityChartMeasure& m = in.measures[k];
      const VelocityChartPoint &p = l.measured[k], &r = l.residual[k];
      EXPECT_NEAR(p.at.x, l.curves.x + m.phase * l.curves.w, 1e-9);
      EXPECT_NEAR(p.at.y, VelocityY(l, m.rv), 1e-6);
      EXPECT_NEAR(p.bar_bottom - p.bar_top, 2 * m.error * per_kms, 1e-6);
      EXPECT_NEAR((p.bar_top + p.bar_bottom) / 2, p.at.y, 1e-6);
      EXPECT_TRUE(l.curves.Contains({p.at.x, p.bar_top}) && l.curves.Contains({p.at.x, p.bar_bottom}));
      EXPECT_TRUE(l.residuals.Contains({r.at.x, r.bar_top}) && l.residuals.Contains({r.at.x, r.bar_bottom}));
      EXPECT_DOUBLE_EQ(r.at.x, p.at.x);
      EXPECT_EQ(r.secondary, m.secondary);
      EXPECT_EQ(r.at.y < l.zero_y, m.o_c > 0);
    }
    // No two texts overlap, and every one is on the page.
    for (size_t a = 0; a < l.texts.size(); ++a) {
      const PageRect& box = l.texts[a].box;
      EXPECT_TRUE(page.Contains({box.x, box.y}) && page.Contains({box.Right(), box.Bottom()})) << l.texts[a].text;
      for (size_t b = a + 1; b < l.texts.size(); ++b)
        EXPECT_FALSE(box.Overlaps(l.texts[b].box)) << l.texts[a].text << " / " << l.texts[b].text;
    }
  }
}

TEST(VelocityChartLayout, TheLegendNamesTheStarsThatAreThere) {
  struct Case {
    const char* name;
    bool double_lined, secondary_measure;
    std::vector<std::string> legend;
  };
  const std::string gamma = "\xCE\xB3, the systemic velocity";
  const Case cases[] = {
      {"single-lined", false, false, {"primary", gamma}},
      {"double-lined", true, false, {"primary", "secondary", gamma}},
      {"a secondary's velocity without K2", false, true, {"primary", "secondary", gamma}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VelocityChartInput in = Input(600, 600, c.double_lined);
    if (c.secondary_measure) in.measures.push_back({0.3, 0, 1, 9.5, true});
    const VelocityChartLayout l = LayOutVelocityChart(in, kEstimate);
    std::vector<std::string> legend;
    for (const VelocityLegendEntry& e : l.legend) legend.push_back(e.text.text);
    EXPECT_EQ(legend, c.legend);
    // Left to right, above the upper panel, ending at its right edge.
    for (size_t k = 0; k < l.legend.size(); ++k) {
      EXPECT_LT(l.legend[k].text.box.Bottom(), l.curves.y);
      if (k > 0) {
        EXPECT_GT(l.legend[k].symbol_at.x, l.legend[k - 1].text.box.Right());
      }
    }
    EXPECT_NEAR(l.legend.back().text.box.Right(), l.curves.Right(), 1e-6);
  }
}

TEST(VelocityChartLayout, NoMeasuresOrAFlatCurveStillGiveAxes) {
  VelocityChartInput flat = Input(600, 600, false, 5);
  for (double& v : flat.rv1) v = 5;
  for (const VelocityChartInput* in : {&flat}) {
    const VelocityChartLayout l = LayOutVelocityChart(*in, kEstimate);
    EXPECT_GE(l.velocity_ticks.size(), 2u);
    EXPECT_GE(l.residual_ticks.size(), 2u);
    EXPECT_TRUE(std::isfinite(l.gamma_y) && std::isfinite(l.zero_y));
    EXPECT_TRUE(l.curves.Contains({l.curves.x, l.gamma_y}));
    EXPECT_TRUE(l.residuals.Contains({l.residuals.x, l.zero_y}));
  }
}

// What the drawing's shapes look like in an SVG, by their style.
const std::string kPrimaryDot = "stroke:none;fill-rule:nonzero;fill:rgb(11%,31%,61%)";
const std::string kSecondaryDot = "fill:rgb(100%,100%,100%);fill-opacity:1;stroke-width:1.1";
const std::string kSecondaryColour = "stroke:rgb(85%,33%,0%)";
const std::string kPrimaryBar = "stroke-width:0.7;stroke-linecap:round;stroke-linejoin:round;stroke:rgb(11%,31%,61%)";
const std::string kSecondaryBar = "stroke-width:0.7;stroke-linecap:round;stroke-linejoin:round;stroke:rgb(85%,33%,0%)";
const std::string kDashed = "stroke-dasharray";

TEST(VelocityChartDrawing, SvgHoldsTheTextsAndADotForEachMeasure) {
  ChartFont font;
  std::string problem;
  ASSERT_TRUE(font.Open(problem)) << problem;
  VelocityChartInput in = Input(600, 600, true);
  in.measures = {{0.1, -20, 1, 0.5, false}, {0.6, 0, 1, -0.5, false}, {0.8, -4, 1, 0.2, false},
                 {0.3, 10, 2, 1.0, true}};
  const VelocityChartLayout l = LayOutVelocityChart(in, font.Measure());
  std::string svg;
  ASSERT_TRUE(RenderVelocityChart(l, ChartFormat::kSvg, font, in.title, svg, problem)) << problem;
  bool well_formed = false;
  const std::vector<std::string> texts = SvgTexts(svg, well_formed);
  ASSERT_TRUE(well_formed);
  for (const char* expected : {"HIP 111170", "radial velocity (km/s)", "O \xE2\x88\x92 C (km/s)",
                               "orbital phase (0 at the periastron)", "primary", "secondary",
                               "\xCE\xB3, the systemic velocity", "0.5", "1.0"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
  EXPECT_NE(std::find(texts.begin(), texts.end(), in.elements), texts.end());
  // A dot and a bar for each measure in each panel, and one dot in the
  // legend for each star; the γ line, the zero line and the legend's dashed.
  const std::map<std::string, int> styles = SvgPathStyles(svg);
  EXPECT_EQ(CountPathsWith(styles, {kPrimaryDot}), 2 * 3 + 1);
  EXPECT_EQ(CountPathsWith(styles, {kSecondaryDot, kSecondaryColour}), 2 * 1 + 1);
  EXPECT_EQ(CountPathsWith(styles, {kPrimaryBar}), 2 * 3);
  EXPECT_EQ(CountPathsWith(styles, {kSecondaryBar}), 2 * 1);
  EXPECT_EQ(CountPathsWith(styles, {kDashed}), 3);
}

TEST(VelocityChartDrawing, EachFormatIsWritten) {
  ChartFont font;
  std::string problem;
  ASSERT_TRUE(font.Open(problem)) << problem;
  const VelocityChartLayout l = LayOutVelocityChart(Input(400, 300, false), font.Measure());
  struct Case {
    ChartFormat format;
    std::string magic;
  };
  for (const Case& c : {Case{ChartFormat::kPdf, "%PDF-"}, Case{ChartFormat::kPng, "\x89PNG"}}) {
    std::string bytes;
    ASSERT_TRUE(RenderVelocityChart(l, c.format, font, "t", bytes, problem)) << problem;
    EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic);
  }
}

}  // namespace
