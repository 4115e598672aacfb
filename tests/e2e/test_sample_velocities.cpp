// sample --rv through the binary: positions and velocities of a known
// double-lined pair sampled together, the velocity parameters and the
// masses in the summary and the samples file, the node the velocities
// choose, and the velocities' refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fit_data.h"
#include "support.h"

namespace {

const OrbitElements& kOrbit = kShortPairOrbit;
const VelocityElements& kVelocity = kShortPairVelocity;

std::string PositionsFile() { return WriteTempFile("sb2-positions.csv", MeasurementsCsv(ShortPairPositions())); }

std::string VelocitiesFile(int count) {
  VelocityPlan plan;
  plan.orbit = kOrbit;
  plan.velocity = kVelocity;
  plan.count = count;
  plan.sigma = 0.5;
  plan.seed = 19;
  std::string text = "epoch,rv1,rv1_err,rv2,rv2_err\n";
  const std::vector<VelocityMeasurement> list = MakeVelocities(plan);
  char line[160];
  for (size_t k = 0; k + 1 < list.size(); k += 2) {
    std::snprintf(line, sizeof line, "%.5f,%.3f,%g,%.3f,%g\n", list[k].epoch, list[k].rv, list[k].error,
                  list[k + 1].rv, list[k + 1].error);
    text += line;
  }
  return WriteTempFile("sb2-velocities-" + std::to_string(count) + ".csv", text);
}

// The median of the summary's row `label`, NaN when there is none.
Real Median(const std::string& out, const std::string& label) {
  for (const std::string& line : SplitLines(out))
    if (line.rfind(label + " ", 0) == 0) return std::strtod(line.c_str() + 26, nullptr);
  return NAN;
}

TEST(SampleVelocities, PositionsAndVelocitiesSampledTogether) {
#ifdef ORBITPLOT_SANITIZED
  // The chains run to convergence, some minutes under the sanitizers; the
  // sampler with velocities is checked there by the fit's own test
  // (VelocityPosterior), and the command's refusals below.
  GTEST_SKIP() << "the whole run is checked in the plain build";
#endif
  const std::string out = TempPath("sb2-samples.csv");
  const RunResult r = RunOrbitplotBinary({"sample", "--observations", PositionsFile(), "--rv", VelocitiesFile(10),
                                          "--samples", "400", "--threads", "2", "--out", out},
                                         "", InputKind::kFile, 600);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  // The velocities' node, not the other one the positions allow.
  EXPECT_NEAR(Median(r.out, "node"), kOrbit.node, 3) << r.out;
  EXPECT_NEAR(Median(r.out, "longitude of periastron"), kOrbit.longitude, 5) << r.out;
  EXPECT_NEAR(Median(r.out, "K1 (primary)"), kVelocity.k1, 0.6) << r.out;
  EXPECT_NEAR(Median(r.out, "K2 (secondary)"), kVelocity.k2, 0.8) << r.out;
  EXPECT_NEAR(Median(r.out, "gamma"), kVelocity.gamma, 0.4) << r.out;
  // Each star's mass from K1, K2, i and P.
  const BinaryMasses truth = MassesFromVelocities(kOrbit, kVelocity);
  EXPECT_NEAR(Median(r.out, "primary mass"), truth.primary, 0.15 * truth.primary) << r.out;
  EXPECT_NEAR(Median(r.out, "secondary mass"), truth.secondary, 0.15 * truth.secondary) << r.out;
  EXPECT_NEAR(Median(r.out, "orbital parallax"), truth.parallax * 1000, 0.1 * truth.parallax * 1000) << r.out;
  const std::vector<std::string> rows = SplitLines(ReadWholeFile(out));
  ASSERT_GE(rows.size(), 401u);
  EXPECT_EQ(rows[0],
            "period,periastron,eccentricity,axis,inclination,node,longitude,log_likelihood,log_prior,K1,K2,gamma,"
            "mass1,mass2,orbital_parallax,converged");
  const std::vector<std::string> first = CsvFields(rows[1]);
  ASSERT_EQ(first.size(), 16u);
  // The row's masses are its own K1, K2 and elements'.
  OrbitElements el{std::stod(first[0]), std::stod(first[1]), std::stod(first[2]), std::stod(first[3]),
                   std::stod(first[4]), std::stod(first[5]), std::stod(first[6])};
  const BinaryMasses m = MassesFromVelocities(el, {std::stod(first[9]), std::stod(first[10]), std::stod(first[11])});
  EXPECT_NEAR(std::stod(first[12]), m.primary, 1e-9 * m.primary);
  EXPECT_NEAR(std::stod(first[14]), m.parallax * 1000, 1e-9 * m.parallax * 1000);
}

TEST(SampleVelocities, Refusals) {
  const std::string positions = PositionsFile(), few = VelocitiesFile(1);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--observations", positions, "--rv", ""}, "orbitplot sample: --rv needs a file name\n"},
      {{"--observations", "-", "--rv", "-"}, "orbitplot sample: --rv and --observations cannot both be standard input\n"},
      {{"--observations", positions, "--rv", few},
       "orbitplot sample: " + few +
           ": 2 velocities cannot give their 3 parameters (gamma, the amplitudes, the instruments' zero points)\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunOrbitplotBinary(Join({"sample"}, c.args), "");
    EXPECT_EQ(r.exit_code, 2) << c.err;
    const size_t hint = r.err.find("(orbitplot sample --help");
    EXPECT_EQ(hint == std::string::npos ? r.err : r.err.substr(0, hint), c.err);
  }
}

}  // namespace
