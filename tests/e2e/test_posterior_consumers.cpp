// The commands that predict from a posterior file (orbitplot sample --out):
// ephemeris and residuals through the binary, against the same orbit given
// as elements, the file's bad rows reported, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Runs the orbitplot binary on small posterior files it writes itself and compares what comes back
// with a run whose orbit is given as element options. The samples in a comparison file repeat the
// one orbit of kElements, so medians and interval bounds must fall on that orbit and the spread
// must be nothing but rounding. Two bad rows among them exercise skipping: the run still writes
// its results but ends with exit code 5. The last test covers arguments and files refused with
// code 2 before anything reaches standard output.
const char kHeader[] = "period,periastron,eccentricity,axis,inclination,node,longitude,log_likelihood,log_prior,converged\n";
const char kRow[] = "20,2005,0.3,1.2,40,10,80,-4,-2,1\n";
// Must hold the same seven values as kRow, in the same order; a change to one without the other
// makes the comparisons fail.
const std::vector<std::string> kElements = {"--period", "20", "--periastron", "2005", "--eccentricity", "0.3",
                                            "--axis", "1.2", "--inclination", "40", "--node", "10",
                                            "--longitude", "80"};

// Forty samples of one orbit, with two bad rows among them (lines 5 and 9).
std::string OneOrbitPosterior(const char* converged = "1") {
  std::string text = kHeader;
  for (int k = 0; k < 40; ++k) {
    if (k == 3) text += "0,2005,0.3,1.2,40,10,80,-4,-2,1\n";
    if (k == 6) text += "20,2005,1.5,1.2,40,10,80,-4,-2,1\n";
    std::string row = kRow;
    // The row ends in the flag and a newline, so size() - 2 is the flag's place.
    row.replace(row.size() - 2, 1, converged);
    text += row;
  }
  return text;
}

// Drops blank lines and # notes but keeps the column header, so row 0 is the header and the data
// start at index 1.
std::vector<std::string> DataRows(const std::string& csv) {
  std::vector<std::string> rows;
  for (const std::string& line : SplitLines(csv))
    if (!line.empty() && line[0] != '#') rows.push_back(line);
  return rows;
}

