// O - C: the wrap of the position angle, the tangential and total residual,
// the quadrant rule, the weighted statistics; then the command through the
// real binary (measurements made from the orbit with known offsets, the
// precession, the CSV and summary texts, bad rows and bad files) and the
// same output from one thread and from many.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "orbit/residuals.h"
#include "app/commands/residuals_cmd.h"
#include "catalog/units.h"
#include "support.h"

namespace {

constexpr Real kPi = 3.14159265358979323846;

// theta near 0 and 360, rho near 0, the flip at and around the rule's
// boundary of 135 degrees.
TEST(ResidualOf, TableOfCases) {
  struct Case {
    const char* name;
    Real theta_obs, rho_obs, theta_calc, rho_calc;
    Real dtheta, drho;
    bool quadrant;
  };
  const Case cases[] = {
      {"across 360 upwards", 0.1, 2, 359.9, 2, 0.2, 0, false},
      {"across 360 downwards", 359.9, 2, 0.1, 2, -0.2, 0, false},
      {"360 is 0", 360, 2, 0, 2, 0, 0, false},
      {"theta beyond a turn", 725, 2, 4, 2, 1, 0, false},
      {"theta below 0", -1, 2, 359, 2, 0, 0, false},
      {"a small residual", 100.5, 2.01, 100, 2, 0.5, 0.01, false},
      {"134 off: not far better", 234, 2, 100, 2, 134, 0, false},
      {"136 off: far better", 236, 2, 100, 2, 136, 0, true},
      {"180 off", 280, 2, 100, 2, 180, 0, true},
      {"the separation far more wrong", 279, 12, 100, 2, 179, 10, false},
      {"rho near 0: theta says little", 279, 0.01, 100, 1e-9, 179, 0.01 - 1e-9, false},
      {"both at 0", 0, 0, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    Residual r = ResidualOf(c.theta_obs, c.rho_obs, c.theta_calc, c.rho_calc);
    EXPECT_NEAR(r.dtheta, c.dtheta, 1e-9) << c.name;
    EXPECT_NEAR(r.drho, c.drho, 1e-12) << c.name;
    EXPECT_NEAR(r.tangential, c.rho_calc * c.dtheta * kPi / 180, 1e-12) << c.name;
    EXPECT_NEAR(r.total, std::hypot(r.drho, r.tangential), 1e-12) << c.name;
    EXPECT_EQ(r.quadrant, c.quadrant) << c.name << ": total " << r.total << ", flipped "
                                      << r.flipped_total;
    EXPECT_GT(r.dtheta, -180) << c.name;
    EXPECT_LE(r.dtheta, 180) << c.name;
  }
  // The flipped residual is the one theta + 180 would have.
  Residual flip = ResidualOf(279, 2, 100, 2);
  EXPECT_NEAR(flip.flipped_total, 2 * 1 * kPi / 180, 1e-12);
}

// Sirius B (Bond et al. 2017), its place on the sky for the precession.
OrbitElements Sirius() { return {50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.400, 149.161}; }
Precession SiriusPlace() { return {true, 101.28715, -16.71611, 2000}; }

// Measurements made from the orbit itself with known offsets give back
// exactly those offsets, wrapped.
TEST(ResidualAt, GivesBackTheOffsetsOfMeasurementsMadeFromTheOrbit) {
  struct Offset {
    Real dtheta;
    Real drho;
    Real expected_dtheta;
    bool quadrant;
  };
  const Offset offsets[] = {{0, 0, 0, false},        {0.25, -0.01, 0.25, false},
                            {179, 0, 179, true},     {-179, 0, -179, true},
                            {359, 0, -1, false},     {-359, 0.02, 1, false},
                            {180, 0, 180, true},     {-0.001, 0.5, -0.001, false}};
  for (Real epoch : {1994.5715, 2000.0, 2010.37, 2019.6, 2044.2}) {
    for (const Offset& off : offsets) {
      EphemerisRow at;
      PositionAt(Sirius(), SiriusPlace(), epoch, at);
      Residual r =
          ResidualAt(Sirius(), SiriusPlace(), epoch, at.theta + off.dtheta, at.rho + off.drho);
      // On the circle: at 180 a rounding may give the other end, -180,
      // which the wrap writes as 180 again.
      EXPECT_NEAR(WrapDegrees(r.dtheta - off.expected_dtheta), 0, 1e-9)
          << "epoch " << epoch << ", offset " << off.dtheta << ": " << r.dtheta;
      EXPECT_NEAR(r.drho, off.drho, 1e-12) << "epoch " << epoch << ", offset " << off.dtheta;
      EXPECT_EQ(r.quadrant, off.quadrant) << "epoch " << epoch << ", offset " << off.dtheta;
      EXPECT_EQ(r.theta_calc, at.theta);
      EXPECT_EQ(r.rho_calc, at.rho);
    }
  }
}

TEST(ResidualSums, WeightedMeanAndRms) {
  ResidualSums sums;
  Residual a = ResidualOf(101, 2.1, 100, 2);  // dtheta 1, drho 0.1
  Residual b = ResidualOf(97, 1.7, 100, 2);   // dtheta -3, drho -0.3
  Residual c = ResidualOf(280, 2, 100, 2);    // dtheta 180, weight 0
  sums.Add(a, 1);
  sums.Add(b, 3);
  sums.Add(c, 0);
  ResidualSummary s = Summarize(sums);
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.left_out, 1);
  EXPECT_EQ(s.quadrant, 0) << "a row left out is not counted as flagged";
  EXPECT_NEAR(s.mean_dtheta, (1 - 9) / 4.0, 1e-12);
  EXPECT_NEAR(s.rms_dtheta, std::sqrt((1 + 27) / 4.0), 1e-12);
  EXPECT_NEAR(s.mean_drho, (0.1 - 0.9) / 4.0, 1e-12);
  EXPECT_NEAR(s.rms_drho, std::sqrt((0.01 + 0.27) / 4.0), 1e-12);
  EXPECT_TRUE(BeyondThreeRms(3 * s.rms_dtheta + 1e-9, 0, s));
  EXPECT_FALSE(BeyondThreeRms(3 * s.rms_dtheta - 1e-9, 0, s));
  EXPECT_TRUE(BeyondThreeRms(0, -3 * s.rms_drho - 1e-9, s));

  // Sums made apart and added give the same figures.
  ResidualSums first, second;
  first.Add(a, 1);
  second.Add(b, 3);
  second.Add(c, 0);
  first.Add(second);
  ResidualSummary together = Summarize(first);
  EXPECT_EQ(together.mean_dtheta, s.mean_dtheta);
  EXPECT_EQ(together.rms_drho, s.rms_drho);

  ResidualSummary none = Summarize(ResidualSums());
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(std::isnan(none.rms_dtheta));
}

// --- through the binary -------------------------------------------------------

const std::vector<std::string> kSiriusArgs = {
    "--period", "50.1284", "--periastron", "1994.5715", "--eccentricity", "0.59142",
    "--axis", "7.4957", "--inclination", "136.336", "--node", "45.400", "--longitude", "149.161"};
const std::vector<std::string> kSiriusPlaceArgs = {"--ra", "06:45:08.9", "--dec", "-16:42:58"};

Real Number(const std::string& text) {
  Real value = NAN;
  EXPECT_TRUE(ParseReal(text, value)) << text;
  return value;
}

// Measurements written from the ephemeris (theta referred to the equinox of
// date) with offsets; the residuals with the same place on the sky give the
// offsets back, and without it they are off by the precession.
TEST(ResidualsCommand, GivesBackTheOffsetsOfMeasurementsFromTheEphemeris) {
  RunResult eph = RunOrbitplotBinary(
      Join(Join({"ephemeris"}, kSiriusArgs),
           Join(kSiriusPlaceArgs, {"--from", "1980", "--to", "2040", "--step", "7.5", "--csv"})),
      "");
  ASSERT_EQ(eph.exit_code, 0) << eph.err;
  std::vector<std::string> lines = SplitLines(eph.out);
  ASSERT_GE(lines.size(), 9u);
  const Real dtheta[] = {0.5, 179, -179, 359, -0.2, 0, 3, -1};
  const Real drho[] = {0.01, 0, 0, 0, -0.03, 0, 0, 0.002};
  std::string observations = "# epoch theta rho\n";
  for (size_t k = 1; k <= 8; ++k) {
    std::vector<std::string> f = CsvFields(lines[k]);
    char row[200];
    std::snprintf(row, sizeof row, "%s %.17g %.17g\n", f[0].c_str(), Number(f[1]) + dtheta[k - 1],
                  Number(f[2]) + drho[k - 1]);
    observations += row;
  }
  std::string path = WriteTempFile("obs.txt", observations);
  RunResult r = RunOrbitplotBinary(
      Join(Join({"residuals"}, kSiriusArgs), Join(kSiriusPlaceArgs, {"--observations", path, "--csv"})), "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> out = SplitLines(r.out);
  ASSERT_EQ(out.size(), 9u) << r.out;
  EXPECT_EQ(out[0], std::string(kResidualsCsvHeader) + ",flipped_residual_arcsec");
  const Real wrapped[] = {0.5, 179, -179, -1, -0.2, 0, 3, -1};
  const int flagged[] = {0, 1, 1, 0, 0, 0, 0, 0};
  for (size_t k = 1; k <= 8; ++k) {
    std::vector<std::string> f = CsvFields(out[k]);
    ASSERT_EQ(f.size(), 11u) << out[k];
    EXPECT_NEAR(Number(f[5]), wrapped[k - 1], 1e-9) << out[k];
    EXPECT_NEAR(Number(f[6]), drho[k - 1], 1e-12) << out[k];
    EXPECT_EQ(f[9], std::to_string(flagged[k - 1])) << out[k];
  }

  // Without the place on the sky theta is computed on the equinox of the
  // elements: every row is off by the precession, which grows with the
  // years from 2000.
  RunResult plain = RunOrbitplotBinary(
      Join(Join({"residuals"}, kSiriusArgs), {"--observations", path, "--csv"}), "");
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  std::vector<std::string> first = CsvFields(SplitLines(plain.out)[1]);
  Real precession = PositionAnglePrecession(101.28708333, -16.71611111, Number(first[0]) - 2000);
  EXPECT_NEAR(Number(first[5]), 0.5 + precession, 1e-6);
  EXPECT_GT(std::fabs(precession), 0.05);
}

TEST(ResidualsCommand, SummaryAsCsv) {
  // From a circular face-on orbit: theta = 360 t / 10 from 2000, rho = 1.
  const std::vector<std::string> circle = {"--period", "10", "--periastron", "2000",
                                           "--eccentricity", "0", "--axis", "1",
                                           "--inclination", "0", "--node", "0", "--longitude", "0"};
  RunResult eph = RunOrbitplotBinary(Join(Join({"ephemeris"}, circle), {"--at", "2001", "--csv"}), "");
  std::vector<std::string> f = CsvFields(SplitLines(eph.out).at(1));
  Real theta = Number(f[1]);
  std::string text = "epoch,theta,rho,weight\n";
  for (Real d : {1.0, -1.0, 2.0, -2.0, 1.0, -1.0, 2.0, -2.0, 1.0, -1.0, 20.0}) {
    char row[100];
    std::snprintf(row, sizeof row, "2001,%.17g,1,1\n", theta + d);
    text += row;
  }
  text += "2001,0,1,0\n";  // left out
  std::string path = WriteTempFile("summary.csv", text);
  RunResult r = RunOrbitplotBinary(
      Join(Join({"residuals"}, circle), {"--observations", path, "--csv", "--summary"}), "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> out = SplitLines(r.out);
  ASSERT_EQ(out.size(), 2u) << r.out;
  EXPECT_EQ(out[0], kResidualsSummaryCsvHeader);
  std::vector<std::string> s = CsvFields(out[1]);
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0], "11");
  EXPECT_NEAR(Number(s[1]), 20.0 / 11, 1e-9);
  Real rms = std::sqrt((4 * 1 + 4 * 4 + 2 * 1 + 400) / 11.0);
  EXPECT_NEAR(Number(s[2]), rms, 1e-9);
  EXPECT_NEAR(Number(s[3]), 0, 1e-12);
  EXPECT_EQ(s[5], "1") << "20 degrees is beyond 3 RMS, " << 3 * rms;

  // The table's summary lists the one beyond 3 RMS once it is a clear one.
  std::string more = "epoch,theta,rho\n";
  for (int k = 0; k < 30; ++k) {
    char row[100];
    std::snprintf(row, sizeof row, "2001,%.17g,1\n", theta + (k % 2 ? 0.1 : -0.1));
    more += row;
  }
  more += "2001," + std::to_string(theta + 5) + ",1\n";
  RunResult table = RunOrbitplotBinary(
      Join(Join({"residuals"}, circle), {"--observations", WriteTempFile("more.csv", more), "--summary"}), "");
  ASSERT_EQ(table.exit_code, 0) << table.err;
  EXPECT_NE(table.out.find("beyond 3 RMS           1 ("), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("  line 32, epoch 2001.0000: dtheta +5.000 deg"), std::string::npos)
      << table.out;
  EXPECT_EQ(table.out.find("theta_O"), std::string::npos) << "--summary writes no rows";
}

TEST(ResidualsCommand, BadRowsAreReportedAndTheOthersComputed) {
  std::string text =
      "name,epoch,theta,rho,method,reference\n"
      "Sirius,2010.5,89.5,8.96,speckle,\"Smith, 2011\"\n"
      "Sirius,2011.x,89,9,,\n"
      "Procyon,2011,1,1,,\n"
      "Sirius,2012,84,-9,,\n"
      "Sirius,B1e308,84,9,,\n"
      "sirius,2013,81,10,,\n";
  RunResult r = RunOrbitplotBinary(
      Join(Join({"residuals"}, kSiriusArgs), {"--observations", "-", "--star", "SIRIUS", "--csv"}), text);
  EXPECT_EQ(r.exit_code, 5);
  std::vector<std::string> out = SplitLines(r.out);
  ASSERT_EQ(out.size(), 3u) << r.out;
  EXPECT_EQ(out[0], std::string(kResidualsCsvHeader) + ",flipped_residual_arcsec,name,method,reference");
  EXPECT_EQ(CsvFields(out[1])[0], "2010.5");
  EXPECT_NE(out[1].find(",Sirius,speckle,\"Smith, 2011\""), std::string::npos) << out[1];
  EXPECT_EQ(CsvFields(out[2])[0], "2013");
  std::vector<std::string> err = SplitLines(r.err);
  ASSERT_EQ(err.size(), 3u) << r.err;  // B1e308 is said to be a year: no warning
  EXPECT_EQ(err[0],
            "orbitplot residuals: standard input:3: epoch: '2011.x' is not a year, JD, MJD, date "
            "(YYYY-MM-DD[THH:MM]) or now; row skipped");
  EXPECT_EQ(err[1],
            "orbitplot residuals: standard input:5: rho: '-9' is negative; a separation is 0 or "
            "more; row skipped");
  EXPECT_EQ(err[2].rfind("orbitplot residuals: standard input:6: run-time error 20", 0), 0u) << err[2];
  EXPECT_NE(err[2].find("; row skipped"), std::string::npos) << err[2];
}

// Observations are read by the reader of every list: a line over 1 MiB is
// one bad row, said as for elements lists, and the rows around it are used.
TEST(ResidualsCommand, ALineOverOneMebibyteIsOneBadRow) {
  std::string text = "epoch,theta,rho\n2010.5,89.5,8.96\n" + std::string((1 << 20) + 1, '9') +
                     "\r\n2013,81,10\r2014,80,10\n";
  RunResult r = RunOrbitplotBinary(Join(Join({"residuals"}, kSiriusArgs), {"--observations", "-", "--csv"}), text);
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(SplitLines(r.out).size(), 1u + 3u) << r.out;
  EXPECT_EQ(r.err, "orbitplot residuals: standard input:3: the line is longer than 1 MiB; row skipped\n");
}

TEST(ResidualsCommand, RefusalsBeforeAnyOutput) {
  std::string good = WriteTempFile("good.txt", "2010 1 1\n");
  std::string none = TempPath("none.csv");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no observations", kSiriusArgs, "", 2,
       "orbitplot residuals: missing --observations\n"},
      {"no such file", Join(kSiriusArgs, {"--observations", none}), "", 2,
       "orbitplot residuals: cannot read " + none + ": No such file or directory\n"},
      {"a header without rho", Join(kSiriusArgs, {"--observations", "-"}), "#\nepoch,theta,distance\n2000,1,1\n", 2,
       "orbitplot residuals: standard input:2: the header lacks the column 'rho' (it needs epoch, "
       "theta and rho, or date, pa and sep)\n"},
      {"elements missing", {"--period", "10", "--observations", good}, "", 2,
       "orbitplot residuals: missing --periastron, --eccentricity, --axis, --inclination, --node "
       "and --longitude (or --elements FILE --star NAME)\n"},
      {"both from standard input", {"--elements", "-", "--observations", "-"}, "", 2,
       "orbitplot residuals: --elements and --observations cannot both read standard input\n"},
      {"--uncertainty without the catalogue", Join(kSiriusArgs, {"--uncertainty", "--observations", good}), "", 2,
       "orbitplot residuals: --uncertainty needs --orb6 FILE (other elements are drawn whenever "
       "they have errors)\n"},
      {"a negative error", Join(kSiriusArgs, {"--axis-err", "-0.01", "--observations", good}), "", 2,
       "orbitplot residuals: --axis-err: '-0.01' is negative; an error is 0 or more\n"},
      {"errors too wide for samples", Join(kSiriusArgs, {"--eccentricity-err", "100", "--observations", good}),
       "", 2, "orbitplot residuals: the errors leave too few samples with a period above 0"},
  };
  for (const Case& c : cases) {
    RunResult r = RunOrbitplotBinary(Join({"residuals"}, c.args), c.input);
    EXPECT_EQ(r.exit_code, c.code) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << c.name;
  }
  // The orbit's own faults are run-time errors, before any output.
  std::vector<std::string> period_zero = kSiriusArgs;
  period_zero[1] = "0";
  RunResult zero = RunOrbitplotBinary(Join({"residuals"}, Join(period_zero, {"--observations", good})), "");
  EXPECT_EQ(zero.exit_code, 200);
  EXPECT_EQ(zero.out, "");
  std::vector<std::string> open = kSiriusArgs;
  open[5] = "1";
  RunResult parabola = RunOrbitplotBinary(Join({"residuals"}, Join(open, {"--observations", good})), "");
  EXPECT_EQ(parabola.exit_code, 207);
  EXPECT_EQ(parabola.out, "");
}

