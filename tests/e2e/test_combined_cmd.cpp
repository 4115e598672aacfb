// Combined orbits through the real binary: fit --rv on HIP 111170 (the table,
// the node the velocities chose, the masses, the CSV row), velocities alone,
// bad rows with their lines, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/units.h"
#include "support.h"

namespace {

// Runs the orbitplot binary as a user would and checks its exit codes, its standard error and the
// exact lines it prints. The tests share the HIP 111170 data under kHip and, where a fit needs a
// starting orbit, kStart. Fit runs the fit command, and LineOf picks out one labelled line of its
// output, so a change of rounding or column width in the tables shows here. Several tests write
// the fit's CSV row to a temporary file and hand it to ephemeris, masses or residuals, which ties
// what fit writes to what those commands read.
const std::string kHip = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/combined/hip111170/";

// A start near the positions' orbit, with the node below 180 as positions
// alone leave it.
const std::vector<std::string> kStart = {"--period",      "1.73", "--periastron", "1965.5", "--eccentricity", "0.35",
                                         "--axis",        "0.067", "--inclination", "66",   "--node",         "82",
                                         "--longitude",   "352"};

// The subcommand is put in front here, so `args` holds only the options after it. Standard input
// is empty: a fit must get everything from its options and files.
RunResult Fit(const std::vector<std::string>& args) {
  return RunOrbitplotBinary(Join({"fit"}, args), "", InputKind::kFile, 600);
}

// The line of `text` that starts with `label`, or "".
std::string LineOf(const std::string& text, const std::string& label) {
  // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
  // The first match wins, so a label needs enough text to be unique: "node  " with two blanks
  // passes over "node chosen".
  for (const std::string& line : SplitLines(text))
    if (line.rfind(label, 0) == 0) return line;
  // The empty result lets a test state that a line is absent by comparing with "".
  return "";
}

TEST(CombinedCommand, Hip111170FromAStartAndFromTheSearchAgree) {
  // The velocities from the CSV and from the source's own .in3 file.
  const RunResult given = Fit(Join({"--observations", kHip + "astrometry.csv", "--rv", kHip + "rv.csv",
                                    "--parallax", "39.19\xC2\xB1" "0.62"},
                                   kStart));
  // No starting orbit is given here, so fit has to search for one. The error of the parallax is
  // written with "+-" where the first run uses the UTF-8 sign, so both spellings have to parse
  // alike.
  std::vector<std::string> search = {"--observations", kHip + "astrometry.csv", "--rv", kHip + "HIP111170.in3",
                                     "--parallax", "39.19+-0.62"};
#ifdef ORBITPLOT_SANITIZED
  // The positions' search over a range about the orbit: over the whole it
  // costs three minutes of CPU there (the velocities' periodogram is whole).
  search.insert(search.end(), {"--period-range", "1.2:2.5"});
#endif
  const RunResult searched = Fit(search);
  // Pointers keep the identity of each run, which the check of the velocities line uses to choose
  // the file name it expects.
  for (const RunResult* r : {&given, &searched}) {
    // An ASSERT leaves the whole test, not just this turn of the loop: if the run with a start
    // fails, the search's output is not checked.
    ASSERT_EQ(r->exit_code, 0) << r->err << r->out;
    EXPECT_EQ(r->err, "");
    // The line names the file as it was given on the command line, and the counts add up to 139 +
    // 28 = 167, the number the CSV row carries in its velocities column.
    EXPECT_EQ(LineOf(r->out, "velocities"),
              "velocities                139 of the primary, 28 of the secondary, of " + kHip +
                  (r == &given ? "rv.csv" : "HIP111170.in3") + ", 1964.713 to 1987.955");
    EXPECT_EQ(LineOf(r->out, "period"), "period                             1.73138        0.00060 years");
    // The two blanks after the label matter: "node" alone would also match the "node chosen" line.
    EXPECT_EQ(LineOf(r->out, "node  "), "node                                  82.0            1.1 deg");
    EXPECT_EQ(LineOf(r->out, "K1 (primary)"), "K1 (primary)                         11.09           0.17 km/s");
    EXPECT_EQ(LineOf(r->out, "K2 (secondary)"), "K2 (secondary)                       20.76           0.95 km/s");
    // The two candidate nodes are 180 degrees apart, 81.9623 and 261.962. Positions fit both
    // equally well, so the velocities' chi2 has to decide, and here it does so by 191.72 against
    // 26085.
    EXPECT_EQ(LineOf(r->out, "node chosen"),
              "node chosen               81.9623 deg, where the secondary recedes: with the other node (261.962) "
              "the velocities' chi2 is 26085 against 191.72");
    // The sum is wrapped into one turn: the secondary's omega is 351.913, and 351.913 + 180 - 360
    // = 171.913.
    EXPECT_EQ(LineOf(r->out, "omega "),
              "omega                     the secondary's about the primary (the visual orbit's); the primary's is "
              "omega + 180 = 171.913 deg");
    EXPECT_EQ(LineOf(r->out, "RMS of rv1 O-C"), "RMS of rv1 O-C            1.203 km/s");
    EXPECT_EQ(LineOf(r->out, "RMS of rv2 O-C"), "RMS of rv2 O-C            2.923 km/s");
    EXPECT_EQ(LineOf(r->out, "primary mass"), "primary mass                          1.44           0.17 solar masses");
    // This parallax comes from the orbit and the two amplitudes, not from --parallax, so it may
    // differ from the 39.19 given. It goes with the masses from the amplitudes, about 1.44 + 0.77
    // = 2.21, where the given parallax leads to 1.70.
    EXPECT_EQ(LineOf(r->out, "orbital parallax"), "orbital parallax                      35.9            1.4 mas");
    // The heading and the total are searched for as one piece, so the total is known to be the
    // parallax's. Kepler's third law gives the same figure: 0.0674 / 0.03919 is 1.72 au, and 1.72
    // cubed over 1.7314 squared is about 1.70.
    EXPECT_NE(r->out.find("masses from the parallax 39.19 +- 0.62 mas\n"
                          "total mass                            1.70           0.11 solar masses\n"),
              std::string::npos)
        << r->out;
  }
}

TEST(CombinedCommand, CsvRowCarriesTheVelocityColumns) {
  const RunResult r = Fit(Join({"--observations", kHip + "astrometry.csv", "--rv", kHip + "rv.csv", "--csv"}, kStart));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(r.out);
  // One header and one row. The lines are indexed below, so a different count has to stop the test
  // here.
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::string> names = CsvFields(lines[0]), values = CsvFields(lines[1]);
  // With equal counts, an index found among the names is valid among the values too.
  ASSERT_EQ(names.size(), values.size());
  // Looks a value up by its column name, so the order of the columns is free. The value starts as
  // NAN, which fails every comparison below if parsing leaves it unset.
  auto field = [&](const std::string& name) {
    for (size_t k = 0; k < names.size(); ++k)
      if (names[k] == name) {
        Real v = NAN;
        ParseReal(values[k], v);
        return v;
      }
    // ADD_FAILURE is used because the ASSERT macros return without a value and cannot stand in a
    // lambda that returns a number. The NAN after it makes the caller's check fail as well.
    ADD_FAILURE() << "no column " << name;
    return Real(NAN);
  };
  EXPECT_NEAR(field("K1"), 11.094, 0.01);
  EXPECT_NEAR(field("K2"), 20.76, 0.01);
  EXPECT_NEAR(field("gamma"), -9.564, 0.01);
  EXPECT_NEAR(field("K2_err"), 0.95, 0.01);
  EXPECT_NEAR(field("node"), 81.96, 0.01) << "the node the velocities chose, above 180 or not";
  // The primary's 139 and the secondary's 28 velocities; a count, so it is compared exactly.
  EXPECT_EQ(field("velocities"), 167);
  EXPECT_NEAR(field("rms_rv1_kms"), 1.203, 0.001);

  // The elements' correlations, as the table gives them, in the columns the
  // plain fit writes, and drawn with by a command that reads the row.
  const RunResult table = Fit(Join({"--observations", kHip + "astrometry.csv", "--rv", kHip + "rv.csv"}, kStart));
  ASSERT_EQ(table.exit_code, 0) << table.err;
  // The two arrays run in the same order, so one index names both the CSV column and the table
  // row. The row labels are padded to six characters to match the table and to keep one-letter
  // labels from matching longer words.
  const char* names_of[] = {"period", "periastron", "eccentricity", "axis", "inclination", "node", "longitude"};
  const char* rows_of[] = {"P     ", "T     ", "e     ", "a     ", "i     ", "node  ", "omega "};
  // Each pair is visited once with a < b, which makes 7 * 6 / 2 = 21 correlations.
  for (int a = 0; a < 7; ++a)
    for (int b = a + 1; b < 7; ++b) {
      // The earlier element comes first in the name, as in corr_period_periastron. The table text
      // is cut at its correlations heading before the row is looked up, because labels such as
      // "node  " also begin lines further up.
      const std::string name = std::string("corr_") + names_of[a] + "_" + names_of[b];
      // Row b of the table's lower triangle, column a.
      const std::string row = LineOf(table.out.substr(table.out.find("\ncorrelations ") + 1), rows_of[b]);
      // The numbers start at character 14 and are 7 wide, so column a ends at 21 + 7 * a: column 0
      // needs 21 characters and column 5 needs 56. The check also keeps substr below from starting
      // past the end, which would throw.
      ASSERT_GE(row.size(), 21u + 7 * a) << name;
      const Real printed = std::strtod(row.substr(14 + 7 * a, 7).c_str(), nullptr);
      // The tolerance is half a unit of the third decimal, the most that rounding to three
      // decimals can move a value.
      EXPECT_NEAR(field(name), printed, 0.0005) << name << ": " << row;
    }
  // The CSV output is used unchanged as an elements file, header included.
  const std::string row = WriteTempFile("combined_row.csv", r.out);
  const RunResult drawn = RunOrbitplotBinary({"ephemeris", "--elements", row, "--at", "2000", "--samples", "200"}, "");
  ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
  EXPECT_NE(drawn.out.find("the element errors are drawn with their correlations"), std::string::npos) << drawn.out;
}

TEST(CombinedCommand, AllowFlipCountsQuadrantErrorsTurned) {
  // Two positions of HIP 111170 written in the wrong quadrant, lines 3 and 8.
  std::vector<std::string> lines = SplitLines(ReadWholeFile(kHip + "astrometry.csv"));
  // The column is found by its name in the header, so the data file may order its columns freely.
  const std::vector<std::string> names = CsvFields(lines[0]);
  const size_t theta = std::find(names.begin(), names.end(), "theta") - names.begin();
  // std::find returns end() for a missing name, which makes theta equal to names.size() and
  // fields[theta] out of range.
  ASSERT_LT(theta, names.size());
  std::string text;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].empty()) continue;
    std::vector<std::string> fields = CsvFields(lines[k]);
    if (k == 2 || k == 7) fields[theta] = std::to_string(std::fmod(std::stod(fields[theta]) + 180, 360.0));
    // The fields are put back without quotes, which suits fields that hold no comma.
    for (size_t f = 0; f < fields.size(); ++f) text += (f > 0 ? "," : "") + fields[f];
    text += "\n";
  }
  const std::string path = WriteTempFile("hip-quadrants.csv", text);
  // The same altered file goes through both runs, so the flag is the only difference between them.
  const RunResult plain = Fit(Join({"--observations", path, "--rv", kHip + "rv.csv"}, kStart));
  const RunResult flipped = Fit(Join({"--observations", path, "--rv", kHip + "rv.csv", "--allow-flip"}, kStart));
  ASSERT_EQ(flipped.exit_code, 0) << flipped.err;
  EXPECT_EQ(LineOf(flipped.out, "flipped (theta + 180)"), "flipped (theta + 180)     2, lines 3, 8");
  // Without the flag nothing is turned, and the table leaves the line out altogether.
  EXPECT_EQ(LineOf(plain.out, "flipped"), "");
  // Turned, they fit as the file without the errors does.
  EXPECT_EQ(LineOf(flipped.out, "K1 (primary)"), "K1 (primary)                         11.09           0.17 km/s");
  // The first 37 characters reach through "deg". The two chi2 values that follow are left out of
  // the comparison.
  EXPECT_EQ(LineOf(flipped.out, "node chosen").substr(0, 37), "node chosen               81.9623 deg");
  // The wrong quadrants must cost the plain fit something; equal chi2 lines would mean that the
  // flag had changed nothing.
  EXPECT_NE(LineOf(plain.out, "chi2 of the positions"), LineOf(flipped.out, "chi2 of the positions"));
}

