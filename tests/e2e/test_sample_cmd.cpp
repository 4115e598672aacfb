// orbitplot sample through the binary: the method chosen and said, the
// samples file, the summary, the refusals, Ctrl-C keeping what was drawn.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fit_data.h"
#include "posterior_checks.h"
#include "support.h"

namespace {

// Runs the sample command on made-up measurements of a short arc and checks its exit code,
// messages, summary and samples file. ShortArcFile writes the observations, the tests pass its
// path to the program, and RowsOf splits the resulting CSV so that rows can be counted and their
// columns checked. One test lets a run finish, two expect it to be refused, and the last
// interrupts it halfway.
std::string ShortArcFile() {
  return WriteTempFile("short-arc.csv", MeasurementsCsv(MakeMeasurements(LooseShortArcPlan(3))));
}

// Drops empty lines at the end only, so that the count is the header plus the samples; an empty
// line in the middle would still be counted and fail the column checks. Empty text gives no rows.
std::vector<std::string> RowsOf(const std::string& csv) {
  std::vector<std::string> lines = SplitLines(csv);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(SampleCommand, ShortArcTakesRejectionSamplingAndWritesEverySample) {
  const std::string out = TempPath("short-arc-samples.csv"), file = ShortArcFile();
  RunResult r = RunOrbitplotBinary({"sample", "--observations", file, "--samples", "500", "--seed", "7",
                                    "--parallax", "50+-2", "--out", out},
                                   "", InputKind::kFile, 120);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("orbitplot sample: --method auto took ofti: the measurements cover 0.0"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("method                    ofti (rejection sampling), chosen: the measurements cover"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nconverged                 yes: independent draws\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\ntotal mass "), std::string::npos) << r.out;
  const std::vector<std::string> rows = RowsOf(ReadWholeFile(out));
  // 500 samples and the header.
  ASSERT_EQ(rows.size(), 501u);
  EXPECT_EQ(rows[0],
            "period,periastron,eccentricity,axis,inclination,node,longitude,log_likelihood,log_prior,parallax,mass,"
            "converged");
  // Starts at 1 to pass over the header.
  for (size_t k = 1; k < rows.size(); ++k) {
    const std::vector<std::string> f = CsvFields(rows[k]);
    // Stops the test before a short row is indexed out of bounds: the checks below reach up to
    // f[11].
    ASSERT_EQ(f.size(), 12u) << rows[k];
    const double e = std::stod(f[2]), i = std::stod(f[4]), node = std::stod(f[5]), mass = std::stod(f[10]);
    // Eccentricity and node exclude their upper ends, 1 and 360, since a node of 360 is the same
    // as 0; an inclination of 180 is allowed.
    EXPECT_TRUE(e >= 0 && e < 1 && i >= 0 && i <= 180 && node >= 0 && node < 360 && mass > 0) << rows[k];
    // A sum of squares cannot be negative, so half of it with the sign turned is at most 0.
    EXPECT_LE(std::stod(f[7]), 0) << "the log-likelihood is -chi2/2: " << rows[k];
    EXPECT_EQ(f[11], "1");
  }
  // The same seed, another thread count: the same file to the byte.
  const std::string again = TempPath("short-arc-samples-1.csv");
  RunResult one = RunOrbitplotBinary({"sample", "--observations", file, "--samples", "500", "--seed", "7",
                                      "--parallax", "50+-2", "--threads", "1", "--out", again},
                                     "", InputKind::kFile, 120);
  ASSERT_EQ(one.exit_code, 0) << one.err;
  // Compares bytes, so neither the draws nor the order of the rows may depend on how the work is
  // shared among threads. The summary must match as well, which means it cannot mention the output
  // path or the time taken.
  EXPECT_EQ(ReadWholeFile(again), ReadWholeFile(out));
  EXPECT_EQ(one.out, r.out);
}

TEST(SampleCommand, RefusesWhatCannotBeSampled) {
  const std::string file = ShortArcFile();
  // The arguments are added after a valid observations file, so that the refusal comes from them
  // and not from missing data. The message is looked for right after the command's prefix. Equal
  // ends of a range, 10:10, have a message of their own, apart from reversed ones such as 50:10.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--method", "nuts"}, "--method: 'nuts' is not ofti, mcmc or auto"},
      {{"--mass", "2+-0.1"}, "--mass needs --parallax: the axis follows from both"},
      {{"--parallax", "20", "--mass", "2"}, "--mass needs its error (VALUE+-ERR) for the sampler's prior"},
      {{"--parallax", "-3"}, "--parallax must be above 0"},
      {{"--period-range", "10"}, "--period-range: '10' is not MIN:MAX (two periods: 2:40, 300d:25y)"},
      {{"--period-range", "50:10"}, "--period-range: the shortest period, 50, is above the longest, 10"},
      {{"--period-range", "10:10"}, "--period-range: the prior needs the longest period above the shortest"},
      {{"--period-range", "10:40", "--fix", "period=20"},
       "--period-range cannot be used with --fix period: the period is held"},
      {{"--method", "ofti", "--fix", "axis=1"},
       "--method ofti scales and turns each orbit onto a measure: the axis and the node cannot be held"},
      {{"--fix", "colour=3"}, "--fix: 'colour' is not an element"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"sample", "--observations", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunOrbitplotBinary(args, "");
    EXPECT_EQ(r.exit_code, 2) << c.message;
    EXPECT_NE(r.err.find(std::string("orbitplot sample: ") + c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  RunResult none = RunOrbitplotBinary({"sample"}, "");
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_NE(none.err.find("missing --observations FILE"), std::string::npos) << none.err;
}

TEST(SampleCommand, AnOutputThatCannotBeWrittenStopsItFirst) {
  RunResult r = RunOrbitplotBinary(
      {"sample", "--observations", ShortArcFile(), "--out", TempPath("no-such-dir") + "/samples.csv"}, "");
  // The directory is only named, not created, so the file cannot be opened. Code 4 stands for the
  // failed output, while the unusable measurements below give 2.
  EXPECT_EQ(r.exit_code, 4) << r.err;
  EXPECT_NE(r.err.find("orbitplot sample: cannot write "), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // Too few measures: the fit's refusal, exit 2.
  RunResult few = RunOrbitplotBinary(
      {"sample", "--observations", WriteTempFile("three.csv", "epoch,theta,rho\n2000,10,1\n2001,12,1\n2002,14,1\n")},
      "");
  EXPECT_EQ(few.exit_code, 2) << few.err;
}

TEST(SampleCommand, CtrlCKeepsTheSamplesMarkedNotConverged) {
  // MCMC on the short arc asked for a million samples runs to the cap of
  // 200,000 steps, many seconds on any machine: it is stopped in the middle.
  const std::string out = TempPath("stopped.csv");
  // Returns while the program is still running, so that a signal can be sent to it.
  BackgroundRun run(
      {"sample", "--observations", ShortArcFile(), "--method", "mcmc", "--samples", "1000000", "--out", out}, "");
  // The pause must be long enough for some samples to be drawn, and short enough for the run not
  // to reach its end.
  usleep(1500000);
  run.Signal(SIGINT);
  RunResult r = run.Wait(120);
  // A code other than 0 tells a caller that the samples did not converge, although the file was
  // written.
  ASSERT_EQ(r.exit_code, 6) << r.err;
  EXPECT_NE(r.out.find("\nconverged                 no: ended by Ctrl-C, stopped after "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("orbitplot sample: the samples did not converge (ended by Ctrl-C"), std::string::npos)
      << r.err;
  const std::vector<std::string> rows = RowsOf(ReadWholeFile(out));
  // At least one sample must have been kept, or the loop below would pass without checking
  // anything.
  ASSERT_GT(rows.size(), 1u);
  // The last column is the converged flag, 0 here where the finished run above has 1.
  for (size_t k = 1; k < rows.size(); ++k) EXPECT_EQ(CsvFields(rows[k]).back(), "0") << rows[k];
  // The interrupted run must also clear away the temporary files of its output.
  EXPECT_EQ(TemporariesOf(out), std::vector<std::string>());
}

}  // namespace