TEST(ResidualsCommand, TableHeaderNamesTheOrbitAndItsSource) {
  std::string elements = WriteTempFile(
      "elements.csv",
      "name,period,periastron,eccentricity,axis,inclination,node,longitude,ra,dec\n"
      "Procyon,40.84,1967.97,0.407,4.265,31.1,97.3,92.2,07:39:18.1,+05:13:30\n"
      "Sirius,50.1284,1994.5715,0.59142,7.4957,136.336,45.400,149.161,06:45:08.9,-16:42:58\n");
  std::string obs = WriteTempFile("obs.csv", "star,epoch,theta,rho\nSirius,2010.5,89.5,8.96\n");
  RunResult r = RunOrbitplotBinary(
      {"residuals", "--elements", elements, "--star", "sirius", "--observations", obs}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "O - C residuals of the observations against the orbit");
  EXPECT_EQ(lines[1], "orbit          Sirius");
  EXPECT_EQ(lines[2], "source         elements file " + elements + ", line 3");
  EXPECT_EQ(lines[5].rfind("theta          referred to the equinox of each epoch", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6], "observations   " + obs + ", the rows of sirius");
  // Without a name column --star chooses the orbit alone.
  std::string unnamed = WriteTempFile("unnamed.csv", "epoch,theta,rho\n2010.5,89.5,8.96\n");
  r = RunOrbitplotBinary({"residuals", "--elements", elements, "--star", "sirius", "--observations", unnamed}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out).at(6), "observations   " + unnamed);
}

