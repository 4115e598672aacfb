// A posterior's orbits on the chart: drawn faint from evenly spread samples,
// their positions at the marks as clouds, neither moving the figure's frame;
// and chart --posterior through the binary.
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

const OrbitElements kOrbit = {20, 2005, 0.3, 1.2, 40, 10, 80};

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
  for (const Case c : {Case{40, 40}, Case{1000, kPosteriorOrbitsDrawn}}) {
    const std::vector<OrbitElements> samples = Samples(c.samples);
    ChartInput plain = InputWith(&samples);
    ChartInput input = plain;
    AddPosteriorOrbits(samples, 90, input);
    ASSERT_EQ(input.faint_orbits.size(), c.drawn);
    for (const ChartEpochMark& m : input.marks) ASSERT_EQ(m.cloud.size(), c.drawn);
    // The first drawn is the first sample: its curve and its place at a mark.
    Real theta, rho;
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

TEST(ChartPosterior, TheBinaryDrawsTheBestSampleAndReportsTheBadRows) {
  std::string text = "period,periastron,eccentricity,axis,inclination,node,longitude,log_likelihood,log_prior\n";
  for (int k = 0; k < 30; ++k) {
    // Row 13 (line 14) has the highest density: a period of 23.4 years.
    const bool best = k == 12;
    text += std::string(best ? "23.4" : "20") + ",2005,0.3," + std::to_string(1.1 + 0.01 * k) + ",40,10,80," +
            (best ? "-1" : "-9") + ",-2\n";
    if (k == 20) text += "20,2005,0.3,1.2,40,10\n";
  }
  const std::string posterior = WriteTempFile("chart-posterior.csv", text);
  const std::string out = TempPath("chart-posterior.svg");
  RunResult r = RunOrbitplotBinary({"chart", "--posterior", posterior, "--out", out, "--epochs", "2010"}, "");
  EXPECT_EQ(r.exit_code, 5) << r.err;
  EXPECT_NE(r.err.find(posterior + ":23: longitude is missing (the row has 6 fields); row skipped"), std::string::npos)
      << r.err;
  bool well_formed = false;
  const std::vector<std::string> texts = SvgTexts(ReadWholeFile(out), well_formed);
  ASSERT_TRUE(well_formed);
  auto has = [&](const std::string& want) {
    for (const std::string& t : texts)
      if (t.find(want) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("the best of 30 samples"));
  EXPECT_TRUE(has("30 orbits of the posterior"));
  EXPECT_TRUE(has("P = 23"));
  EXPECT_TRUE(has("68 % region"));

  RunResult refused = RunOrbitplotBinary({"chart", "--posterior", posterior, "--out", out, "--node", "3"}, "");
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err.substr(0, 90),
            std::string("orbitplot chart: --node cannot be used with --posterior (the posterior's samples give the "
                        "elements)\n")
                .substr(0, 90));
}

}  // namespace
