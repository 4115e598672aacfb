// The chart's layout and its drawing, in the process: round ticks, the
// curve in equal steps of E, the orientation of the sky, the block and the
// labels kept off the orbit for real orbits, and the figure's pixels, SVG
// text and size on each surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/commands/chart_cmd.h"
#include "orbit/sky_position.h"
#include "orbit/uncertainty.h"
#include "chart/chart_draw.h"
#include "chart/chart_layout.h"
#include "chart/chart_text.h"
#include "orbit/ephemeris.h"
#include "orbit/sampling.h"
#include "support.h"
#include "svg_texts.h"

namespace {

constexpr char kMinus[] = "\xE2\x88\x92";

// The orbits the figures were looked at for, copied from the 2024 catalogue.
struct RealOrbit {
  const char* name;
  OrbitElements elements;
  std::vector<Real> epochs;
};

const std::vector<RealOrbit>& RealOrbits() {
  static const std::vector<RealOrbit> orbits = {
      {"Sirius AGC 1AB", {50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.4, 149.161},
       {1995, 2000, 2005, 2010, 2015, 2020, 2026.5}},
      {"nearly circular LEI 1BC", {17.247, 2006.440, 0.0172, 0.4598, 62.04, 14.82, 202.53}, {2026.5, 2006.44}},
      {"e > 0.9 R 65AB", {53.03, 1968.37, 0.968, 0.414, 157.1, 185.9, 96.5}, {2026.5, 1968.37}},
      {"edge-on STF 2912AB", {123.53, 2035.38, 0.515, 0.714, 89.94, 117.1, 214.6}, {2026.5, 2035.38}},
      {"nearly face-on A 1516AB", {33.51, 1998.29, 0.241, 0.123, 3.3, 3.1, 208.4}, {2026.5, 1998.29}},
      {"retrograde I 260CD", {44.73, 2011.62, 0.810, 0.495, 124.7, 241.6, 112.2},
       {2000, 2010, 2020, 2030, 2026.5}},
      {"in mas GAA 22Aa,Ab", {10.658451 / 365.25, 2021.4754, 0.3391, 0.002073, 53.4, 28.21, 76.861},
       {2026.5, 2021.4754}},
  };
  return orbits;
}

ChartOptions OptionsOf(const OrbitElements& el, const std::vector<Real>& epochs, double w = 600,
                       double h = 600) {
  ChartOptions options;
  options.elements = el;
  options.epochs = epochs;
  options.width = w;
  options.height = h;
  options.title = "A title";
  return options;
}

ChartInput InputOf(const ChartOptions& options) {
  ChartInput input;
  std::string reason;
  EXPECT_EQ(ChartInputOf(options, input, reason), 0) << reason;
  return input;
}

const ChartFont& Font() {
  static ChartFont* font = [] {
    auto* f = new ChartFont;
    std::string problem;
    EXPECT_TRUE(f->Open(problem)) << problem;
    return f;
  }();
  return *font;
}

double LabelValue(const std::string& label) {
  if (label.rfind(kMinus, 0) == 0) return -std::stod(label.substr(3));
  return std::stod(label);
}

// ---------------------------------------------------------------------------
// Pure parts

TEST(ChartTicks, StepsAreOneTwoOrFiveTimesAPowerOfTen) {
  const struct {
    double span, count, step;
  } cases[] = {
      {10, 5, 2}, {1, 5, 0.2}, {0.8, 7, 0.1}, {30, 4, 10}, {0.013, 6, 0.002}, {7, 2, 5}, {1.4, 1, 1},
      {0.5, 5, 0.1}, {4, 2, 2}, {0.75, 1, 1},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(NiceStep(c.span, c.count), c.step, c.step * 1e-12) << c.span << " in " << c.count;
}

TEST(ChartTicks, LabelsCarryTheDecimalsOfTheStepAndARealMinus) {
  const struct {
    double value, step;
    std::string label;
  } cases[] = {
      {0.5, 0.5, "0.5"},          {-1, 0.5, std::string(kMinus) + "1.0"},
      {1e-17, 0.1, "0"},          {-2e-17, 0.1, "0"},
      {20, 10, "20"},             {0.05, 0.05, "0.05"},
      {0.30000000000000004, 0.1, "0.3"}, {-0.004, 0.002, std::string(kMinus) + "0.004"},
  };
  for (const auto& c : cases) EXPECT_EQ(TickLabel(c.value, c.step), c.label) << c.value;
}

TEST(ChartBlock, ElementsAreWrittenAsGivenWithoutBinaryNoise) {
  EXPECT_EQ(ElementText(1994.5715), "1994.5715");
  EXPECT_EQ(ElementText(0.1 + 0.2), "0.3");
  EXPECT_EQ(ElementText(50.1284), "50.1284");
  EXPECT_EQ(ElementText(-3.5), std::string(kMinus) + "3.5");
  // Round values in fixed notation, as catalogues write them, not "5e+01".
  struct Case {
    double value;
    std::string text;
  };
  const Case round[] = {{50, "50"},          {1200, "1200"},      {100000, "100000"}, {0.00005, "0.00005"},
                        {-40, std::string(kMinus) + "40"},        {2000, "2000"},     {90, "90"},
                        {1.5e13, "1.5e+13"}, {3e-8, "3e-08"}};
  for (const Case& c : round) EXPECT_EQ(ElementText(c.value), c.text) << c.value;
}

// With an error, the error by the three-digit rule and the value to its
// place: two digits from 100 to 354, one from 355 to 949, 950 up to 999
// rounded up to two; whole tens and more without an exponent.
TEST(ChartBlock, ElementsWithErrorsAreRoundedToTheError) {
  const std::string pm = " \xC2\xB1 ";
  const struct {
    double value, error;
    std::string text;
  } cases[] = {
      {59.8312, 0.1234, "59.83" + pm + "0.12"},
      {59.8312, 0.354, "59.83" + pm + "0.35"},
      {59.8312, 0.355, "59.8" + pm + "0.4"},
      {123.76, 0.5, "123.8" + pm + "0.5"},
      {0.61703, 0.009, "0.617" + pm + "0.009"},
      {1994.5715, 0.0996, "1994.57" + pm + "0.10"},
      {1994.5715, 0.9996, "1994.6" + pm + "1.0"},
      {260.4, 3.6, "260" + pm + "4"},
      {1234, 123, "1230" + pm + "120"},
      {45000, 2000, "45000" + pm + "2000"},
      {-3.456, 0.021, std::string(kMinus) + "3.456" + pm + "0.021"},
      {-0.0004, 0.02, "0.000" + pm + "0.020"},  // no "−0.000"
      {0.00207345, 0.0000134, "0.002073" + pm + "0.000013"},
      {50.1284, 0, "50.1284"},
      {50.1284, std::nan(""), "50.1284"},
  };
  for (const auto& c : cases) EXPECT_EQ(ElementWithError(c.value, c.error), c.text) << c.value << " " << c.error;
}

// The block writes the errors the regions are drawn from, each element
// rounded to its own; an element without one stays as the source gives it.
TEST(ChartBlock, WritesTheErrorsTheRegionsAreDrawnFrom) {
  ChartOptions options = OptionsOf({59.8312, 1994.5715, 0.59142, 7.4957, 136.336, 45.4, 149.161}, {2020});
  options.sampling.errors = {0.1234, 0.05, 0, 0.012, 0.8, 0, 0};
  ChartInput input = InputOf(options);
  ChartLayout layout = LayOutChart(input, EstimatedTextWidth);
  std::vector<std::string> lines;
  for (const ChartBlockLine& l : layout.block_lines) lines.push_back(l.text.text);
  ASSERT_GE(lines.size(), 7u);
  lines.resize(7);
  const std::string pm = " \xC2\xB1 ";
  EXPECT_EQ(lines, (std::vector<std::string>{"P = 59.83" + pm + "0.12 yr", "T = 1994.57" + pm + "0.05",
                                             "e = 0.59142", "a = 7.496" + pm + "0.012\xE2\x80\xB3",
                                             "i = 136.3" + pm + "0.8\xC2\xB0", "\xCE\xA9 = 45.4\xC2\xB0",
                                             "\xCF\x89 = 149.161\xC2\xB0"}));
  options.sampling.errors = {};
  layout = LayOutChart(InputOf(options), EstimatedTextWidth);
  EXPECT_EQ(layout.block_lines[0].text.text, "P = 59.8312 yr");
}

// Equal steps of E, and time order whichever way the period runs.
TEST(ChartCurve, SamplesAreEqualStepsOfTheEccentricAnomalyInTimeOrder) {
  for (Real period : {10.0, -10.0}) {
    OrbitElements el{period, 2000, 0.95, 1, 60, 30, 45};
    std::vector<Real> epochs = CurveEpochs(el, 360);
    ASSERT_EQ(epochs.size(), 360u);
    EXPECT_EQ(epochs[0], 2000);
    for (size_t k = 0; k < epochs.size(); ++k) {
      Real rho, theta, e_anomaly;
      ApparentPosition(epochs[k], el.period, el.periastron, el.eccentricity, el.axis, el.inclination,
                       el.node, el.longitude, rho, theta, e_anomaly);
      double expected = period > 0 ? k : (k == 0 ? 0 : 360 - static_cast<double>(k));
      EXPECT_NEAR(std::remainder(e_anomaly - expected, 360.0), 0, 1e-6) << "P " << period << " k " << k;
      // The next sample is later, within one period.
      Real later = std::fmod(epochs[(k + 1) % epochs.size()] - epochs[k] + 2 * std::fabs(period),
                             std::fabs(period));
      EXPECT_GT(later, 0) << "P " << period << " k " << k;
    }
  }
}

// Far more points than a corner would show even at e = 0.99 on a large page:
// each chord stays within 0.05 pt of the ellipse.
TEST(ChartCurve, NoCornerShowsAtHighEccentricity) {
  OrbitElements el{10, 2000, 0.99, 1, 0, 0, 0};
  ChartInput input = InputOf(OptionsOf(el, {}, 4096, 4096));
  ChartLayout layout = LayOutChart(input, EstimatedTextWidth);
  // The exact ellipse in the page: centre, then points in fine steps of E.
  const auto& c = layout.curve;
  double worst = 0;
  for (size_t k = 0; k < c.size(); ++k) {
    const PagePoint& a = c[k];
    const PagePoint& b = c[(k + 1) % c.size()];
    // The middle of each step of E, on the orbit.
    double e0 = 2 * M_PI * k / c.size(), e1 = 2 * M_PI * (k + 1) / c.size(), em = (e0 + e1) / 2;
    Real epoch = el.periastron + el.period * (em - el.eccentricity * std::sin(em)) * 180 / M_PI / 360;
    EphemerisRow row;
    ASSERT_EQ(ComputeEphemerisRow(el, Precession(), epoch, row), 0);
    PagePoint m = PageOf(layout, {row.theta, row.rho});
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    double off = len > 0 ? std::fabs((m.x - a.x) * dy - (m.y - a.y) * dx) / len : std::hypot(m.x - a.x, m.y - a.y);
    worst = std::max(worst, off);
  }
  EXPECT_LT(worst, 0.05) << "points " << c.size();
}

TEST(ChartSky, NorthIsUpAndEastToTheLeftAtOneScale) {
  ChartInput input = InputOf(OptionsOf({10, 2000, 0.3, 1, 40, 20, 30}, {2001}));
  ChartLayout layout = LayOutChart(input, EstimatedTextWidth);
  PagePoint north = PageOf(layout, {0, 1}), east = PageOf(layout, {90, 1});
  PagePoint south = PageOf(layout, {180, 1}), west = PageOf(layout, {270, 1});
  EXPECT_NEAR(north.x, layout.origin.x, 1e-9);
  EXPECT_NEAR(layout.origin.y - north.y, layout.scale, 1e-9);
  EXPECT_NEAR(east.y, layout.origin.y, 1e-9);
  EXPECT_NEAR(layout.origin.x - east.x, layout.scale, 1e-9);
  EXPECT_NEAR(south.y - layout.origin.y, layout.scale, 1e-9);
  EXPECT_NEAR(west.x - layout.origin.x, layout.scale, 1e-9);
  // Ticks sit where their values are, east values growing to the left.
  ASSERT_GE(layout.x_ticks.size(), 3u);
  ASSERT_GE(layout.y_ticks.size(), 3u);
  for (const ChartTick& t : layout.x_ticks) {
    EXPECT_NEAR(t.position, layout.origin.x - layout.scale * t.value, 1e-9);
    EXPECT_NEAR(LabelValue(t.label), t.value, layout.tick_step * 1e-6) << t.label;
  }
  for (const ChartTick& t : layout.y_ticks)
    EXPECT_NEAR(t.position, layout.origin.y - layout.scale * t.value, 1e-9);
  for (size_t k = 1; k < layout.x_ticks.size(); ++k) {
    EXPECT_GT(layout.x_ticks[k].value, layout.x_ticks[k - 1].value);
    EXPECT_LT(layout.x_ticks[k].position, layout.x_ticks[k - 1].position);
  }
}

TEST(ChartSky, SmallOrbitsAreInMilliarcseconds) {
  const struct {
    double axis;
    bool mas;
  } cases[] = {{7.5, false}, {0.12, false}, {0.03, true}, {0.002, true}};
  for (const auto& c : cases) {
    ChartInput input = InputOf(OptionsOf({10, 2000, 0.3, c.axis, 40, 20, 30}, {}));
    ChartLayout layout = LayOutChart(input, EstimatedTextWidth);
    EXPECT_EQ(layout.milliarcseconds, c.mas) << "a = " << c.axis;
    // Labels stay short either way.
    for (const ChartTick& t : layout.x_ticks) EXPECT_LE(t.label.size(), 8u) << t.label;
    bool says_mas = false;
    for (const ChartBlockLine& l : layout.block_lines)
      says_mas = says_mas || l.text.text.find(" mas") != std::string::npos;
    EXPECT_EQ(says_mas, c.mas) << "a = " << c.axis;
  }
}

// What a reader would find ugly, for each orbit looked at and three sizes:
// the block over the orbit, labels over each other, the block or the
// primary, off the frame; tick labels running into each other.
TEST(ChartLook, BlockAndLabelsKeepClearOnRealOrbits) {
  for (const RealOrbit& orbit : RealOrbits()) {
    for (auto [w, h] : {std::pair{600.0, 600.0}, {900.0, 500.0}, {400.0, 700.0}}) {
      std::string what = std::string(orbit.name) + " at " + std::to_string(int(w)) + "x" + std::to_string(int(h));
      ChartInput input = InputOf(OptionsOf(orbit.elements, orbit.epochs, w, h));
      ChartLayout layout = LayOutChart(input, Font().Measure());
      const PageRect& f = layout.frame;
      EXPECT_TRUE(layout.block.x >= f.x && layout.block.Right() <= f.Right() &&
                  layout.block.y >= f.y && layout.block.Bottom() <= f.Bottom())
          << what;
      for (const PagePoint& p : layout.curve) EXPECT_FALSE(layout.block.Contains(p)) << what;
      EXPECT_FALSE(layout.block.Grown(2).Contains(layout.origin)) << what;
      for (size_t k = 0; k < layout.marks.size(); ++k) {
        const PageRect& box = layout.marks[k].label.box;
        EXPECT_TRUE(box.x >= f.x && box.Right() <= f.Right() && box.y >= f.y && box.Bottom() <= f.Bottom())
            << what << " label " << layout.marks[k].label.text;
        EXPECT_FALSE(box.Overlaps(layout.block)) << what;
        EXPECT_FALSE(box.Grown(1).Contains(layout.origin)) << what << " label over the primary";
        for (size_t j = 0; j < k; ++j) EXPECT_FALSE(box.Overlaps(layout.marks[j].label.box)) << what;
      }
      for (size_t k = 1; k < layout.x_ticks.size(); ++k) {
        double gap = std::fabs(layout.x_ticks[k].position - layout.x_ticks[k - 1].position);
        double widths = (Font().Width(layout.x_ticks[k].label, 9 * layout.em, false) +
                         Font().Width(layout.x_ticks[k - 1].label, 9 * layout.em, false)) / 2;
        EXPECT_GT(gap, widths + 4 * layout.em) << what;
      }
      // Not too dense, not too sparse.
      EXPECT_GE(layout.tick_step * layout.scale, 40 * layout.em - 1e-9) << what;
      EXPECT_GE(layout.x_ticks.size(), 3u) << what;
      EXPECT_GE(layout.y_ticks.size(), 3u) << what;
    }
  }
}

// A crowd of points fills every corner: the orbit moves aside for the block.
TEST(ChartLook, BlockMakesRoomWhenEveryCornerIsTaken) {
  ChartOptions options = OptionsOf({10, 2000, 0, 1, 0, 0, 0}, {});
  for (int k = 0; k < 400; ++k) {
    ChartObservation o;
    o.epoch = 2000 + k * 0.025;
    o.measured = {k * 360.0 / 400, 1.4};  // a ring outside the orbit
    o.computed = {k * 360.0 / 400, 1.0};
    options.observations.push_back(o);
  }
  ChartLayout layout = LayOutChart(InputOf(options), Font().Measure());
  for (const ChartObservationMark& o : layout.observations) {
    EXPECT_FALSE(layout.block.Contains(o.measured));
    EXPECT_FALSE(layout.block.Contains(o.computed));
  }
  for (const PagePoint& p : layout.curve) EXPECT_FALSE(layout.block.Contains(p));
}

// ---------------------------------------------------------------------------
// Drawn

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

Png Decode(const std::string& bytes) {
  std::string path = TempPath("chart.png");
  std::ofstream(path, std::ios::binary) << bytes;
  Png png;
  png.rgb = DecodePngRgb(path, &png.width, &png.height);
  return png;
}

std::string Render(const ChartLayout& layout, ChartFormat format) {
  std::string bytes, problem;
  EXPECT_TRUE(RenderChart(layout, format, Font(), "A title", bytes, problem)) << problem;
  return bytes;
}

// The centre of the pixels near `around` (within `radius`) that `is` picks.
template <typename Pick>
bool Centroid(const Png& png, PagePoint around, double radius, Pick is, PagePoint& centre) {
  double sx = 0, sy = 0, n = 0;
  for (int y = std::max(0, int(around.y - radius)); y <= std::min(png.height - 1, int(around.y + radius)); ++y)
    for (int x = std::max(0, int(around.x - radius)); x <= std::min(png.width - 1, int(around.x + radius)); ++x)
      if (is(png.At(x, y))) {
        sx += x + 0.5;
        sy += y + 0.5;
        n += 1;
      }
  if (n == 0) return false;
  centre = {sx / n, sy / n};
  return true;
}

bool Black(const uint8_t* p) { return p[0] < 40 && p[1] < 40 && p[2] < 40; }
bool Dark(const uint8_t* p) { return p[0] + p[1] + p[2] < 300; }
// The orbit's blue, antialiased edges included.
bool OrbitBlue(const uint8_t* p) { return p[2] > p[0] + 40 && p[2] > p[1] + 20; }
// The marks' orange.
bool MarkOrange(const uint8_t* p) { return p[0] > 180 && p[1] > 50 && p[1] < 130 && p[2] < 60; }

TEST(ChartPicture, PngHasTheSizeAskedFor) {
  for (auto [w, h] : {std::pair{600, 600}, {800, 300}, {257, 901}}) {
    ChartInput input = InputOf(OptionsOf(RealOrbits()[0].elements, {2020}, w, h));
    Png png = Decode(Render(LayOutChart(input, Font().Measure()), ChartFormat::kPng));
    EXPECT_EQ(png.width, w);
    EXPECT_EQ(png.height, h);
  }
}

// The picture read back: the primary found by its pixels, the scale from the
// tick marks found in the picture and the values of their labels; the curve
// then passes through the position the ephemeris gives for each epoch.
TEST(ChartPicture, CurvePassesThroughTheComputedPositionsAtTheLabelledScale) {
  for (const RealOrbit& orbit : RealOrbits()) {
    ChartOptions options = OptionsOf(orbit.elements, orbit.epochs);
    ChartLayout layout = LayOutChart(InputOf(options), Font().Measure());
    Png png = Decode(Render(layout, ChartFormat::kPng));
    ASSERT_EQ(png.width, 600) << orbit.name;

    PagePoint primary;
    ASSERT_TRUE(Centroid(png, layout.origin, 8, Black, primary)) << orbit.name;
    EXPECT_NEAR(primary.x, layout.origin.x, 0.5) << orbit.name;
    EXPECT_NEAR(primary.y, layout.origin.y, 0.5) << orbit.name;

    // Each tick mark of the lower edge, found in the row just inside it.
    int row = static_cast<int>(layout.frame.Bottom() - 2.5);
    std::vector<std::pair<double, double>> value_and_x;  // label value (arcsec), pixel x
    for (const ChartTick& t : layout.x_ticks) {
      PagePoint found;
      PagePoint at{t.position, row + 0.5};
      ASSERT_TRUE(Centroid(png, at, 2.5, Dark, found)) << orbit.name << " tick " << t.label;
      double unit = layout.milliarcseconds ? 1000 : 1;
      value_and_x.push_back({LabelValue(t.label) / unit, found.x});
    }
    ASSERT_GE(value_and_x.size(), 3u);
    const auto& first = value_and_x.front();
    const auto& last = value_and_x.back();
    double pixels_per_arcsec = (first.second - last.second) / (first.first - last.first);
    EXPECT_NEAR(-pixels_per_arcsec, layout.scale, layout.scale * 0.004) << orbit.name;
    // The tick labelled 0 is over the primary.
    for (const auto& [value, x] : value_and_x)
      if (value == 0) {
        EXPECT_NEAR(x, primary.x, 0.75) << orbit.name;
      }

    for (Real epoch : orbit.epochs) {
      EphemerisRow row_at;
      ASSERT_EQ(ComputeEphemerisRow(orbit.elements, Precession(), epoch, row_at), 0);
      double t = row_at.theta * M_PI / 180;
      PagePoint expected{primary.x + pixels_per_arcsec * row_at.rho * std::sin(t),
                         primary.y + pixels_per_arcsec * row_at.rho * std::cos(t)};
      bool at_periastron = std::fabs(std::remainder(epoch - orbit.elements.periastron, orbit.elements.period)) < 1e-9;
      if (at_periastron) {
        // Under the periastron's diamond, centred on its outline.
        PagePoint diamond;
        ASSERT_TRUE(Centroid(png, expected, 5 * layout.em, OrbitBlue, diamond)) << orbit.name;
        EXPECT_NEAR(diamond.x, expected.x, 1.5) << orbit.name << " periastron";
        EXPECT_NEAR(diamond.y, expected.y, 1.5) << orbit.name << " periastron";
        continue;
      }
      // The curve's pixels near the position, and the mark on them.
      PagePoint orange;
      bool near_blue = false;
      for (int y = int(expected.y) - 2; y <= int(expected.y) + 2 && !near_blue; ++y)
        for (int x = int(expected.x) - 2; x <= int(expected.x) + 2 && !near_blue; ++x)
          if (x >= 0 && y >= 0 && x < png.width && y < png.height && std::hypot(x + 0.5 - expected.x, y + 0.5 - expected.y) <= 2.0)
            near_blue = OrbitBlue(png.At(x, y)) || MarkOrange(png.At(x, y));
      EXPECT_TRUE(near_blue) << orbit.name << " epoch " << epoch;
      if (Centroid(png, expected, 4, MarkOrange, orange)) {
        EXPECT_NEAR(orange.x, expected.x, 1.5) << orbit.name << " epoch " << epoch;
        EXPECT_NEAR(orange.y, expected.y, 1.5) << orbit.name << " epoch " << epoch;
      }
    }
  }
}

// A face-on circular orbit whose position angle is the mean anomaly plus
// 180°: at T + P/2 the companion is due north, at T + 3P/4 due east.
TEST(ChartPicture, ThetaZeroIsStraightAboveAndNinetyStraightLeft) {
  OrbitElements el{4, 2000, 0, 1, 0, 0, 180};
  ChartLayout layout = LayOutChart(InputOf(OptionsOf(el, {2002, 2003})), Font().Measure());
  Png png = Decode(Render(layout, ChartFormat::kPng));
  PagePoint primary, north, east;
  ASSERT_TRUE(Centroid(png, layout.origin, 8, Black, primary));
  ASSERT_TRUE(Centroid(png, {primary.x, primary.y - layout.scale}, 6, MarkOrange, north));
  ASSERT_TRUE(Centroid(png, {primary.x - layout.scale, primary.y}, 6, MarkOrange, east));
  EXPECT_NEAR(north.x, primary.x, 1.0);
  EXPECT_LT(north.y, primary.y - 0.9 * layout.scale);
  EXPECT_NEAR(east.y, primary.y, 1.0);
  EXPECT_LT(east.x, primary.x - 0.9 * layout.scale);
}

// Measures and their O - C lines, the flagged ones in their own colour.
TEST(ChartPicture, FlaggedMeasuresAreDrawnApart) {
  ChartOptions options = OptionsOf({10, 2000, 0, 1, 0, 0, 0}, {});
  ChartObservation plain{2001, {100, 1.3}, {90, 1}, false};
  ChartObservation flagged{2003, {300, 1.3}, {270, 1}, true};
  options.observations = {plain, flagged};
  ChartLayout layout = LayOutChart(InputOf(options), Font().Measure());
  Png png = Decode(Render(layout, ChartFormat::kPng));
  auto green = [](const uint8_t* p) { return p[1] > p[0] + 40 && p[1] > p[2] + 40; };
  auto red = [](const uint8_t* p) { return p[0] > 150 && p[1] < 90 && p[2] < 90; };
  PagePoint found;
  PagePoint m0 = layout.observations[0].measured, m1 = layout.observations[1].measured;
  EXPECT_TRUE(Centroid(png, m0, 3, green, found));
  EXPECT_FALSE(Centroid(png, m0, 3, red, found));
  EXPECT_TRUE(Centroid(png, m1, 4, red, found));
  EXPECT_FALSE(Centroid(png, m1, 4, green, found));
  // The O - C line: halfway to the computed position.
  PagePoint half{(m0.x + layout.observations[0].computed.x) / 2, (m0.y + layout.observations[0].computed.y) / 2};
  EXPECT_TRUE(Centroid(png, half, 1.5, green, found));
}

// What a name or a reference may hold, made drawable: each bad byte and
// each control character one U+FFFD, the rest as it was.
TEST(ChartText, InvalidBytesAndControlsAreReplaced) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"Sirius AB", "Sirius AB"},
      {"\xCE\xB1 Cen \xE2\x80\xB3 \xF0\x9F\x94\xAD", "\xCE\xB1 Cen \xE2\x80\xB3 \xF0\x9F\x94\xAD"},
      {"bad\xFF", "bad" + r},
      {std::string("a\0b", 3), "a" + r + "b"},
      {"tab\there\nnew\x7F", "tab" + r + "here" + r + "new" + r},
      {"c1 \xC2\x85", "c1 " + r},
      {"overlong \xC0\xAF \xE0\x80\xAF", "overlong " + r + r + " " + r + r + r},
      {"surrogate \xED\xA0\x80", "surrogate " + r + r + r},
      {"beyond \xF4\x90\x80\x80 \xF5", "beyond " + r + r + r + r + " " + r},
      {"cut \xE2\x82", "cut " + r + r},
      {"cut before \xE2\x82 more", "cut before " + r + r + " more"},
      {"nonchar \xEF\xBF\xBF", "nonchar " + r},
      {r, r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChartSafeText(c.in), c.out) << c.in;
    EXPECT_EQ(IsChartSafeText(c.in), c.in == c.out) << c.in;
  }
}

