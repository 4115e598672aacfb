// A posterior's orbits on the chart: drawn faint from evenly spread samples,
// their positions at the marks as clouds, neither moving the figure's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/commands/chart_cmd.h"
#include "chart/chart_layout.h"
#include "orbit/thiele_innes.h"
#include "support.h"
#include "svg_texts.h"

namespace {

// Lays out one chart twice, plain and with sample orbits added, and compares the two. Samples
// makes the orbits, InputWith turns the chart options into an input, and AddPosteriorOrbits puts
// the faint curves and the clouds on a copy of it. Scale and origin must then agree exactly, so
// nothing the samples add may feed the frame.
const OrbitElements kOrbit = {20, 2005, 0.3, 1.2, 40, 10, 80};

// Sample k shifts the node by -5 to 5 and widens the axis by 1 + 2k / count. Of 40, the first has
// node 35 and axis 1.2, the last an axis of 1.2 * 2.95 = 3.54, wide enough to change the scale if
// the layout fitted it.
std::vector<OrbitElements> Samples(int count) {
  std::vector<OrbitElements> samples;
  for (int k = 0; k < count; ++k) {
    OrbitElements s = kOrbit;
    s.node += (k % 11) - 5;
    s.axis *= 1 + 2.0 * k / count;  // the widest three times the figure's orbit
    samples.push_back(s);
  }
  return samples;
}

ChartInput InputWith(const std::vector<OrbitElements>* samples) {
  ChartOptions options;
  options.elements = kOrbit;
  options.epochs = {2001, 2012};
  ChartInput input;
  std::string reason;
  EXPECT_EQ(ChartInputOf(options, input, reason, samples), 0) << reason;
  return input;
}

TEST(ChartPosterior, FaintOrbitsAndCloudsAreTheSamplesAndLeaveTheFrameAlone) {
  struct Case {
    int samples;
    size_t drawn;
  };
  // With 40 samples each one is drawn; with 1000 the count must stop at kPosteriorOrbitsDrawn.
  for (const Case c : {Case{40, 40}, Case{1000, kPosteriorOrbitsDrawn}}) {
    const std::vector<OrbitElements> samples = Samples(c.samples);
    ChartInput plain = InputWith(&samples);
    // Copied before the orbits are added, so that `plain` stays the reference.
    ChartInput input = plain;
    AddPosteriorOrbits(samples, 90, input);
    ASSERT_EQ(input.faint_orbits.size(), c.drawn);
    for (const ChartEpochMark& m : input.marks) ASSERT_EQ(m.cloud.size(), c.drawn);
    // The first drawn is the first sample: its curve and its place at a mark.
    Real theta, rho;
    // The first sample's node is 35, not the figure's 40, so a cloud made from the figure's own
    // orbit would fail here.
    PlanePosition(PlaneOrbitOf(samples[0]), input.marks[1].epoch, theta, rho);
    EXPECT_NEAR(input.marks[1].cloud[0].theta, theta, 1e-9);
    EXPECT_NEAR(input.marks[1].cloud[0].rho, rho, 1e-12);
    EXPECT_EQ(input.faint_orbits[0].size(), 90u);

    const ChartLayout without = LayOutChart(plain, EstimatedTextWidth);
    const ChartLayout with = LayOutChart(input, EstimatedTextWidth);
    EXPECT_EQ(with.scale, without.scale) << c.samples << ": the faint orbits must not shrink the figure";
    EXPECT_EQ(with.origin.x, without.origin.x);
    EXPECT_EQ(with.origin.y, without.origin.y);
    ASSERT_EQ(with.faint_orbits.size(), c.drawn);
    const PagePoint p = PageOf(with, input.faint_orbits[3][7]);
    EXPECT_EQ(with.faint_orbits[3][7].x, p.x);
    EXPECT_EQ(with.faint_orbits[3][7].y, p.y);
    ASSERT_EQ(with.marks.size(), 2u);
    EXPECT_EQ(with.marks[1].cloud.size(), c.drawn);
    const PagePoint q = PageOf(with, input.marks[1].cloud[5]);
    EXPECT_EQ(with.marks[1].cloud[5].x, q.x);
    int legends = 0;
    for (const ChartBlockLine& line : with.block_lines)
      if (line.symbol == LegendSymbol::kFaintOrbit) {
        ++legends;
        EXPECT_EQ(line.text.text, std::to_string(c.drawn) + " orbits of the posterior");
      }
    EXPECT_EQ(legends, 1);
    for (const ChartBlockLine& line : without.block_lines) EXPECT_NE(line.symbol, LegendSymbol::kFaintOrbit);
  }
}

}  // namespace