// With identical samples every quantile is the same number, so all five theta columns and all five
// rho columns can be checked against a single value of the plain run.
TEST(PosteriorConsumers, EphemerisOfOneOrbitsSamplesIsThatOrbitsEphemeris) {
  const std::string file = WriteTempFile("one-orbit-posterior.csv", OneOrbitPosterior());
  // The 35 years cover more than one 20-year period, so the whole orbit is passed through.
  const std::vector<std::string> epochs = {"--from", "1995", "--to", "2030", "--step", "2.5", "--csv"};
  RunResult got = RunOrbitplotBinary(Join({"ephemeris", "--posterior", file}, epochs), "");
  EXPECT_EQ(got.exit_code, 5) << "bad rows of the file: " << got.err;
  EXPECT_NE(got.err.find(file + ":5: period: 0 is not above 0; row skipped\n"), std::string::npos) << got.err;
  EXPECT_NE(got.err.find(file + ":9: eccentricity: 1.5 is not in [0, 1); row skipped\n"), std::string::npos)
      << got.err;
  RunResult want = RunOrbitplotBinary(Join(Join({"ephemeris"}, kElements), epochs), "");
  ASSERT_EQ(want.exit_code, 0) << want.err;
  const std::vector<std::string> g = DataRows(got.out), w = DataRows(want.out);
  // Fatal, because the loop below indexes both lists with the same k.
  ASSERT_EQ(g.size(), w.size());
  ASSERT_FALSE(g.empty());
  EXPECT_EQ(g[0],
            "epoch,theta_deg,theta_lo68_deg,theta_hi68_deg,theta_lo95_deg,theta_hi95_deg,rho_arcsec,"
            "rho_lo68_arcsec,rho_hi68_arcsec,rho_lo95_arcsec,rho_hi95_arcsec");
  for (size_t k = 1; k < g.size(); ++k) {
    const std::vector<std::string> a = CsvFields(g[k]), b = CsvFields(w[k]);
    ASSERT_EQ(a.size(), 11u) << g[k];
    EXPECT_EQ(a[0], b[0]);
    const double theta = std::stod(b[1]), rho = std::stod(b[2]);
    // Columns 1 to 5 are theta and its four bounds, 6 to 10 rho and its four; hence a[q] and a[5 +
    // q].
    for (int q = 1; q <= 5; ++q) {
      // remainder takes the difference around the circle: 359.9999999999 against 0 counts as
      // -1e-10, not as nearly 360.
      EXPECT_NEAR(std::remainder(std::stod(a[q]) - theta, 360.0), 0, 1e-9) << g[k];
      EXPECT_NEAR(std::stod(a[5 + q]), rho, 1e-12) << g[k];
    }
  }
  // The table: the median orbit with the widths of its intervals.
  RunResult table = RunOrbitplotBinary({"ephemeris", "--posterior", file, "--at", "2010"}, "");
  EXPECT_EQ(table.exit_code, 5);
  // The file has 42 data rows; the two skipped ones must not be counted as samples.
  EXPECT_NE(table.out.find("posterior                 " + file + ", 40 samples\n"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("period                    20 +/- 0 years\n"), std::string::npos) << table.out;
}

TEST(PosteriorConsumers, ResidualsAgainstOneOrbitsSamplesAreThoseAgainstTheOrbit) {
  // "0" marks the forty good samples as not converged, which must bring a warning while the
  // residuals are still written. The exit code 5 is that of the bad rows, as in the test above.
  const std::string file = WriteTempFile("one-orbit-posterior-r.csv", OneOrbitPosterior("0"));
  const std::string observations =
      WriteTempFile("posterior-obs.csv", "epoch,theta,rho\n2000,350,1.1\n2006.5,30,0.9\n2012,200,0.7\n");
  RunResult got = RunOrbitplotBinary({"residuals", "--posterior", file, "--observations", observations, "--csv"}, "");
  EXPECT_EQ(got.exit_code, 5) << got.err;
  EXPECT_NE(got.err.find(file + ": the samples are marked not converged; they may not be the posterior\n"),
            std::string::npos)
      << got.err;
  RunResult want = RunOrbitplotBinary(Join(Join({"residuals"}, kElements), {"--observations", observations, "--csv"}), "");
  ASSERT_EQ(want.exit_code, 0) << want.err;
  const std::vector<std::string> g = DataRows(got.out), w = DataRows(want.out);
  ASSERT_EQ(g.size(), w.size() + 0) << got.out;
  // The header and the three observations: the loop below reads rows 1 to 3.
  ASSERT_GE(g.size(), 4u);
  EXPECT_EQ(g[0], w[0] + ",theta_sigma_deg,rho_sigma_arcsec,dtheta_sigma,drho_sigma");
  for (size_t k = 1; k < 4; ++k) {
    const std::vector<std::string> a = CsvFields(g[k]), b = CsvFields(w[k]);
    ASSERT_EQ(a.size(), b.size() + 4) << g[k];
    // The observations have no name or method column, so the shared fields are all numbers; stod
    // would throw on an empty one.
    for (size_t f = 0; f < b.size(); ++f) EXPECT_NEAR(std::stod(a[f]), std::stod(b[f]), 1e-9) << g[k] << " field " << f;
    EXPECT_LT(std::stod(a[b.size()]), 1e-9) << "one orbit: no spread but rounding";
    // The field two past the plain run's is dtheta_sigma. A sigma that is only rounding must leave
    // it empty, not fill it with a huge ratio.
    EXPECT_EQ(a[b.size() + 2], "") << "no ratio to a σ of 0";
  }
}

TEST(PosteriorConsumers, RefusesWhatCannotGoWithAPosterior) {
  const std::string file = WriteTempFile("refused-posterior.csv", std::string(kHeader) + kRow);
  const std::string observations = WriteTempFile("refused-obs.csv", "epoch,theta,rho\n2000,350,1.1\n");
  // A valid header with no sample under it, as opposed to the next file, whose header is that of
  // an observations list.
  const std::string no_samples = WriteTempFile("empty-posterior.csv", std::string(kHeader) + "# none\n");
  const std::string not_posterior = WriteTempFile("not-posterior.csv", "epoch,theta,rho\n2000,350,1.1\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    // Only the start of standard error is compared, so an entry may stop before text that varies,
    // such as the system's reason for an unreadable file.
    std::string message;
  };
  const Case cases[] = {
      {{"ephemeris", "--posterior", file, "--at", "2000", "--period", "3"}, 2,
       "orbitplot ephemeris: --period cannot be used with --posterior (the posterior's samples give the elements)\n"},
      {{"ephemeris", "--posterior", file, "--at", "2000", "--samples", "100"}, 2,
       "orbitplot ephemeris: --samples cannot be used with --posterior (every sample of the file is used)\n"},
      {{"ephemeris", "--posterior", file, "--at", "2000", "--axis-err", "0.1"}, 2,
       "orbitplot ephemeris: --axis-err cannot be used with --posterior (the spread of its samples is the error)\n"},
      {{"ephemeris", "--posterior", "", "--at", "2000"}, 2,
       "orbitplot ephemeris: --posterior needs a file name (or - for standard input)\n"},
      {{"ephemeris", "--posterior", file}, 2, "orbitplot ephemeris: missing"},
      {{"ephemeris", "--posterior", no_samples, "--at", "2000"}, 2,
       "orbitplot ephemeris: " + no_samples + ": no samples of a posterior in the file\n"},
      {{"ephemeris", "--posterior", not_posterior, "--at", "2000"}, 2,
       "orbitplot ephemeris: " + not_posterior + ":1: the header does not name period, periastron, eccentricity, "
       "axis, inclination, node, longitude"},
      {{"ephemeris", "--posterior", file + ".none", "--at", "2000"}, 2,
       "orbitplot ephemeris: cannot read " + file + ".none: "},
      {{"residuals", "--posterior", file, "--observations", observations, "--elements", file}, 2,
       "orbitplot residuals: --elements cannot be used with --posterior (the posterior's samples give the "
       "elements)\n"},
      {{"residuals", "--posterior", "-", "--observations", "-"}, 2,
       "orbitplot residuals: --posterior and --observations cannot both read standard input\n"},
      {{"residuals", "--posterior", file, "--observations", observations, "--rv", observations, "--k1", "3",
        "--gamma", "0"},
       2, "orbitplot residuals: --rv cannot be used with --posterior (its samples have no velocity curve)\n"},
  };
  for (const Case& c : cases) {
    RunResult r = RunOrbitplotBinary(c.args, "");
    EXPECT_EQ(r.exit_code, c.code) << c.args[0] << " " << c.message << r.err;
    // substr from 0 is valid even on empty output, so a run that says nothing fails the comparison
    // instead of throwing.
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
    // A refusal must come before the first row or header is written, so that a reader of standard
    // output never takes a partial result for an answer.
    EXPECT_EQ(r.out, "") << c.message;
  }
}

}  // namespace