TEST(ChartSvg, IsWellFormedAndItsTextHoldsTicksTitleAndElements) {
  ChartOptions options = OptionsOf(RealOrbits()[0].elements, {2020});
  options.title = "Sirius & <B> \"AB\"";
  ChartInput input = InputOf(options);
  input.reference = "BdH2017";
  ChartLayout layout = LayOutChart(input, Font().Measure());
  std::string svg;
  std::string problem;
  ASSERT_TRUE(RenderChart(layout, ChartFormat::kSvg, Font(), options.title, svg, problem)) << problem;
  bool well_formed = false;
  std::vector<std::string> texts = SvgTexts(svg, well_formed);
  ASSERT_TRUE(well_formed);
  auto has = [&](const std::string& wanted) {
    for (const std::string& t : texts)
      if (t == wanted) return true;
    return false;
  };
  EXPECT_TRUE(has("Sirius & <B> \"AB\""));
  for (const ChartTick& t : layout.x_ticks) EXPECT_TRUE(has(t.label)) << t.label;
  for (const ChartTick& t : layout.y_ticks) EXPECT_TRUE(has(t.label)) << t.label;
  EXPECT_TRUE(has(std::string(kMinus) + "2"));
  for (const char* line : {"P = 50.1284 yr", "T = 1994.5715", "e = 0.59142", "a = 7.4957\xE2\x80\xB3",
                           "i = 136.336\xC2\xB0", "\xCE\xA9 = 45.4\xC2\xB0", "\xCF\x89 = 149.161\xC2\xB0",
                           "BdH2017", "2020"})
    EXPECT_TRUE(has(line)) << line;
}

