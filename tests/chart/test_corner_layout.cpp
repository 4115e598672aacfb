// The corner plot's layout: the highest-density level, the contour lines of
// a field, the ranges, and the 68 % contour of normal samples where a
// normal distribution puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "chart/corner_layout.h"

namespace {

TEST(CornerLayout, HighestDensityLevelHoldsTheFractionAskedFor) {
  struct Case {
    std::vector<double> cells;
    double fraction, level;
  };
  const Case cases[] = {
      {{5, 1, 3, 1}, 0.5, 5},     // 5 of 10 is half
      {{5, 1, 3, 1}, 0.6, 3},     // then 8 of 10
      {{1, 5, 1, 3}, 0.95, 1},    // order does not matter
      {{2, 2, 2, 2}, 0.3, 2},
      {{0, 0, 0}, 0.68, 0},       // nothing to hold
      {{}, 0.68, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HighestDensityLevel(c.cells, c.fraction), c.level) << c.fraction;
}

TEST(CornerLayout, ContourOfAConeIsTheCircleOfItsLevel) {
  // f = 10 - r on a grid of step 0.25 about the origin: the level 7.1 is
  // the circle of radius 2.9 (through no grid point), and linear
  // interpolation along the edges is near enough exact.
  const int n = 41;
  const double x0 = -5, step = 0.25;
  std::vector<double> field;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) field.push_back(10 - std::hypot(x0 + i * step, x0 + j * step));
  const std::vector<PageSegment> s = ContourSegments(field, n, n, 7.1, x0, x0, step, step);
  ASSERT_GT(s.size(), 40u);
  double longest_gap = 0;
  for (const PageSegment& seg : s) {
    for (const PagePoint& p : {seg.from, seg.to}) EXPECT_NEAR(std::hypot(p.x, p.y), 2.9, 0.01);
    longest_gap = std::max(longest_gap, std::hypot(seg.to.x - seg.from.x, seg.to.y - seg.from.y));
  }
  EXPECT_LT(longest_gap, step * 1.5) << "each segment stays within its square";
  // Every end is shared by another segment: the line is closed.
  for (const PageSegment& a : s) {
    int shared = 0;
    for (const PageSegment& b : s)
      for (const PagePoint& p : {b.from, b.to})
        if (std::hypot(p.x - a.to.x, p.y - a.to.y) < 1e-12) ++shared;
    EXPECT_EQ(shared, 2) << a.to.x << " " << a.to.y;
  }
  EXPECT_TRUE(ContourSegments(field, n, n, 20, x0, x0, step, step).empty()) << "a level above the field";
}

TEST(CornerLayout, RangesLeaveTheTailsOut) {
  std::vector<double> values;
  for (int k = 0; k < 1000; ++k) values.push_back(k);
  values.push_back(1e9);  // one far sample
  const CornerRange r = CornerRangeOf(values);
  EXPECT_LT(r.high, 1100) << "a far tail does not stretch the range";
  EXPECT_GT(r.high, 990);
  EXPECT_LT(r.low, 5);
  const CornerRange flat = CornerRangeOf({2, 2, 2});
  EXPECT_LT(flat.low, 2);
  EXPECT_GT(flat.high, 2);
}

TEST(CornerLayout, SixtyEightPercentContourOfNormalSamplesLiesAtItsRadius) {
  // Two independent standard normals: their 68 % highest-density region is
  // the circle of radius sqrt(-2 ln 0.3173) = 1.515.
  std::mt19937_64 random(7);
  std::normal_distribution<double> normal;
  CornerInput in;
  in.parameters = {{"x", {}}, {"y", {}}};
  for (int k = 0; k < 40000; ++k) {
    in.parameters[0].values.push_back(normal(random));
    in.parameters[1].values.push_back(normal(random));
  }
  in.bins = 40;
  const CornerLayout l = LayOutCorner(in, EstimatedTextWidth);
  ASSERT_EQ(l.histograms.size(), 2u);
  ASSERT_EQ(l.pairs.size(), 1u);
  const CornerPair& p = l.pairs[0];
  EXPECT_EQ(p.column, 0);
  EXPECT_EQ(p.row, 1);
  // Page back to the values: the pair's box spans each parameter's range.
  const CornerRange rx = CornerRangeOf(in.parameters[0].values), ry = CornerRangeOf(in.parameters[1].values);
  auto radius = [&](const PagePoint& q) {
    const double x = rx.low + (q.x - p.box.x) / p.box.w * (rx.high - rx.low);
    const double y = ry.low + (p.box.Bottom() - q.y) / p.box.h * (ry.high - ry.low);
    return std::hypot(x, y);
  };
  for (const auto& [segments, want] : {std::pair{&p.contour68, 1.515}, std::pair{&p.contour95, 2.448}}) {
    ASSERT_FALSE(segments->empty());
    double sum = 0;
    for (const PageSegment& s : *segments) sum += radius(s.from);
    // The smoothing widens the region a little.
    EXPECT_NEAR(sum / segments->size(), want, 0.1 * want);
  }
  // The histogram's median and 68 % lines at 0 and ±1.
  const CornerHistogram& h = l.histograms[0];
  auto value = [&](double x) { return rx.low + (x - h.box.x) / h.box.w * (rx.high - rx.low); };
  EXPECT_NEAR(value(h.median), 0, 0.03);
  EXPECT_NEAR(value(h.low68), -1, 0.05);
  EXPECT_NEAR(value(h.high68), 1, 0.05);
  ASSERT_EQ(h.tops.size(), 40u);
  ASSERT_EQ(h.edges.size(), 41u);
}

}  // namespace
