// The fit command through the real binary: the worked example, the orbit it
// writes read back by the ephemeris, refusals, bad rows, held elements,
// flipped measurements and the exit codes.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/fit_cmd.h"
#include "catalog/units.h"
#include "fit_data.h"
#include "support.h"

namespace {

const std::string kExample = std::string(ORBITPLOT_SOURCE_DIR) + "/docs/xi-uma-measurements.csv";

// The global search is the heaviest run of the suite: under the sanitizers on
// two CPUs one takes about 20 s, so it is given far more than the usual 30 s
// before it counts as hung.
RunResult Fit(const std::vector<std::string>& args) {
  return RunOrbitplotBinary(Join({"fit"}, args), "", InputKind::kFile, 600);
}

// Most searches below are about what follows the search (the table, the
// orbit written, flips, bad rows, epochs), not its range: they scan periods
// of 30 to 120 years about the example's 59.9, a twentieth of the grid of
// the whole range, which under the sanitizers costs a minute of CPU a run.
const std::vector<std::string> kNearTheExample = {"--period-range", "30:120"};

// The field of `header` called `name` in `row`, as a number.
Real Field(const std::string& header, const std::string& row, const std::string& name) {
  std::vector<std::string> names = CsvFields(header), values = CsvFields(row);
  for (size_t k = 0; k < names.size() && k < values.size(); ++k)
    if (names[k] == name) {
      Real value = NAN;
      ParseReal(values[k], value);
      return value;
    }
  ADD_FAILURE() << "no column " << name << " in " << header;
  return NAN;
}

// A measurements file from the synthetic plan.
std::string PlanFile(const std::string& name, const SyntheticPlan& plan) {
  return WriteTempFile(name, MeasurementsCsv(MakeMeasurements(plan)));
}

TEST(FitCommand, TheWorkedExampleFindsXiUMa) {
  // The whole range, as the README runs it; under the sanitizers the range
  // about the orbit (the README's own test runs the whole in the plain build).
#ifdef ORBITPLOT_SANITIZED
  RunResult r = Fit(Join({"--observations", kExample}, kNearTheExample));
#else
  RunResult r = Fit({"--observations", kExample});
#endif
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("result                    converged in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("degrees of freedom        113 (2 x 60 measurements - 7 elements)"), std::string::npos);
  // The period of the catalogue orbit the data were made from, within
  // three times the error the fit gives.
  size_t at = r.out.find("\nperiod  ");
  ASSERT_NE(at, std::string::npos) << r.out;
  std::istringstream row(r.out.substr(at + 7));
  Real period = 0, error = 0;
  row >> period >> error;
  EXPECT_NEAR(period, 59.878, 3 * error) << r.out;
  EXPECT_GT(error, 0.01);
  EXPECT_LT(error, 0.1);
  std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "as options:");
  EXPECT_EQ(lines.back().rfind("--period 59.8", 0), 0u) << lines.back();
}

// The orbit written is the orbit fitted, to the last bit: the ephemeris,
// given it as an elements file, puts the companion where the fit did, so
// the RMS of the residuals comes out the same.
TEST(FitCommand, TheOrbitWrittenReadsBackThroughTheEphemeris) {
  RunResult fit = Fit(Join({"--observations", kExample, "--csv"}, kNearTheExample));
  ASSERT_EQ(fit.exit_code, 0) << fit.err;
  std::vector<std::string> lines = SplitLines(fit.out);
  ASSERT_EQ(lines.size(), 2u) << fit.out;
  EXPECT_EQ(lines[0], std::string(kFitCsvHeader) + kFitCorrelationColumns);
  std::string elements = WriteTempFile("fitted.csv", fit.out);

  std::vector<std::string> rows = SplitLines(ReadWholeFile(kExample));
  Real sum_theta = 0, sum_rho = 0;
  for (size_t k = 1; k < rows.size(); ++k) {
    std::vector<std::string> f = CsvFields(rows[k]);
    RunResult e = RunOrbitplotBinary({"ephemeris", "--elements", elements, "--at", f[0]}, "");
    ASSERT_EQ(e.exit_code, 0) << e.err;
    // The header and the row, after the ephemeris's note on the errors the
    // _err columns give it.
    std::vector<std::string> out = SplitLines(e.out);
    while (!out.empty() && out.front().rfind("#", 0) == 0) out.erase(out.begin());
    ASSERT_EQ(out.size(), 2u) << e.out;
    Real theta = Field(out[0], out[1], "theta_deg"), rho = Field(out[0], out[1], "rho_arcsec");
    Real dtheta = std::remainder(std::stod(f[1]) - theta, 360.0);
    sum_theta += dtheta * dtheta;
    sum_rho += std::pow(std::stod(f[2]) - rho, 2);
  }
  const Real n = rows.size() - 1;
  EXPECT_NEAR(std::sqrt(sum_theta / n), Field(lines[0], lines[1], "rms_theta_deg"), 1e-9);
  EXPECT_NEAR(std::sqrt(sum_rho / n), Field(lines[0], lines[1], "rms_rho_arcsec"), 1e-12);
  EXPECT_EQ(Field(lines[0], lines[1], "measurements"), 60);
  EXPECT_GT(Field(lines[0], lines[1], "period_err"), 0);
}

TEST(FitCommand, AStartAndTheSearchAgree) {
  RunResult search = Fit(Join({"--observations", kExample, "--csv"}, kNearTheExample));
  RunResult refined = Fit({"--observations", kExample, "--csv", "--period", "70", "--periastron", "1990",
                           "--eccentricity", "0.3", "--axis", "2", "--inclination", "110", "--node", "10",
                           "--longitude", "100"});
  // The catalogue's own orbit of the star as the start, theta taken as
  // measured like the others.
  RunResult catalogue = Fit({"--observations", kExample, "--csv", "--orb6",
                             std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/orb6-formatted-2024.txt",
                             "--star", "STF1523AB", "--no-precession"});
  ASSERT_EQ(search.exit_code, 0) << search.err;
  ASSERT_EQ(refined.exit_code, 0) << refined.err;
  ASSERT_EQ(catalogue.exit_code, 0) << catalogue.err;
  std::vector<std::string> a = SplitLines(search.out);
  for (const RunResult* start : {&refined, &catalogue}) {
    std::vector<std::string> b = SplitLines(start->out);
    ASSERT_EQ(b.size(), 2u) << start->out;
    for (const char* name : {"period", "eccentricity", "axis", "inclination", "node", "longitude"})
      EXPECT_NEAR(Field(a[0], a[1], name), Field(b[0], b[1], name), 1e-6 * std::fabs(Field(a[0], a[1], name)))
          << name;
  }
  EXPECT_EQ(SplitLines(catalogue.out)[1].rfind("STF1523AB,", 0), 0u);
}

TEST(FitCommand, RefusalsAndMistakes) {
  SyntheticPlan plan = ReadmeExamplePlan();
  plan.count = 6;
  std::string six = PlanFile("six.csv", plan);
  std::string one_epoch = WriteTempFile("one.csv", "epoch,theta,rho\n" + [] {
    std::string rows;
    for (int k = 0; k < 9; ++k) rows += "2001.5," + std::to_string(10 + k) + ",1\n";
    return rows;
  }());
  std::string no_columns = WriteTempFile("bad.csv", "when,angle,sep\n2000,10,1\n");
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{}, 2, "orbitplot fit: missing --observations FILE (or --rv FILE)\n(orbitplot fit --help lists the options)\n"},
      {{"--observations", six}, 2,
       "orbitplot fit: " + six + ": an orbit needs at least 7 usable measurements; there are 6\n"},
      {{"--observations", one_epoch}, 2,
       "orbitplot fit: " + one_epoch + ": all the measurements are at one epoch: they say nothing of the motion\n"},
      {{"--observations", no_columns}, 2,
       "orbitplot fit: " + no_columns +
           ":1: the header lacks the column 'epoch' (it needs epoch, theta and rho, or date, pa and sep)\n"},
      {{"--observations", kExample, "--period", "60"}, 2,
       "orbitplot fit: missing --periastron, --eccentricity, --axis, --inclination, --node and --longitude "
       "(a starting orbit needs all seven; none for a search)\n(orbitplot fit --help lists the options)\n"},
      {{"--observations", kExample, "--fix", "eccentricty=0"}, 2,
       "orbitplot fit: --fix: 'eccentricty' is not an element (period, periastron, eccentricity, axis, "
       "inclination, node or longitude); did you mean eccentricity?\n(orbitplot fit --help lists the options)\n"},
      {{"--observations", kExample, "--fix", "period"}, 2,
       "orbitplot fit: --fix period needs a value (period=VALUE) when there is no starting orbit to take it "
       "from\n(orbitplot fit --help lists the options)\n"},
      {{"--observations", kExample, "--fix", "eccentricity=1.2"}, 2,
       "orbitplot fit: --fix: the eccentricity must be at least 0 and less than 1, got 1.2\n"
       "(orbitplot fit --help lists the options)\n"},
      {{"--observations", kExample, "--fix", "axis=1", "--fix", "axis=2"}, 2,
       "orbitplot fit: --fix: axis is held twice\n(orbitplot fit --help lists the options)\n"},
      {{"--observations", TempPath("absent.csv")}, 2, ""},
  };
  for (const auto& c : cases) {
    RunResult r = Fit(c.args);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    if (!c.err.empty()) EXPECT_EQ(r.err, c.err);
    else EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(FitCommand, BadRowsAreSaidAndTheOthersFitted) {
  std::string text = ReadWholeFile(kExample);
  std::vector<std::string> lines = SplitLines(text);
  lines[3] = "1952.664,north,1.661,0.6,0.03";
  lines[7] = "1957.5,10,-1,0.6,0.03";
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  // A weight column, 0 for one row: left out as asked, not a failed row.
  joined.replace(0, joined.find('\n'), "epoch,theta,rho,theta_err,rho_err,weight");
  size_t tenth = 0;
  for (int k = 0; k < 10; ++k) tenth = joined.find('\n', tenth) + 1;
  joined.insert(joined.find('\n', tenth), ",0");
  std::string path = WriteTempFile("some-bad.csv", joined);
  RunResult r = Fit(Join({"--observations", path, "--csv"}, kNearTheExample));
  EXPECT_EQ(r.exit_code, 5);
  std::vector<std::string> said = SplitLines(r.err);
  ASSERT_EQ(said.size(), 2u) << r.err;
  EXPECT_EQ(said[0], "orbitplot fit: " + path + ":4: theta: 'north' is not a number; row skipped");
  EXPECT_EQ(said[1].rfind("orbitplot fit: " + path + ":8: rho: '-1' ", 0), 0u) << said[1];
  std::vector<std::string> out = SplitLines(r.out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(Field(out[0], out[1], "measurements"), 57);
  RunResult table = Fit(Join({"--observations", path}, kNearTheExample));
  EXPECT_EQ(table.exit_code, 5);
  EXPECT_NE(table.out.find("\nleft out (weight 0)       1\n"), std::string::npos) << table.out;
}

// Rows whose numbers would overflow or vanish in the fit's squares, or an
// epoch no observer wrote, are refused one by one among good rows: before
// this the search ran out of threads on a grid of nothing (abort) or
// stepped through an endless period range.
TEST(FitCommand, AbsurdRowsAreRefusedAndTheOthersFitted) {
  std::vector<std::string> lines = SplitLines(ReadWholeFile(kExample));
  ASSERT_GT(lines.size(), 30u);
  lines.resize(25);  // the header (epoch,theta,rho,theta_err,rho_err) and 24 good rows
  const struct {
    const char* row;
    const char* reason;
  } absurd[] = {
      {"2000,10,1e300,,", "rho is above 648000 arcsec (180 degrees)"},
      {"2001,20,1e155,,", "rho is above 648000 arcsec (180 degrees)"},
      {"1e308,10,1,,", "the epoch is outside the years 1000 to 3000"},
      {"-4000,10,1,,", "the epoch is outside the years 1000 to 3000"},
      {"2002,10,1,,1e-161", "rho_err is outside 1e-9 to 648000 arcsec"},
      {"2003,10,1,1e-170,0.1", "theta_err at this rho is below 1e-9 arcsec across the measured direction"},
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  for (const auto& a : absurd) text += std::string(a.row) + "\n";
  const std::string path = WriteTempFile("absurd.csv", text);
  const std::vector<std::vector<std::string>> runs = {
      kNearTheExample,
      Join({"--allow-flip"}, kNearTheExample),
      Join({"--fix", "eccentricity=0.4"}, kNearTheExample),
      {"--period", "60", "--periastron", "1995", "--eccentricity", "0.4", "--axis", "2.5", "--inclination", "120",
       "--node", "100", "--longitude", "130"},
  };
  for (const std::vector<std::string>& extra : runs) {
    RunResult r = Fit(Join({"--observations", path, "--csv"}, extra));
    SCOPED_TRACE(extra.front() == kNearTheExample.front() ? "the search" : extra.front());
    EXPECT_EQ(r.exit_code, 5) << r.err;
    // (The reader's own warning on the year 1e308 comes with them.)
    for (size_t k = 0; k < std::size(absurd); ++k) {
      const std::string line = "orbitplot fit: " + path + ":" + std::to_string(lines.size() + 1 + k) + ": " +
                               absurd[k].reason + "; row skipped\n";
      EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
    }
    std::vector<std::string> out = SplitLines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(Field(out[0], out[1], "measurements"), 24);
  }
}

// A short arc that ever longer, ever more eccentric orbits fit ever better:
// no minimum, said so, the orbit where it stopped written, exit code 6.
TEST(FitCommand, AFitWithoutAMinimumSaysSo) {
  const SyntheticPlan plan = ShortArcPlan(5);
  std::string path = PlanFile("arc.csv", plan);
  RunResult r = Fit({"--observations", path});
  EXPECT_EQ(r.exit_code, 6) << r.err;
  EXPECT_EQ(r.err, "orbitplot fit: the fit did not converge (not converged after 200 steps: the chi2 still falls "
                   "toward longer periods, which the measurements do not bound); the orbit where it stopped is "
                   "written\n");
  EXPECT_NE(r.out.find("result                    did not converge: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("undetermined"), std::string::npos) << r.out;
}

TEST(FitCommand, HeldElementsAreHeld) {
  RunResult r = Fit({"--observations", kExample, "--fix", "eccentricity=0.4", "--fix", "period=21871.2d"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("eccentricity                           0.4           held"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("degrees of freedom        115 (2 x 60 measurements - 5 elements)"), std::string::npos);
  EXPECT_NE(r.out.find("--period 59.880082135523615 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--eccentricity 0.4 "), std::string::npos);
}

TEST(FitCommand, FlippedMeasurementsAreListedByLine) {
  std::vector<std::string> lines = SplitLines(ReadWholeFile(kExample));
  std::string joined;
  for (size_t k = 0; k < lines.size(); ++k) {
    std::vector<std::string> f = CsvFields(lines[k]);
    if (k == 5 || k == 20) {
      char theta[32];
      std::snprintf(theta, sizeof theta, "%.2f", std::fmod(std::stod(f[1]) + 180, 360.0));
      f[1] = theta;
    }
    for (size_t j = 0; j < f.size(); ++j) joined += (j ? "," : "") + f[j];
    joined += "\n";
  }
  std::string path = WriteTempFile("flipped.csv", joined);
  RunResult r = Fit(Join({"--observations", path, "--allow-flip"}, kNearTheExample));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("flipped (theta + 180)     2, lines 6, 21\n"), std::string::npos) << r.out;
}

TEST(FitCommand, OutputThatCannotBeWrittenIsExitFour) {
  std::string err_path = TempPath("err.txt");
  std::string command =
      std::string(ORBITPLOT_BIN) + " fit --observations " + kExample + " --period-range 30:120 >/dev/full 2>" + err_path;
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  EXPECT_EQ(ReadWholeFile(err_path).rfind("orbitplot fit: cannot write the output: ", 0), 0u)
      << ReadWholeFile(err_path);
}

// With epochs the fitted orbit's positions follow, their uncertainty drawn
// from the fit's covariance with its correlations.
TEST(FitCommand, EpochsFollowWithTheFitsUncertainty) {
  RunResult r = Fit(Join({"--observations", kExample, "--at", "2030", "--samples", "500", "--seed", "7"}, kNearTheExample));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("as options:\n--period 59.8"), std::string::npos);
  EXPECT_NE(r.out.find("uncertainty               Monte Carlo, 500 samples, seed 7\n"
                       "                          the element errors are drawn with their correlations\n"),
            std::string::npos)
      << r.out;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } mistakes[] = {
      {{"--samples", "100"}, "--samples needs the epochs of the positions: --from, --to and --step, or --at"},
      {{"--at", "2030", "--csv"}, "--csv writes the fitted orbit alone: the epochs follow the table, without --csv"},
      {{"--from", "2030"}, "missing --to and --step (or give one epoch with --at)"},
      {{"--period-err", "1"},
       "--period-err cannot be used with fit: the fit computes the errors from the measurements"},
      {{"--at", "2030", "--uncertainty"},
       "--uncertainty cannot be used with fit: the epochs' uncertainty is drawn from the fit's own covariance"},
      {{"--no-precession"},
       "--no-precession goes with --orb6: without it theta is taken as measured, or with --ra and --dec referred "
       "to the equinox of each epoch"},
  };
  for (const auto& m : mistakes) {
    RunResult bad = Fit(Join({"--observations", kExample}, m.args));
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.err, "orbitplot fit: " + m.err + "\n(orbitplot fit --help lists the options)\n");
  }
}

TEST(FitCommand, TheCovarianceFactorGivesTheCovarianceBack) {
  SyntheticPlan plan = ReadmeExamplePlan();
  FitSettings settings;
  settings.fixed[kFitEccentricity] = true;
  FitResult r = RefineOrbit(MakeMeasurements(plan), plan.orbit, settings);
  CovarianceFactor L;
  ASSERT_TRUE(CovarianceFactorOf(r, L));
  for (int i = 0; i < kFitElementCount; ++i)
    for (int j = 0; j <= i; ++j) {
      Real sum = 0;
      for (int k = 0; k <= j; ++k) sum += L[i][k] * L[j][k];
      EXPECT_NEAR(sum, r.covariance[i][j], 1e-12 * (r.errors[i] * r.errors[j] + 1e-300)) << i << " " << j;
    }
  EXPECT_EQ(L[kFitEccentricity][kFitEccentricity], 0);
  r.errors[kFitNode] = NAN;
  EXPECT_FALSE(CovarianceFactorOf(r, L));
}

// The README's chart of the fitted orbit is what its commands draw: the
// fit's row, then the chart of it with the measurements.
TEST(FitCommand, TheReadmeChartIsTheFittedOrbit) {
  RunResult fit = Fit(Join({"--observations", kExample, "--csv"}, kNearTheExample));
  ASSERT_EQ(fit.exit_code, 0) << fit.err;
  std::string fitted = WriteTempFile("fitted.csv", fit.out), drawn = TempPath("xi-uma-fit.png");
  RunResult chart = RunOrbitplotBinary({"chart", "--elements", fitted, "--observations", kExample, "--epochs",
                                        "1950,1970,1990,2010,2025", "--title", "xi UMa, fitted", "--out", drawn},
                                       "");
  ASSERT_EQ(chart.exit_code, 0) << chart.err;
  std::string why;
  EXPECT_TRUE(NearlySamePicture(drawn, std::string(ORBITPLOT_SOURCE_DIR) + "/docs/xi-uma-fit.png", why))
      << "docs/xi-uma-fit.png is not what the README's commands draw: " << why;
}

// --residuals: the table of orbitplot residuals for the fitted orbit, whose
// RMS is the fit's.
TEST(FitCommand, ResidualsFollowForTheFittedOrbit) {
  RunResult r = Fit(Join({"--observations", kExample, "--residuals"}, kNearTheExample));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  size_t table = r.out.find("\nO - C residuals of the observations against the orbit\n");
  ASSERT_NE(table, std::string::npos) << r.out;
  EXPECT_LT(r.out.find("\nas options:\n"), table);
  EXPECT_NE(r.out.find("source         fitted to these measurements\n", table), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("observations           60\n", table), std::string::npos) << r.out;
  // The fit's RMS of theta, to its four digits, is the residuals' to three.
  size_t fit_rms = r.out.find("RMS of theta O-C          ");
  size_t summary_rms = r.out.find("dtheta mean, RMS       ", table);
  ASSERT_NE(fit_rms, std::string::npos);
  ASSERT_NE(summary_rms, std::string::npos);
  Real fitted = std::stod(r.out.substr(fit_rms + 26, 8));
  std::string summary = r.out.substr(summary_rms + 23, 30);
  Real listed = std::stod(summary.substr(summary.find(", ") + 2));
  EXPECT_NEAR(fitted, listed, 0.0006) << summary;

  for (const auto& [args, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--observations", "-", "--residuals"},
            "--residuals reads the measurements a second time: give a file, not standard input"},
           {{"--observations", kExample, "--residuals", "--csv"},
            "--csv writes the fitted orbit alone: the residuals follow the table, without --csv"}}) {
    RunResult bad = Fit(args);
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.err, "orbitplot fit: " + err + "\n(orbitplot fit --help lists the options)\n");
  }
}

// The data set of the README is what its recipe makes, so that the recipe
// in the tests' helpers says how it was made.
TEST(FitCommand, TheExampleDataIsItsRecipe) {
  EXPECT_EQ(ReadWholeFile(kExample), MeasurementsCsv(MakeMeasurements(ReadmeExamplePlan())));
}

TEST(FitCommand, OptionsAreReadAsTyped) {
  FitOptions options;
  std::string problem;
  ASSERT_TRUE(ParseFitOptions({"--observations", "-", "--fix", "node=30", "--fix", "longitude=45", "--allow-flip"},
                              options, problem))
      << problem;
  EXPECT_FALSE(options.has_start);
  EXPECT_TRUE(options.settings.allow_flip);
  EXPECT_TRUE(options.settings.fixed[kFitNode]);
  EXPECT_TRUE(options.settings.fixed[kFitLongitude]);
  EXPECT_FALSE(options.settings.fixed[kFitPeriod]);
  EXPECT_EQ(options.fixed_values.node, 30);
  EXPECT_EQ(options.fixed_values.longitude, 45);
  EXPECT_FALSE(ParseFitOptions({"--observations", "-", "--allow-flip", "--allow-flip"}, options, problem));
  EXPECT_EQ(problem, "--allow-flip given twice");
}

}  // namespace