// The Greek letters, primes, arrows and the minus of the labels are all in
// the face; a character it lacks is found out.
TEST(ChartFontTest, GreekLettersAndPrimesAreInTheFace) {
  EXPECT_TRUE(Font().Covers("\xCE\xA9\xCF\x89\xCE\x94\xCE\xB1\xCE\xB4\xE2\x80\xB3\xE2\x80\xB2"
                            "\xE2\x88\x92\xE2\x86\x90\xE2\x86\x92\xC2\xB0 P = 0.5"));
  EXPECT_FALSE(Font().Covers("\xEF\xBF\xBF"));  // a noncharacter: no face has it
  EXPECT_GT(Font().Width("\xCE\xA9", 10, false), 0);
}

// ---------------------------------------------------------------------------
// The 68 % region of a marked position

// Errors of a size that gives each orbit visible regions: a hundredth of a
// revolution in T, 3 % of the axis, two degrees in the angles, and P known
// well enough that the phase stays known at the marks (hundreds of
// revolutions away for the orbit of ten days).
SamplingPlan VisibleErrors(const OrbitElements& el) {
  SamplingPlan plan;
  plan.samples = 1000;
  plan.errors = {1e-5 * std::fabs(el.period), 0.01 * std::fabs(el.period), 0.02, 0.03 * el.axis, 2, 2, 2};
  return plan;
}