// --- the orbit of the catalogue --------------------------------------------------

const std::string kOrb6File = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/orb6-formatted-2024.txt";
const std::string kSiriusObservations = std::string(ORBITPLOT_SOURCE_DIR) + "/docs/sirius-observations.csv";
const std::vector<std::string> kSiriusOfTheCatalogue = {"--orb6", kOrb6File, "--star", "AGC 1"};

// The rows of a --csv run, each split into its fields.
std::vector<std::vector<std::string>> CsvRows(const RunResult& r) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> lines = SplitLines(r.out);
  for (size_t k = 1; k < lines.size(); ++k)
    if (!lines[k].empty()) rows.push_back(CsvFields(lines[k]));
  return rows;
}

// Sirius of the 2024 catalogue (BdH2017) against the sixteen measurements
// of the docs: the same elements as the options give, and θ referred to the
// equinox of each epoch from the catalogue's place (06 45 08.92 -16 42 58.0)
// by default, as orbitplot ephemeris --orb6 refers it.
TEST(ResidualsCommand, OrbitOfTheCatalogue) {
  RunResult table = RunOrbitplotBinary(
      Join(Join({"residuals"}, kSiriusOfTheCatalogue), {"--observations", kSiriusObservations}), "");
  ASSERT_EQ(table.exit_code, 0) << table.err;
  std::vector<std::string> lines = SplitLines(table.out);
  ASSERT_GT(lines.size(), 7u);
  EXPECT_EQ(lines[1], "orbit          AGC 1AB 06451-1643");
  EXPECT_EQ(lines[2], "source         ORB6 file " + kOrb6File + ", line 3321, grade 2");
  EXPECT_EQ(lines[3], "reference      BdH2017");
  EXPECT_EQ(lines[4],
            "elements       P 50.1284 y, T 1994.5715, e 0.59142, a 7.4957 arcsec, i 136.336, node 45.4, "
            "omega 149.161 deg");
  EXPECT_EQ(lines[5],
            "theta          referred to the equinox of each epoch (precession from 2000, RA 101.2871667 "
            "deg, Dec -16.71611111 deg)");
  EXPECT_NE(table.out.find("quadrant flags         1\n"), std::string::npos) << table.out;

  const std::vector<std::string> csv = {"--observations", kSiriusObservations, "--csv"};
  RunResult catalogue = RunOrbitplotBinary(Join(Join({"residuals"}, kSiriusOfTheCatalogue), csv), "");
  RunResult options = RunOrbitplotBinary(
      Join(Join({"residuals"}, kSiriusArgs), Join({"--ra", "06:45:08.92", "--dec", "-16:42:58.0"}, csv)), "");
  RunResult unprecessed = RunOrbitplotBinary(
      Join(Join({"residuals"}, kSiriusOfTheCatalogue), Join({"--no-precession"}, csv)), "");
  RunResult plain = RunOrbitplotBinary(Join(Join({"residuals"}, kSiriusArgs), csv), "");
  RunResult of_1950 = RunOrbitplotBinary(
      Join(Join({"residuals"}, kSiriusOfTheCatalogue), Join({"--equinox", "1950"}, csv)), "");
  for (const RunResult* r : {&catalogue, &options, &unprecessed, &plain, &of_1950})
    ASSERT_EQ(r->exit_code, 0) << r->err;
  // CSV has no header to say how θ is referred: standard error says it.
  EXPECT_EQ(catalogue.err,
            "orbitplot residuals: theta is referred to the equinox of each epoch (precession from "
            "2000, RA 101.2871667 deg, Dec -16.71611111 deg)\n");
  EXPECT_EQ(unprecessed.err, "orbitplot residuals: theta is referred to the equinox of the elements\n");
  EXPECT_EQ(options.err, "");
  auto a = CsvRows(catalogue), b = CsvRows(options), c = CsvRows(unprecessed), d = CsvRows(plain),
       e = CsvRows(of_1950);
  ASSERT_EQ(a.size(), 16u) << catalogue.out;
  ASSERT_EQ(b.size(), a.size());
  ASSERT_EQ(c.size(), a.size());
  ASSERT_EQ(d.size(), a.size());
  ASSERT_EQ(e.size(), a.size());
  for (size_t k = 0; k < a.size(); ++k) {
    EXPECT_NEAR(Number(a[k][3]), Number(b[k][3]), 1e-9) << "theta_C, row " << k;
    EXPECT_NEAR(Number(a[k][4]), Number(b[k][4]), 1e-12) << "rho_C, row " << k;
    EXPECT_EQ(a[k][9], b[k][9]) << "quadrant flag, row " << k;
    // --no-precession: θ in the frame of the elements, as the seven options
    // without --ra and --dec give it.
    EXPECT_EQ(c[k][3], d[k][3]) << "row " << k;
    // Another equinox moves θ_C by the precession of the fifty years between.
    Real epoch = Number(a[k][0]);
    Real shift = PositionAnglePrecession(101.2871667, -16.71611111, epoch - 1950) -
                 PositionAnglePrecession(101.2871667, -16.71611111, epoch - 2000);
    EXPECT_NEAR(Number(e[k][3]) - Number(a[k][3]), shift, 1e-4) << "row " << k;
  }
  EXPECT_EQ(a[8][0], "1948.2");
  EXPECT_EQ(a[8][9], "1") << "the reading of 1948.2 is turned by 180 degrees";
}