TEST(CombinedCommand, VelocitiesAloneAndBadRows) {
  // Two bad rows among the good ones: each named with its line, exit 5.
  std::string text = ReadWholeFile(kHip + "rv.csv");
  text.insert(text.find('\n') + 1, "1965.0,fast,1.1,,\n1965.1,-3,,,\n");
  const std::string path = WriteTempFile("combined_bad_rows.csv", text);
  const RunResult r = Fit(Join({"--rv", path}, kStart));
  // Code 5 goes with a finished fit here: the bad rows are skipped and the result is still
  // printed, as the checks of r.out show.
  EXPECT_EQ(r.exit_code, 5) << r.err;
  EXPECT_EQ(r.err, "orbitplot fit: " + path + ":2: rv1: 'fast' is not a number; row skipped\n"
                   "orbitplot fit: " + path + ":3: rv1 is given without rv1_err; row skipped\n");
  EXPECT_EQ(SplitLines(r.out)[0], "Spectroscopic orbit fitted to the radial velocities");
  // kStart does give an axis of 0.067, but the output must not pass a starting value off as a
  // fitted one.
  EXPECT_EQ(LineOf(r.out, "semimajor axis"), "semimajor axis                not fitted: the velocities say nothing of it");
  EXPECT_NE(LineOf(r.out, "K2 (secondary)"), "");
  EXPECT_EQ(LineOf(r.out, "node chosen"), "") << "velocities alone choose no node";
}