ChartInput SampledInputOf(const ChartOptions& options, const SamplingPlan& plan, unsigned threads = 0) {
  SampleWork work;
  std::string problem;
  EXPECT_TRUE(DrawSamples(options.elements, plan, work, problem)) << problem;
  ChartInput input;
  std::string reason;
  EXPECT_EQ(ChartInputOf(options, input, reason, &work.samples, threads), 0) << reason;
  return input;
}

// Whether `p` lies inside `e`.
bool Inside(const PageEllipse& e, const PagePoint& p) {
  double dx = p.x - e.centre.x, dy = p.y - e.centre.y;
  double u = dx * std::cos(e.angle) + dy * std::sin(e.angle);
  double v = -dx * std::sin(e.angle) + dy * std::cos(e.angle);
  return (u / e.major) * (u / e.major) + (v / e.minor) * (v / e.minor) <= 1;
}

// A normal cloud on the sky, elongated and tilted (its covariance has all
// three terms), put through SpreadOnSky and the layout: its mean and
// covariance come back, and the region drawn holds 68.3 % of it, as it says
// (the 1σ ellipse would hold 39 %; a wrong tilt far less).
TEST(ChartRegion, HoldsTheShareOfANormalCloudItSays) {
  ChartOptions options = OptionsOf(RealOrbits()[0].elements, {2010});
  ChartInput input = InputOf(options);
  const double east0 = 6.0, north0 = -1.5;
  const double sigma_major = 0.4, sigma_minor = 0.1, tilt = 0.6;  // radians from east toward north
  NormalSource source(77);
  std::vector<SkyPosition> cloud;
  for (int k = 0; k < 40000; ++k) {
    double a = sigma_major * source.Normal(), b = sigma_minor * source.Normal();
    double east = east0 + a * std::cos(tilt) - b * std::sin(tilt);
    double north = north0 + a * std::sin(tilt) + b * std::cos(tilt);
    double theta = std::atan2(east, north) * 180 / 3.14159265358979323846;
    cloud.push_back({theta < 0 ? theta + 360 : theta, std::hypot(east, north)});
  }
  SkySpread spread = SpreadOnSky(cloud);
  const double c = std::cos(tilt), s = std::sin(tilt);
  const double ma = sigma_major * sigma_major, mi = sigma_minor * sigma_minor;
  EXPECT_NEAR(spread.east, east0, 0.01);
  EXPECT_NEAR(spread.north, north0, 0.01);
  EXPECT_NEAR(spread.var_east, ma * c * c + mi * s * s, 0.03 * ma);
  EXPECT_NEAR(spread.var_north, ma * s * s + mi * c * c, 0.03 * ma);
  EXPECT_NEAR(spread.covariance, (ma - mi) * c * s, 0.03 * ma);

  input.marks[0].has_region = true;
  input.marks[0].region = spread;
  ChartLayout layout = LayOutChart(input, Font().Measure());
  ASSERT_TRUE(layout.marks[0].has_region);
  const PageEllipse& region = layout.marks[0].region;
  EXPECT_NEAR(region.major / region.minor, sigma_major / sigma_minor, 0.2);
  EXPECT_NEAR(region.major, kRegionScale * sigma_major * layout.scale, 0.02 * region.major);
  size_t inside = 0;
  for (const SkyPosition& p : cloud) inside += Inside(region, PageOf(layout, p)) ? 1 : 0;
  EXPECT_NEAR(static_cast<double>(inside) / cloud.size(), kRegionProbability, 0.01);
}