// With --orb6 a row is of the star asked for when its name is that ID or
// any designation of the catalogue's star.
TEST(ResidualsCommand, RowsNamedByAnyDesignationOfTheCatalogueStar) {
  std::string obs = WriteTempFile("named.csv",
                              "name,epoch,theta,rho\n"
                              "AGC 1,2010.5,89.5,8.96\n"
                              "HD 48915,2011.5,87,9.3\n"
                              "Procyon,2011,1,1\n"
                              "06451-1643,2012.5,85,9.6\n"
                              "agc1ab,2013.5,83,9.9\n");
  RunResult r = RunOrbitplotBinary(
      Join(Join({"residuals"}, kSiriusOfTheCatalogue), {"--observations", obs, "--csv"}), "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = CsvRows(r);
  ASSERT_EQ(rows.size(), 4u) << r.out;
  EXPECT_EQ(rows[0].back(), "AGC 1");
  EXPECT_EQ(rows[1].back(), "HD 48915");
  EXPECT_EQ(rows[2].back(), "06451-1643");
  EXPECT_EQ(rows[3].back(), "agc1ab");
}

TEST(ResidualsCommand, CatalogueRefusals) {
  std::string good = WriteTempFile("good.txt", "2010 1 1\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no star", {"--orb6", kOrb6File, "--observations", good},
       "orbitplot residuals: --orb6 needs --star ID: the star of the catalogue the observations are of"},
      {"an element besides", Join(kSiriusOfTheCatalogue, {"--period", "50", "--observations", good}),
       "orbitplot residuals: --period cannot be used with --orb6"},
      {"a place besides", Join(kSiriusOfTheCatalogue, Join(kSiriusPlaceArgs, {"--observations", good})),
       "orbitplot residuals: --ra and --dec cannot be used with --orb6"},
      {"both frames", Join(kSiriusOfTheCatalogue, {"--no-precession", "--equinox", "1950", "--observations", good}),
       "orbitplot residuals: --no-precession and --equinox cannot be used together"},
      {"an elements file besides", Join(kSiriusOfTheCatalogue, {"--elements", good, "--observations", good}),
       "orbitplot residuals: --elements and --orb6 cannot be used together"},
      {"both from standard input", {"--orb6", "-", "--star", "AGC 1", "--observations", "-"},
       "orbitplot residuals: --orb6 and --observations cannot both read standard input"},
      {"--ref alone", Join(kSiriusArgs, {"--ref", "BdH2017", "--observations", good}),
       "orbitplot residuals: --ref needs --orb6 FILE"},
      {"--no-precession alone", Join(kSiriusArgs, {"--no-precession", "--observations", good}),
       "orbitplot residuals: --no-precession needs --orb6 FILE"},
      {"a star not there", {"--orb6", kOrb6File, "--star", "AGC 999", "--observations", good},
       "orbitplot residuals: "},
      {"a reference not there", Join(kSiriusOfTheCatalogue, {"--ref", "Xyz1999", "--observations", good}),
       "orbitplot residuals: "},
  };
  for (const Case& c : cases) {
    RunResult r = RunOrbitplotBinary(Join({"residuals"}, c.args), "");
    EXPECT_EQ(r.exit_code, 2) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << c.name << "\n" << r.err;
  }
}