TEST(CombinedCommand, Refusals) {
  // `args` are the options after fit, and `err` is the full message up to the help hint.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string rv = kHip + "rv.csv";
  const std::string no_epoch = WriteTempFile("combined_no_epoch.csv", "rv1,rv1_err\n1,1\n");
  // Each case is otherwise complete, so that only the intended check can refuse it: --parallax
  // without positions, for example, comes with kStart, or the missing starting orbit would be at
  // fault too.
  const Case cases[] = {
      {{"--rv", rv},
       "orbitplot fit: velocities alone need a starting orbit (the seven options, --elements FILE or --orb6 FILE): "
       "they say nothing of a, i and the node, and a search needs positions\n"},
      {Join({"--rv", rv, "--parallax", "39"}, kStart),
       "orbitplot fit: --parallax gives masses with the visual orbit: it needs --observations FILE\n"},
      {{"--observations", kHip + "astrometry.csv", "--parallax", "-3"}, "orbitplot fit: --parallax must be above 0 mas\n"},
      {{"--observations", kHip + "astrometry.csv", "--parallax", "39+-x"},
       "orbitplot fit: --parallax: '39+-x' is the error after \xC2\xB1 is not a number (MAS or MAS\xC2\xB1" "ERR, "
       "milli-arcseconds)\n"},
      {{"--observations", kHip + "astrometry.csv", "--rv", no_epoch},
       "orbitplot fit: " + no_epoch + ":1: the header names no epoch column (epoch, date, jd, mjd or rjd)\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = Fit(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.err;
    const size_t hint = r.err.find("(orbitplot fit --help");
    // The message is compared whole up to the hint; without a hint the entire text has to match.
    EXPECT_EQ(hint == std::string::npos ? r.err : r.err.substr(0, hint), c.err);
  }
}

// orbitplot masses: the fit's CSV row read back with its K1 and K2, the
// same masses from the options, the parallax's total, and the refusals.
TEST(MassesCommand, FromTheFitsRowAndFromTheOptions) {
  const RunResult fitted = Fit(Join({"--observations", kHip + "astrometry.csv", "--rv", kHip + "rv.csv", "--csv"}, kStart));
  ASSERT_EQ(fitted.exit_code, 0) << fitted.err;
  const std::string row = WriteTempFile("hip111170_fit.csv", fitted.out);
  const RunResult from_row = RunOrbitplotBinary({"masses", "--elements", row, "--parallax", "39.19+-0.62"}, "");
  ASSERT_EQ(from_row.exit_code, 0) << from_row.err;
  // The errors come from random draws, and the fixed seed makes them repeatable, which is what
  // allows the errors below to be compared as exact text.
  EXPECT_EQ(LineOf(from_row.out, "errors"),
            "errors                    the spread of 2000 draws of the elements', the parallax's and the "
            "amplitudes' errors (seed 2024)");
  EXPECT_NE(from_row.out.find("from the parallax 39.19 +- 0.62 mas\n"
                              "total mass                            1.70           0.11 solar masses\n"),
            std::string::npos)
      << from_row.out;
  // The same masses and orbital parallax as the fit's own table prints, now worked out from the
  // row alone.
  EXPECT_EQ(LineOf(from_row.out, "primary mass"), "primary mass                          1.44           0.17 solar masses");
  EXPECT_EQ(LineOf(from_row.out, "orbital parallax"), "orbital parallax                      35.9            1.4 mas");

  // The options alone, errors of the amplitudes only: the masses' spread
  // from K's errors; none at all: no spread.
  const std::vector<std::string> orbit = {"--period", "1.73138", "--periastron", "1965.47", "--eccentricity",
                                          "0.366",   "--axis",  "0.0674",     "--inclination", "66.6",
                                          "--node",  "82",      "--longitude", "352"};
  const RunResult plain = RunOrbitplotBinary(Join(Join({"masses"}, orbit), {"--k1", "11.09", "--k2", "20.76"}), "");
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  // With no error given anywhere there is nothing to spread, so the mass below carries an error of
  // 0.0000.
  EXPECT_EQ(LineOf(plain.out, "errors"), "errors                    none given");
  // The standard formula gives the figure by hand: P is 632.39 days, and 1.0361e-7 * (1 - e^2)^1.5
  // * (K1 + K2)^2 * K2 * P / sin(i)^3 with e 0.366, i 66.6, K1 11.09 and K2 20.76 comes to 1.4387.
  EXPECT_EQ(LineOf(plain.out, "primary mass"), "primary mass                        1.4387         0.0000 solar masses");
  const RunResult k_errors =
      RunOrbitplotBinary(Join(Join({"masses"}, orbit), {"--k1", "11.09+-0.17", "--k2", "20.76+-0.95"}), "");
  ASSERT_EQ(k_errors.exit_code, 0) << k_errors.err;
  // The masses are in the inverse ratio of the amplitudes: 1.4387 * 11.09 / 20.76 = 0.769.
  EXPECT_EQ(LineOf(k_errors.out, "secondary mass"), "secondary mass                       0.769          0.048 solar masses");

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The orbit with one of its values replaced: orbit[k] is the value of
  // the option orbit[k - 1].
  auto orbit_with = [&](size_t k, const std::string& value) {
    // The copy leaves `orbit` whole for the other cases. Values sit at the odd places: 1 is the
    // period, 7 the axis.
    std::vector<std::string> changed = orbit;
    changed[k] = value;
    return changed;
  };
  // The two cases with a bad element also give a parallax, so the refusal for lacking any source
  // of masses cannot come first.
  const Case refusals[] = {
      {Join(orbit_with(1, "0"), {"--parallax", "39"}),
       "orbitplot masses: the period must be more than 0, got 0\n"},
      {Join(orbit_with(7, "0"), {"--parallax", "39"}),
       "orbitplot masses: the semimajor axis must be more than 0, got 0\n"},
      {orbit, "orbitplot masses: masses need --parallax MAS[\xC2\xB1" "ERR], or --k1 and --k2 (or an elements file's K1 and "
              "K2)\n"},
      {Join(orbit, {"--k2", "20"}), "orbitplot masses: --k2 needs --k1: the masses come from both amplitudes\n"},
      {Join(orbit, {"--k1", "0", "--k2", "1"}), "orbitplot masses: --k1 must be above 0 km/s\n"},
      {Join(orbit, {"--parallax", "0"}), "orbitplot masses: --parallax must be above 0 mas\n"},
  };
  for (const Case& c : refusals) {
    const RunResult r = RunOrbitplotBinary(Join({"masses"}, c.args), "");
    EXPECT_EQ(r.exit_code, 2) << c.err;
    EXPECT_EQ(r.err.substr(0, r.err.find("(orbitplot masses --help")), c.err);
  }
}

// residuals --rv: the velocities' O - C against the fitted orbit, alone
// or after the positions', from the elements file's K1 and K2 or from the
// options; the real record's spread is its errors'.
TEST(VelocityResidualsCommand, AgainstTheFittedOrbit) {
  const RunResult fitted = Fit(Join({"--observations", kHip + "astrometry.csv", "--rv", kHip + "rv.csv", "--csv"}, kStart));
  ASSERT_EQ(fitted.exit_code, 0) << fitted.err;
  const std::string row = WriteTempFile("hip111170_orbit.csv", fitted.out);
  // The fit read rv.csv and this run reads the .in3 file, so the same velocities in another format
  // must give the same residuals.
  const RunResult alone = RunOrbitplotBinary({"residuals", "--elements", row, "--rv", kHip + "HIP111170.in3"}, "");
  ASSERT_EQ(alone.exit_code, 0) << alone.err;
  // The two stars' chi2 add up to the figure in fit's "node chosen" line: 163.28 + 28.44 = 191.72.
  EXPECT_EQ(LineOf(alone.out, "primary"), "primary   139 velocities: RMS O-C 1.203 km/s, mean O-C +0.031 km/s, chi2 163.28");
  EXPECT_EQ(LineOf(alone.out, "secondary"), "secondary 28 velocities: RMS O-C 2.923 km/s, mean O-C -1.038 km/s, chi2 28.44");
  // The columns hang together: -3.400 - (-2.513) = -0.887, and -0.80 is that difference in units
  // of the velocity's error.
  EXPECT_EQ(LineOf(alone.out, "   20"), "   20    1964.7135     1                  -3.400      -2.513      -0.887       -0.80")
      << "each velocity with its line in the .in3 file";

  // The CSV: model plus O - C gives back the measured velocity.
  const RunResult csv = RunOrbitplotBinary({"residuals", "--elements", row, "--rv", kHip + "rv.csv", "--csv"}, "");
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  const std::vector<std::string> lines = SplitLines(csv.out);
  // The header and 139 + 28 velocities.
  ASSERT_EQ(lines.size(), 168u);
  EXPECT_EQ(lines[0], "line,epoch,star,instrument,rv_kms,model_kms,o_c_kms,o_c_sigma");
  for (size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> f = CsvFields(lines[k]);
    // Fields 4 to 6 are read next, so a short row has to stop the test first.
    ASSERT_EQ(f.size(), 8u) << lines[k];
    // The tolerance is so small that the printed numbers themselves must add up, not just the
    // values behind them.
    EXPECT_NEAR(std::stod(f[4]), std::stod(f[5]) + std::stod(f[6]), 1e-9) << lines[k];
  }

  // Positions and velocities in one run, the velocities from the options.
  const RunResult both = RunOrbitplotBinary(
      {"residuals", "--period", "1.7313815", "--periastron", "1965.4694667", "--eccentricity", "0.3663468", "--axis",
       "0.0673958", "--inclination", "66.587", "--node", "81.962", "--longitude", "351.913", "--observations",
       kHip + "astrometry.csv", "--rv", kHip + "rv.csv", "--k1", "11.0945", "--k2", "20.7626", "--gamma", "-9.5643",
       "--summary"},
      "");
  // The options carry more digits than the fit's table shows, enough for the residuals to match
  // those from the CSV row to the last printed digit.
  ASSERT_EQ(both.exit_code, 0) << both.err;
  EXPECT_NE(both.out.find("dtheta mean, RMS"), std::string::npos);
  // The positions' summary comes before the velocities' part.
  EXPECT_LT(both.out.find("dtheta mean, RMS"), both.out.find("Velocities of "));
  EXPECT_EQ(LineOf(both.out, "primary"), "primary   139 velocities: RMS O-C 1.203 km/s, mean O-C +0.031 km/s, chi2 163.28");

  // Refusals: no velocity parameters, or velocity options without --rv.
  const RunResult no_k = RunOrbitplotBinary(Join(Join({"residuals"}, kStart), {"--rv", kHip + "rv.csv"}), "");
  // kStart holds the seven elements but no amplitude, and no default is put in its place.
  EXPECT_EQ(no_k.exit_code, 2);
  EXPECT_EQ(no_k.err.substr(0, no_k.err.find("(orbitplot residuals --help")),
            "orbitplot residuals: --rv needs the orbit's K1 and gamma: --k1, --gamma (and --k2), or an elements "
            "file's K1 column\n");
  const RunResult no_rv = RunOrbitplotBinary(
      Join(Join({"residuals"}, kStart), {"--observations", kHip + "astrometry.csv", "--k1", "3"}), "");
  // An option that would have no effect is refused rather than passed over.
  EXPECT_EQ(no_rv.exit_code, 2);
  EXPECT_EQ(no_rv.err.substr(0, no_rv.err.find("(orbitplot residuals --help")),
            "orbitplot residuals: --k1 gives the velocity curve: it needs --rv FILE\n");
}

}  // namespace