// The region of the samples of the elements at a mark: where the mark is,
// and as wide as the spread orbitplot ephemeris gives there (for small
// errors σ² of the position is σρ² + (ρ σθ)²); the same on one thread as
// on many.
TEST(ChartRegion, IsTheSpreadOfTheSamplesAtTheMark) {
  const OrbitElements el = RealOrbits()[0].elements;
  SamplingPlan plan;
  plan.errors = {0.05, 0.02, 0.001, 0.01, 0.1, 0.1, 0.1};
  ChartOptions options = OptionsOf(el, {1995, 2005, 2010, 2031});
  ChartInput input = SampledInputOf(options, plan, 3);
  ChartInput alone = SampledInputOf(options, plan, 1);
  SampleWork work;
  std::string problem;
  ASSERT_TRUE(DrawSamples(el, plan, work, problem)) << problem;
  for (size_t k = 0; k < input.marks.size(); ++k) {
    const ChartEpochMark& m = input.marks[k];
    ASSERT_TRUE(m.has_region);
    EXPECT_EQ(m.region.var_east, alone.marks[k].region.var_east) << m.epoch;
    EXPECT_EQ(m.region.covariance, alone.marks[k].region.covariance) << m.epoch;
    const double rad = 3.14159265358979323846 / 180;
    EXPECT_NEAR(m.region.east, m.position.rho * std::sin(m.position.theta * rad), 0.005) << m.epoch;
    EXPECT_NEAR(m.region.north, m.position.rho * std::cos(m.position.theta * rad), 0.005) << m.epoch;
    PositionSpread spread = SpreadAt(Precession(), m.epoch, work);
    double expected = spread.rho_sigma * spread.rho_sigma +
                      std::pow(spread.rho_mean * spread.theta_sigma * rad, 2);
    EXPECT_NEAR(m.region.var_east + m.region.var_north, expected, 0.03 * expected) << m.epoch;
  }
  // Without samples there is none, and nothing in the legend.
  ChartLayout plain = LayOutChart(InputOf(options), Font().Measure());
  for (const ChartMark& m : plain.marks) EXPECT_FALSE(m.has_region);
  for (const ChartBlockLine& line : plain.block_lines) EXPECT_NE(line.symbol, LegendSymbol::kRegion);
}