// --- one thread and many --------------------------------------------------------

// Standard output and standard error of `run` in this process.
std::pair<std::string, std::string> Captured(const std::function<int()>& run, int& code) {
  std::string out_path = TempPath("out.txt"), err_path = TempPath("err.txt");
  std::fflush(stdout);
  std::fflush(stderr);
  int saved_out = dup(1), saved_err = dup(2);
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, 1);
  dup2(err, 2);
  code = run();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(out);
  close(err);
  close(saved_out);
  close(saved_err);
  return {ReadWholeFile(out_path), ReadWholeFile(err_path)};
}

// The command on Sirius against the observations at `path`, as a table or
// CSV; `sampling` adds element errors. Run on one thread and on seven, it
// must write the same, byte for byte, and end with `exit_code`. Returns
// what one thread wrote (standard output, standard error).
std::pair<std::string, std::string> SameOnOneAndSevenThreads(const std::string& path, bool csv,
                                                             const SamplingPlan* sampling,
                                                             int exit_code) {
  ResidualsOptions options;
  options.elements = Sirius();
  options.precession = SiriusPlace();
  options.source = "the element options";
  options.observations = path;
  options.csv = csv;
  if (sampling) options.sampling = *sampling;
  int one_code = 0, many_code = 0;
  options.threads = 1;
  auto one = Captured([&] { return RunResiduals(options); }, one_code);
  options.threads = 7;
  auto many = Captured([&] { return RunResiduals(options); }, many_code);
  EXPECT_EQ(one_code, exit_code);
  EXPECT_EQ(many_code, exit_code);
  EXPECT_TRUE(one.first == many.first) << "standard output differs, csv " << csv;
  EXPECT_EQ(one.second, many.second) << "csv " << csv;
  return one;
}

