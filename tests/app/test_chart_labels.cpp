// The chart's texts as laid out at every size the chart takes, with the
// marks' epochs crowded on a short arc of the orbit: no text over another,
// none off the page, the marks' years and the block inside the frame, the
// tick labels outside it; and the years' format with a `now` among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/commands/chart_cmd.h"
#include "chart/chart_draw.h"
#include "chart/chart_layout.h"
#include "orbit/sampling.h"
#include "orbit/uncertainty.h"

namespace {

const ChartFont& Font() {
  static ChartFont* font = [] {
    auto* f = new ChartFont;
    std::string problem;
    EXPECT_TRUE(f->Open(problem)) << problem;
    return f;
  }();
  return *font;
}

std::vector<Real> Every(Real from, Real to, Real step) {
  std::vector<Real> epochs;
  for (Real t = from; t <= to + 1e-9; t += step) epochs.push_back(t);
  return epochs;
}

const OrbitElements kSirius{50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.4, 149.161};
const OrbitElements kShortMas{10.658451 / 365.25, 2021.4754, 0.3391, 0.002073, 53.4, 28.21, 76.861};

struct Crowd {
  const char* what;
  OrbitElements elements;
  std::vector<Real> epochs;
  bool with_errors;  // each mark with its 68 % region
};

const std::vector<Crowd>& Crowds() {
  static const std::vector<Crowd> crowds = {
      {"Sirius, yearly 2020-2027", kSirius, Every(2020, 2027, 1), false},
      {"Sirius, every half year 2020-2027", kSirius, Every(2020, 2027, 0.5), false},
      {"Sirius, yearly with regions", kSirius, Every(2020, 2027, 1), true},
      {"ten days' orbit, a mark a day", kShortMas, Every(2021.4754, 2021.4754 + 9 / 365.25, 1 / 365.25), false},
  };
  return crowds;
}

const std::vector<std::pair<double, double>> kSizes = {
    {200, 200}, {250, 250}, {600, 600}, {1400, 500}, {4096, 4096}};

ChartInput InputOf(const Crowd& crowd, double w, double h) {
  ChartOptions options;
  options.elements = crowd.elements;
  options.epochs = crowd.epochs;
  options.width = w;
  options.height = h;
  options.title = "SIRIUS (BdH2017)";
  options.reference = "BdH2017";
  ChartInput input;
  std::string reason;
  if (crowd.with_errors) {
    SamplingPlan plan;
    plan.samples = 400;
    plan.errors = {0.5, 0.3, 0.01, 0.05, 1, 1, 1};
    SampleWork work;
    std::string problem;
    EXPECT_TRUE(DrawSamples(options.elements, plan, work, problem)) << problem;
    EXPECT_EQ(ChartInputOf(options, input, reason, &work.samples, 2), 0) << reason;
  } else {
    EXPECT_EQ(ChartInputOf(options, input, reason), 0) << reason;
  }
  return input;
}

bool Within(const PageRect& box, const PageRect& area) {
  const double slack = 1e-9;
  return box.x >= area.x - slack && box.Right() <= area.Right() + slack && box.y >= area.y - slack &&
         box.Bottom() <= area.Bottom() + slack;
}

// Whether the segment from `a` to `b` meets `box`, by points a tenth of a
// point apart.
bool SegmentCrosses(PagePoint a, PagePoint b, const PageRect& box) {
  int steps = std::max(1, static_cast<int>(10 * std::hypot(b.x - a.x, b.y - a.y)));
  for (int k = 0; k <= steps; ++k)
    if (box.Contains({a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps})) return true;
  return false;
}

std::string Named(const ChartText& t) {
  char where[96];
  std::snprintf(where, sizeof where, " [%.1f %.1f %.1f x %.1f]", t.box.x, t.box.y, t.box.w, t.box.h);
  return "'" + t.text + "'" + where;
}

TEST(ChartLabels, NoTextOverAnotherOrOffThePageAtAnySize) {
  for (const Crowd& crowd : Crowds()) {
    for (auto [w, h] : kSizes) {
      std::string what = std::string(crowd.what) + " at " + std::to_string(int(w)) + "x" + std::to_string(int(h));
      ChartLayout layout = LayOutChart(InputOf(crowd, w, h), Font().Measure());
      const PageRect page{0, 0, w, h};
      const PageRect& f = layout.frame;
      std::vector<ChartText> texts = FigureTexts(layout);
      for (size_t k = 0; k < texts.size(); ++k) {
        EXPECT_TRUE(Within(texts[k].box, page)) << what << ": " << Named(texts[k]) << " off the page";
        for (size_t j = 0; j < k; ++j)
          EXPECT_FALSE(texts[k].box.Overlaps(texts[j].box))
              << what << ": " << Named(texts[k]) << " over " << Named(texts[j]);
      }
      // Every year is written, inside the frame, off the block and the
      // primary; the leader of one that stands off starts near its mark.
      EXPECT_EQ(layout.labels_left_off, 0) << what;
      EXPECT_TRUE(Within(layout.block, f)) << what;
      for (const ChartMark& m : layout.marks) {
        EXPECT_TRUE(Within(m.label.box, f)) << what << ": " << Named(m.label);
        EXPECT_FALSE(m.label.box.Overlaps(layout.block)) << what << ": " << Named(m.label);
        EXPECT_FALSE(m.label.box.Contains(layout.origin)) << what << ": " << Named(m.label);
        if (!m.leader) continue;
        EXPECT_LT(std::hypot(m.leader_from.x - m.at.x, m.leader_from.y - m.at.y), 6 * layout.em) << what;
        // A leader runs to its own year, through no other text (in the
        // smallest frames the crowd's years stand in a column for it).
        for (const ChartText& t : texts) {
          if (&t.box == &m.label.box || t.text == m.label.text) continue;
          EXPECT_FALSE(SegmentCrosses(m.leader_from, m.leader_to, t.box))
              << what << ": the leader of " << Named(m.label) << " through " << Named(t);
        }
      }
      // The tick labels beside the frame, none over it; both axes labelled.
      int x_labels = 0, y_labels = 0;
      for (const ChartTick& t : layout.x_ticks)
        if (!t.text.text.empty()) {
          ++x_labels;
          EXPECT_GE(t.text.box.y, f.Bottom()) << what << ": " << Named(t.text);
        }
      for (const ChartTick& t : layout.y_ticks)
        if (!t.text.text.empty()) {
          ++y_labels;
          EXPECT_LE(t.text.box.Right(), f.x) << what << ": " << Named(t.text);
        }
      EXPECT_GE(x_labels, 2) << what;
      EXPECT_GE(y_labels, 2) << what;
    }
  }
}

// More marks than the smallest frame holds years for: the ones without room
// are left off and counted, and those written still stand apart.
TEST(ChartLabels, YearsWithoutRoomAreLeftOffNotPrintedOver) {
  Crowd crowd{"Sirius, 200 marks", kSirius, Every(1980, 2030, 0.25), false};
  crowd.epochs.resize(200);
  ChartLayout layout = LayOutChart(InputOf(crowd, 200, 200), Font().Measure());
  EXPECT_GT(layout.labels_left_off, 0);
  int written = 0;
  for (size_t k = 0; k < layout.marks.size(); ++k) {
    const ChartText& a = layout.marks[k].label;
    if (a.text.empty()) continue;
    ++written;
    for (size_t j = 0; j < k; ++j)
      EXPECT_FALSE(a.box.Overlaps(layout.marks[j].label.box)) << Named(a) << " over " << Named(layout.marks[j].label);
  }
  EXPECT_EQ(written + layout.labels_left_off, 200);
  EXPECT_GT(written, 5);
}

// The years are whole when every epoch typed is; `now` among them is
// written as they are, and alone or with a fraction, to a tenth.
TEST(ChartLabels, NowIsWrittenInTheFormatOfTheOtherYears) {
  const Real now = 2027.0047;
  const struct {
    std::vector<Real> epochs;
    std::vector<std::string> years;
  } cases[] = {
      {{2020, 2025, now}, {"2020", "2025", "2027"}},
      {{now, 2000}, {"2027", "2000"}},
      {{now, kSirius.periastron}, {"2027.0", "1994.6"}},
      {{2020.5, now}, {"2020.5", "2027.0"}},
      {{now}, {"2027.0"}},
  };
  for (const auto& c : cases) {
    ChartOptions options;
    options.elements = kSirius;
    options.epochs = c.epochs;
    options.now = now;
    ChartInput input;
    std::string reason;
    ASSERT_EQ(ChartInputOf(options, input, reason), 0) << reason;
    ChartLayout layout = LayOutChart(input, Font().Measure());
    std::vector<std::string> years;
    for (const ChartMark& m : layout.marks) years.push_back(m.label.text);
    EXPECT_EQ(years, c.years) << c.years.front();
  }
}

}  // namespace