// Regions large enough to matter, on each orbit looked at: the year labels,
// the block and the arrow stay off them, the legend names them and says
// the scale.
TEST(ChartRegion, LabelsBlockAndArrowKeepOffIt) {
  for (const RealOrbit& orbit : RealOrbits()) {
    for (auto [w, h] : {std::pair{600.0, 600.0}, {900.0, 500.0}}) {
      std::string what = std::string(orbit.name) + " at " + std::to_string(int(w)) + "x" + std::to_string(int(h));
      ChartInput input = SampledInputOf(OptionsOf(orbit.elements, orbit.epochs, w, h), VisibleErrors(orbit.elements));
      ChartLayout layout = LayOutChart(input, Font().Measure());
      bool legend = false;
      for (const ChartBlockLine& line : layout.block_lines)
        if (line.symbol == LegendSymbol::kRegion) {
          legend = true;
          EXPECT_EQ(line.text.text, "68 % region (1.515\xCF\x83)") << what;
        }
      EXPECT_TRUE(legend) << what;
      for (const ChartMark& m : layout.marks) {
        ASSERT_TRUE(m.has_region) << what;
        for (const PagePoint& p : EllipsePoints(m.region, 64)) {
          EXPECT_FALSE(layout.block.Contains(p)) << what << ": the block over the region of " << m.label.text;
          for (const ChartMark& other : layout.marks)
            EXPECT_FALSE(other.label.box.Contains(p))
                << what << ": the label " << other.label.text << " over the region of " << m.label.text;
        }
        EXPECT_FALSE(Inside(m.region, layout.arrow_at)) << what << ": the arrow in the region of " << m.label.text;
      }
    }
  }
}

}  // namespace