TEST(ResidualsCommand, ManyThreadsWriteWhatOneWrites) {
  std::string text = "epoch,theta,rho,weight\n";
  for (int k = 0; k < 40000; ++k) {
    char row[120];
    if (k % 997 == 5) {
      std::snprintf(row, sizeof row, "%d.x,1,1\n", 2000 + k % 50);
    } else if (k % 1500 == 7) {
      std::snprintf(row, sizeof row, "# a comment\n");
    } else {
      std::snprintf(row, sizeof row, "%.4f,%.3f,%.4f,%d\n", 1990 + k * 0.001, (k * 7) % 360 + 0.5,
                    5 + (k % 13) * 0.5, k % 5);
    }
    text += row;
  }
  std::string path = WriteTempFile("many.csv", text);
  for (bool csv : {false, true}) {
    auto one = SameOnOneAndSevenThreads(path, csv, nullptr, 5);
    EXPECT_GT(one.first.size(), 40000u * 60);
    EXPECT_EQ(CountLinesStartingWith(one.second, "orbitplot residuals: " + path + ":"), 41);
  }
}

// Rows from a pipe come out as they arrive, not at the end of the input;
// what comes out is what the whole input at once gives.
TEST(ResidualsCommand, RowsOfStandardInputComeOutWhileItIsStillOpen) {
  const std::vector<std::string> args =
      Join(Join({"residuals"}, kSiriusArgs), {"--observations", "-", "--csv"});
  LiveRun run(args);
  run.Send("epoch,theta,rho\n2000,150,4.5\n");
  const std::string& first = run.ReadLines(2);
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 2) << "the first row did not come out: " << first;
  run.Send("2010,90,9\n");
  const std::string& second = run.ReadLines(3);
  EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 3) << "the second row did not come out: " << second;
  run.CloseInput();
  const std::string all = run.ReadLines(100);
  EXPECT_EQ(run.Wait(), 0);
  RunResult whole = RunOrbitplotBinary(args, "epoch,theta,rho\n2000,150,4.5\n2010,90,9\n", InputKind::kPipe);
  EXPECT_EQ(all, whole.out);
}

// --- the residuals in units of their sigma -------------------------------------

const std::vector<std::string> kSiriusErrors = {"--period-err", "0.05", "--periastron-err", "0.02",
                                                "--axis-err", "0.01", "--inclination-err", "0.1"};
const char kSigmaObservations[] =
    "epoch,theta,rho,method\n1900.2,146.9,4.81,micrometer\n1996.4023,205.8,3.55,speckle\n"
    "2013.9,80.5,10.08,imaging\n";

// The fields of the ephemeris's --csv row at `epoch`, with `more` options.
std::vector<std::string> EphemerisAt(const std::string& epoch, const std::vector<std::string>& more) {
  RunResult r = RunOrbitplotBinary(
      Join(Join(Join({"ephemeris"}, kSiriusArgs), Join(kSiriusPlaceArgs, more)), {"--at", epoch, "--csv"}), "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = SplitLines(r.out);
  return lines.size() > 2 ? CsvFields(lines[2]) : std::vector<std::string>();
}

// With element errors each row keeps its columns as they were and adds the
// σ of θ and ρ that orbitplot ephemeris gives at its epoch with the same
// samples and seed, to the digit, and the residuals in their units; the
// seed and the count of samples are those of the options.
TEST(ResidualsSigma, TheSigmasOfTheEphemerisAtEachEpoch) {
  std::string path = WriteTempFile("sigma.csv", kSigmaObservations);
  const std::vector<std::string> base =
      Join(Join({"residuals"}, kSiriusArgs), Join(kSiriusPlaceArgs, {"--observations", path, "--csv"}));
  RunResult plain = RunOrbitplotBinary(base, "");
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  for (const std::vector<std::string>& draws :
       {std::vector<std::string>{}, {"--seed", "7", "--samples", "600"}}) {
    RunResult r = RunOrbitplotBinary(Join(Join(base, kSiriusErrors), draws), "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> with = SplitLines(r.out), without = SplitLines(plain.out);
    ASSERT_EQ(with.size(), without.size() + 1) << r.out;
    EXPECT_EQ(with[0], std::string("# sigmas of the computed positions from the element errors: ") +
                           (draws.empty() ? "2000 samples, seed 2024" : "600 samples, seed 7") +
                           "; the element errors are taken as independent (the catalogue publishes "
                           "no correlations)");
    EXPECT_EQ(with[1], without[0] + ",theta_sigma_deg,rho_sigma_arcsec,dtheta_sigma,drho_sigma");
    for (size_t k = 1; k < without.size(); ++k) {
      ASSERT_EQ(with[k + 1].rfind(without[k] + ",", 0), 0u) << with[k + 1];
      std::vector<std::string> f = CsvFields(with[k + 1]);
      ASSERT_EQ(f.size(), 16u) << with[k + 1];
      std::vector<std::string> eph = EphemerisAt(f[0], Join(kSiriusErrors, draws));
      ASSERT_GE(eph.size(), 6u);
      EXPECT_EQ(f[12], eph[4]) << "theta sigma at " << f[0];
      EXPECT_EQ(f[13], eph[5]) << "rho sigma at " << f[0];
      EXPECT_NEAR(Number(f[14]), Number(f[5]) / Number(f[12]), 1e-12 * std::fabs(Number(f[14])));
      EXPECT_NEAR(Number(f[15]), Number(f[6]) / Number(f[13]), 1e-12 * std::fabs(Number(f[15])));
    }
  }
}

// The table: the errors, the draws and the independence in the header, the
// columns of the σ before the quadrant flag, the rest of each row as it was;
// the summary's RMS in units of σ and the count beyond 3 σ. An element
// whose error moves θ not at all (the axis alone) leaves Δθ/σθ undefined:
// "-" in the table, empty in the CSV.
TEST(ResidualsSigma, TableAndSummary) {
  std::string path = WriteTempFile("sigma-table.csv", kSigmaObservations);
  const std::vector<std::string> base = Join(Join({"residuals"}, kSiriusArgs), {"--observations", path});
  RunResult plain = RunOrbitplotBinary(base, "");
  RunResult r = RunOrbitplotBinary(Join(base, kSiriusErrors), "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> with = SplitLines(r.out), without = SplitLines(plain.out);
  ASSERT_EQ(with.size(), without.size() + 5) << r.out;
  EXPECT_EQ(with[6], "errors         P 0.05 y, T 0.02, e 0, a 0.01 arcsec, i 0.1, node 0, omega 0 deg");
  EXPECT_EQ(with[7], "uncertainty    Monte Carlo, 2000 samples, seed 2024");
  EXPECT_EQ(with[8], "               the element errors are taken as independent (the catalogue publishes no correlations)");
  EXPECT_EQ(with[11].substr(0, 100), without[8].substr(0, 100));
  EXPECT_NE(with[11].find("  theta_sig    rho_sig   dtheta/s     drho/s  quadrant"), std::string::npos) << with[11];
  for (size_t k = 0; k < 3; ++k) {
    const std::string& row = with[13 + k];
    const std::string& was = without[10 + k];
    // Through the total residual, then four columns of eleven, then the rest as it was.
    EXPECT_EQ(row.substr(0, 98), was.substr(0, 98)) << row;
    EXPECT_EQ(row.substr(98 + 44), was.substr(98)) << row;
  }
  auto summary_line = [&](const std::string& label) {
    for (const std::string& line : with)
      if (line.rfind(label, 0) == 0) return line;
    return std::string();
  };
  EXPECT_NE(summary_line("RMS in sigma           dtheta "), "") << r.out;
  EXPECT_NE(summary_line("beyond 3 sigma         "), "") << r.out;

  // The axis alone: θ moves by rounding only, some 1e-12 degrees, which
  // divides no residual.
  RunResult axis = RunOrbitplotBinary(Join(base, {"--axis-err", "0.01"}), "");
  ASSERT_EQ(axis.exit_code, 0) << axis.err;
  std::vector<std::string> lines = SplitLines(axis.out);
  ASSERT_GT(lines.size(), 13u);
  EXPECT_EQ(lines[13].substr(98, 11), "     0.0000") << lines[13];
  EXPECT_EQ(lines[13].substr(98 + 22, 11), "          -") << lines[13];
  for (const std::string& line : lines) {
    if (line.rfind("RMS in sigma", 0) == 0) {
      EXPECT_EQ(line.find("dtheta -, drho "), 23u) << line;
    }
  }
  RunResult csv = RunOrbitplotBinary(Join(base, {"--axis-err", "0.01", "--csv"}), "");
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  std::vector<std::string> f = CsvFields(SplitLines(csv.out).at(2) + ",end");
  ASSERT_EQ(f.size(), 17u) << csv.out;
  EXPECT_LT(Number(f[12]), 1e-9);
  EXPECT_EQ(f[14], "") << "dtheta/sigma with sigma 0";
  EXPECT_GT(std::fabs(Number(f[15])), 1) << "drho/sigma";

  // --summary --csv: the σ's figures after the others.
  RunResult one = RunOrbitplotBinary(Join(Join(base, kSiriusErrors), {"--summary", "--csv"}), "");
  ASSERT_EQ(one.exit_code, 0) << one.err;
  std::vector<std::string> rows = SplitLines(one.out);
  ASSERT_EQ(rows.size(), 3u) << one.out;
  EXPECT_EQ(rows[1], std::string(kResidualsSummaryCsvHeader) + ",rms_dtheta_sigma,rms_drho_sigma,beyond_3_sigma");
  EXPECT_EQ(CsvFields(rows[2]).size(), 9u) << rows[2];
}

// The errors come from wherever the elements do: an elements file's
// columns (an error option in place of its element's), the catalogue's
// when asked, as orbitplot ephemeris --orb6 --uncertainty draws them; and
// --samples with nothing to draw changes nothing but says so.
TEST(ResidualsSigma, ErrorsOfEachSourceOfTheElements) {
  std::string path = WriteTempFile("sigma-sources.csv", kSigmaObservations);
  std::string list = WriteTempFile(
      "sigma-elements.csv",
      "name,period,periastron,eccentricity,axis,inclination,node,longitude,period_err,axis_err\n"
      "Sirius,50.1284,1994.5715,0.59142,7.4957,136.336,45.400,149.161,0.05,0.01\n");
  auto sigmas = [](const RunResult& r) {
    std::vector<std::string> out;
    for (const std::string& line : SplitLines(r.out))
      if (line.rfind("epoch,", 0) != 0 && line.rfind("#", 0) != 0) {
        std::vector<std::string> f = CsvFields(line);
        out.push_back(f.size() >= 4 ? f[f.size() - 4] + "," + f[f.size() - 3] : "none");
      }
    return out;
  };
  RunResult file = RunOrbitplotBinary({"residuals", "--elements", list, "--observations", path, "--csv"}, "");
  RunResult options = RunOrbitplotBinary(
      Join(Join({"residuals"}, kSiriusArgs), {"--period-err", "0.05", "--axis-err", "0.01", "--observations", path, "--csv"}), "");
  ASSERT_EQ(file.exit_code, 0) << file.err;
  ASSERT_EQ(options.exit_code, 0) << options.err;
  EXPECT_EQ(sigmas(file).size(), 3u);
  EXPECT_EQ(sigmas(file), sigmas(options));
  RunResult replaced = RunOrbitplotBinary(
      {"residuals", "--elements", list, "--period-err", "0", "--observations", path, "--csv"}, "");
  RunResult axis_alone = RunOrbitplotBinary(
      Join(Join({"residuals"}, kSiriusArgs), {"--axis-err", "0.01", "--observations", path, "--csv"}), "");
  EXPECT_EQ(sigmas(replaced), sigmas(axis_alone));

  const std::vector<std::string> catalogue = {"residuals", "--orb6", kOrb6File, "--star", "AGC 1", "--observations", path, "--csv"};
  RunResult unasked = RunOrbitplotBinary(catalogue, "");
  RunResult asked = RunOrbitplotBinary(Join(catalogue, {"--uncertainty"}), "");
  ASSERT_EQ(asked.exit_code, 0) << asked.err;
  EXPECT_EQ(SplitLines(unasked.out)[0], std::string(kResidualsCsvHeader) + ",flipped_residual_arcsec,method");
  std::vector<std::string> rows = SplitLines(asked.out);
  ASSERT_EQ(rows.size(), 5u) << asked.out;
  RunResult eph = RunOrbitplotBinary(
      {"ephemeris", "--orb6", kOrb6File, "--star", "AGC 1", "--uncertainty", "--at", "2013.9", "--csv"}, "");
  ASSERT_EQ(eph.exit_code, 0) << eph.err;
  std::vector<std::string> e = CsvFields(SplitLines(eph.out).at(2));
  std::vector<std::string> f = CsvFields(rows[4]);
  EXPECT_EQ(f[12], e[4]);
  EXPECT_EQ(f[13], e[5]);

  RunResult needless = RunOrbitplotBinary(
      Join(Join({"residuals"}, kSiriusArgs), {"--samples", "50", "--observations", path, "--csv"}), "");
  RunResult bare = RunOrbitplotBinary(Join(Join({"residuals"}, kSiriusArgs), {"--observations", path, "--csv"}), "");
  EXPECT_EQ(needless.exit_code, 0);
  EXPECT_EQ(needless.out, bare.out);
  EXPECT_EQ(needless.err, "orbitplot residuals: --samples: no element has an error, so nothing is drawn\n");
}

// The samples' work shared among threads writes what one thread writes.
TEST(ResidualsSigma, ManyThreadsWriteWhatOneWrites) {
  std::string text = "epoch,theta,rho\n";
  for (int k = 0; k < 3000; ++k) {
    char row[120];
    std::snprintf(row, sizeof row, "%.4f,%.3f,%.4f\n", 1990 + k * 0.01, (k * 7) % 360 + 0.5, 5 + (k % 13) * 0.5);
    text += row;
  }
  std::string path = WriteTempFile("many-sigma.csv", text);
  SamplingPlan sampling;
  sampling.samples = 300;
  sampling.errors = {0.05, 0.02, 0.001, 0.01, 0.1, 0.1, 0.1};
  for (bool csv : {false, true}) {
    auto one = SameOnOneAndSevenThreads(path, csv, &sampling, 0);
    EXPECT_GT(one.first.size(), 3000u * 100);
  }
}

// InSigmas and SigmaSums: a σ of 0 gives no ratio and is left out of its
// RMS; an infinite σ gives 0.
TEST(SigmaSums, RatiosAndTheirRms) {
  EXPECT_TRUE(std::isnan(InSigmas(1, 0)));
  EXPECT_EQ(InSigmas(1, INFINITY), 0);
  EXPECT_EQ(InSigmas(-3, 2), -1.5);
  SigmaSums sums;
  sums.Add(3, InSigmas(1, 0));
  sums.Add(-4, 0.5);
  sums.Add(0, 3.5);
  EXPECT_EQ(sums.theta_count, 3);
  EXPECT_EQ(sums.rho_count, 2);
  EXPECT_NEAR(sums.RmsTheta(), std::sqrt(25.0 / 3), 1e-15);
  EXPECT_NEAR(sums.RmsRho(), std::sqrt((0.25 + 12.25) / 2), 1e-15);
  EXPECT_EQ(sums.beyond, 2);  // -4 and 3.5; 3 is not beyond
  SigmaSums none;
  EXPECT_TRUE(std::isnan(none.RmsTheta()));
}

}  // namespace
