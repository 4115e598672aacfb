// The ephemeris command: rows through the real binary, option errors, the
// fault codes, units and dates, precession, elements files, and the rows
// written by one thread and by many.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/sources/elements_file.h"
#include "app/commands/ephemeris_cmd.h"
#include "catalog/units.h"
#include "support.h"
#include "app/output/exit_codes.h"

namespace {

// The elements of the worked cases: P = 10, T = 2000, e = 0.5, a = 1,
// i = 60, node 30, omega 45.
struct Elements {
  // Held as text, since the values go onto the command line as they stand: a test can put a unit,
  // a Julian date or a bad number in a field, such as "3652.5d" or "1.2".
  std::string period = "10", periastron = "2000", eccentricity = "0.5", axis = "1",
              inclination = "60", node = "30", longitude = "45";

  // Names sit at the even places and their values right after them. The `without` helper of the
  // option-error test steps through this list two at a time, so an option without a value must not
  // be added here.
  std::vector<std::string> Args() const {
    return {"--period",      period,      "--periastron", periastron, "--eccentricity",
            eccentricity,    "--axis",    axis,           "--inclination", inclination,
            "--node",        node,        "--longitude",  longitude};
  }
};

// Puts the subcommand in front of the arguments and runs the real binary, so what comes back is
// the exit code, standard output and standard error as a user would get them.
RunResult Ephemeris(const std::vector<std::string>& args) {
  return RunOrbitplotBinary(Join({"ephemeris"}, args), "");
}

// The header of a run on one orbit with epochs written as years. With an elements file a `name`
// column comes first, and another --epoch-format changes the name of the first column, so those
// tests spell out their own.
const char kCsvHeader[] = "epoch,theta_deg,rho_arcsec,ecc_anomaly_deg";

// The numbers of every CSV row after the header; `skip` leading text fields.
std::vector<std::vector<Real>> CsvRows(const std::string& out, size_t skip = 0) {
  // Splits at every comma without regard to quotes, so a quoted name that holds a comma would
  // count as two fields. With skip = 1 the output of an elements file gives the same indexes as a
  // single orbit: 0 epoch, 1 theta, 2 rho, 3 E.
  std::vector<std::vector<Real>> rows;
  std::vector<std::string> lines = SplitLines(out);
  for (size_t k = 1; k < lines.size(); ++k) {
    std::vector<Real> row;
    std::stringstream fields(lines[k]);
    std::string field;
    for (size_t f = 0; std::getline(fields, field, ','); ++f) {
      if (f < skip) continue;
      // The result of ParseReal is not looked at. Should it leave the value alone, the NaN stays,
      // and since a NaN is neither equal nor near to anything, the caller's comparison fails.
      Real value = NAN;
      ParseReal(field, value);
      row.push_back(value);
    }
    rows.push_back(row);
  }
  return rows;
}

// --- the worked values, through the binary -----------------------------------

struct WorkedCase {
  // One position to reproduce. `name` goes into the failure messages; `tolerance` follows the
  // digits to which the expected values are given and is shared by theta, rho and E.
  const char* name;
  Elements elements;
  const char* epoch;
  Real theta, rho, ecc_anomaly;
  Real tolerance;
};

// Starts from the default elements and lets the function change them, so a case shows just what
// sets it apart from the base orbit. A plain function pointer is enough because a lambda without
// captures converts to one; a lambda that captures would not compile here.
Elements With(void (*change)(Elements&)) {
  Elements el;
  change(el);
  return el;
}

TEST(EphemerisCommand, ReproducesTheWorkedPositions) {
  const Elements base;
  // At t = 2002 the mean anomaly is 2/10 of a turn, 72 degrees, and E = 100.1955 solves E - e sin
  // E = M. At periastron the radius is a(1 - e) = 0.5: along the node 0.5 cos 45 = 0.35355, across
  // it 0.5 sin 45 cos 60 = 0.17678, so rho = 0.395285 and theta = 30 + 26.5651. E is expected as
  // 360 at T and one period before it, but as 0 one period after; the two are the same place on
  // the orbit, yet the output must keep them apart.
  const WorkedCase cases[] = {
      {"t = 2002", base, "2002", 206.7191, 1.083195, 100.1955, 1e-4},
      {"t = 2002, i = 120", With([](Elements& e) { e.inclination = "120"; }), "2002", 213.2809,
       1.083195, 100.1955, 1e-4},
      {"t = 2008", base, "2008", 312.9148, 0.554743, 259.8045, 1e-4},
      {"t = T: E is 360, not 0", base, "2000", 56.5651, 0.395285, 360, 1e-4},
      {"one period before T", base, "1990", 56.5651, 0.395285, 360, 1e-4},
      {"one period after T: E is 0", base, "2010", 56.5651, 0.395285, 0, 1e-4},
      {"apastron", base, "2005", 236.5651, 1.185854, 180, 1e-4},
      {"phi + node past 360", base, "1999", 2.4353, 0.591588, 298.9261, 1e-4},
      {"circle face-on", With([](Elements& e) {
         // With e = 0 the anomalies agree, so E = M = 72, and face-on with both angles 0 the
         // position angle is 72 too, at the full radius 2. No rounded constant enters, hence the
         // tolerance of 1e-9.
         e.eccentricity = "0"; e.inclination = "0"; e.node = "0"; e.longitude = "0"; e.axis = "2";
       }), "2002", 72, 2, 72, 1e-9},
      {"edge-on", With([](Elements& e) {
         // Seen edge-on, the part across the node vanishes: rho is 2 cos 72 = 0.618034 and theta
         // stays at the node, 10. The omega 90 cases below have the opposite trouble, nothing
         // along the node: rho is 0.5 cos 60 = 0.25, and the expected theta of 119.99998128 is
         // told from a round 120 by the tolerance of 1e-6.
         e.eccentricity = "0"; e.inclination = "90"; e.node = "10"; e.longitude = "0"; e.axis = "2";
       }), "2002", 10, 0.618034, 72, 1e-6},
      {"omega 90 at t = 2010: true separation", With([](Elements& e) { e.longitude = "90"; }),
       "2010", 119.99998128, 0.25, 0, 1e-6},
      {"omega 90 at t = 2000: true separation", With([](Elements& e) { e.longitude = "90"; }),
       "2000", 119.99998128, 0.25, 360, 1e-6},
  };
  for (const WorkedCase& c : cases) {
    RunResult r = Ephemeris(Join(c.elements.Args(), {"--at", c.epoch, "--csv"}));
    ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    auto rows = CsvRows(r.out);
    // The shape is asserted before the fields are read, as the indexes below would otherwise run
    // past the end. A failed ASSERT leaves the whole test, so the cases after it are not tried.
    ASSERT_EQ(rows.size(), 1u) << c.name << ":\n" << r.out;
    ASSERT_EQ(rows[0].size(), 4u) << c.name;
    EXPECT_NEAR(rows[0][1], c.theta, c.tolerance) << c.name << ": theta off by " << rows[0][1] - c.theta;
    EXPECT_NEAR(rows[0][2], c.rho, c.tolerance) << c.name << ": rho off by " << rows[0][2] - c.rho;
    EXPECT_NEAR(rows[0][3], c.ecc_anomaly, c.tolerance)
        << c.name << ": E off by " << rows[0][3] - c.ecc_anomaly;
  }
}

// Eta Coronae Borealis at 1980.0, Meeus, Astronomical Algorithms (2nd ed.,
// 1998), examples 57.a and 57.b: theta 318.4 deg, rho 0.411 arcsec and an
// apparent eccentricity of 0.860, to the digits printed there. The book's E,
// 49.897 deg, comes from M rounded to 37.788 first; unrounded it is 49.8965.
TEST(EphemerisCommand, ReproducesAPublishedOrbitToItsDigits) {
  const std::vector<std::string> eta_crb = {
      "--period", "41.623", "--periastron", "1934.008", "--eccentricity", "0.2763",
      "--axis",   "0.907",  "--inclination", "59.025",  "--node",         "23.717",
      "--longitude", "219.907", "--at", "1980.0"};
  RunResult csv = Ephemeris(Join(eta_crb, {"--csv"}));
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  auto rows = CsvRows(csv.out);
  ASSERT_EQ(rows.size(), 1u) << csv.out;
  // The tolerances for theta and rho are half a unit of the last printed digit. For E, 0.001 is
  // wide enough to take both the printed 49.897 and the unrounded 49.8965.
  EXPECT_NEAR(rows[0][1], 318.4, 0.05);
  EXPECT_NEAR(rows[0][2], 0.411, 0.0005);
  EXPECT_NEAR(rows[0][3], 49.897, 0.001);

  RunResult table = Ephemeris(eta_crb);
  ASSERT_EQ(table.exit_code, 0) << table.err;
  // A match on the start of the number: more digits may follow 0.8599, which rounds to the printed
  // 0.860.
  EXPECT_NE(table.out.find("apparent eccentricity     0.8599"), std::string::npos) << table.out;
}

// --- output formats -------------------------------------------------------------

TEST(EphemerisCommand, CsvIsTheHeaderAndExactRows) {
  RunResult r = Ephemeris(Join(Elements().Args(), {"--from", "1990", "--to", "1991", "--step", "0.25",
                                                   "--csv"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = SplitLines(r.out);
  // The header and five rows, since the last epoch, 1991, is included.
  ASSERT_EQ(lines.size(), 6u) << r.out;
  EXPECT_EQ(lines[0], kCsvHeader);
  // Each number is the shortest text that reads back to the double.
  EXPECT_EQ(lines[1], "1990,56.56505117707796,0.39528470752104755,360");
  // A quarter is exact in binary, so adding it four times to 1990 gives these very doubles and
  // EXPECT_EQ is right. The next test takes a step that is not exact.
  const Real epochs[] = {1990, 1990.25, 1990.5, 1990.75, 1991};
  auto rows = CsvRows(r.out);
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k][0], epochs[k]) << "row " << k;
}

TEST(EphemerisCommand, EpochsAreAccumulatedAndComparedExactly) {
  // 2000 + 0.1 + 0.1 + ... drifts from 2000 + k * 0.1; the rows follow the
  // additions, and whether 2001 itself is reached depends on them.
  RunResult r = Ephemeris(Join(Elements().Args(), {"--from", "2000", "--to", "2001", "--step", "0.1",
                                                   "--csv"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = CsvRows(r.out);
  std::vector<Real> expected;
  // Has to mirror the program: the same additions in the same order and the same <= at the end.
  // Near 2000 doubles lie 2^-42 apart and 0.1 is 439804651110.4 of these spacings, so every
  // addition drops 0.4 of one. Ten of them end about 9e-13 short of 2001, which still counts as
  // within the range and makes 11 rows. Computing 2000 + k * 0.1 instead would give other doubles.
  for (Real epoch = 2000; epoch <= 2001; epoch = epoch + 0.1) expected.push_back(epoch);
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k][0], expected[k]) << "row " << k;
}

TEST(EphemerisCommand, TableRepeatsTheElementsAndAlignsTheRows) {
  RunResult r = Ephemeris(Join(Elements().Args(), {"--from", "2002", "--to", "2003", "--step", "0.5"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = SplitLines(r.out);
  // Labels are padded to 26 characters so that the values line up; the spaces in these strings are
  // part of what is tested.
  EXPECT_NE(r.out.find("period                    10 years\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("longitude of periastron   45 deg\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("apparent eccentricity     0.8708451077\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("theta is referred to the equinox of the elements\n"), std::string::npos);
  // Guards the subtractions below: size() is unsigned, and with fewer than four lines
  // `lines.size() - 4` would wrap to a huge index.
  ASSERT_GE(lines.size(), 4u);
  // The last three lines are the rows, each field ten significant digits,
  // right-aligned in columns of 16.
  EXPECT_EQ(lines[lines.size() - 3],
            "            2002         206.71908       1.083195003       100.1955235");
  EXPECT_EQ(lines[lines.size() - 4],
            "           epoch       theta (deg)      rho (arcsec)           E (deg)");
  // Four columns of 16 with two spaces between them: 4 * 16 + 3 * 2 = 70.
  for (size_t k = lines.size() - 3; k < lines.size(); ++k) EXPECT_EQ(lines[k].size(), 70u) << lines[k];
}

TEST(EphemerisCommand, NameEqualsValueFormAndHelp) {
  RunResult spaced = Ephemeris(Join(Elements().Args(), {"--at", "2002", "--csv"}));
  RunResult joined = Ephemeris({"--period=10", "--periastron=2000", "--eccentricity=0.5", "--axis=1",
                                "--inclination=60", "--node=30", "--longitude=45", "--at=2002",
                                "--csv"});
  ASSERT_EQ(joined.exit_code, 0) << joined.err;
  // The whole output is compared, so both ways of writing an option must lead to the same doubles
  // and not just to close ones.
  EXPECT_EQ(joined.out, spaced.out);
  RunResult help = Ephemeris({"--help"});
  // Help is a success and goes to standard output, though none of the elements is given: it has to
  // be handled before the check for missing options.
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: orbitplot ephemeris"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--elements FILE"), std::string::npos);
}

// --- option errors ----------------------------------------------------------------

struct OptionErrorCase {
  const char* name;
  // The arguments after the subcommand, in full; nothing is added to them when the case runs.
  std::vector<std::string> args;
  const char* message;  // the line on standard error, after "orbitplot ephemeris: "
};

// An option error must be found before any row is written: exit code 2, an empty standard output,
// and the reason as the first line on standard error. Lines after the first are left open.
TEST(EphemerisCommand, BadOptionsAreNamedAndExitTwo) {
  const auto els = Elements().Args();
  const std::vector<std::string> range = {"--from", "2000", "--to", "2010", "--step", "1"};
  // Drops one element with its value and appends a valid range. A case that wants a bad value then
  // adds the option again with that value; without the removal the run could stop at "given twice"
  // instead of the error being tested.
  auto without = [&](const std::string& option) {
    std::vector<std::string> args;
    for (size_t k = 0; k < els.size(); k += 2)
      if (els[k] != option) args.insert(args.end(), {els[k], els[k + 1]});
    return Join(args, range);
  };
  // Numbers behind some cases: 1e400 is above the largest double, about 1.8e308, and 1e-400 below
  // the smallest, about 4.9e-324, and both count as out of range. A step of 1e-14 is far less than
  // half the spacing of doubles near 2000 (about 1.1e-13), so adding it gives 2000 again, which is
  // as endless as a step of 0 or -1. From 2000 to 3000 by 1e-5 would be some 100 million rows, ten
  // times the limit.
  const OptionErrorCase cases[] = {
      {"missing element", without("--node"), "missing --node"},
      {"missing last epoch", Join(els, {"--from", "2000", "--step", "1"}),
       "missing --to (or give one epoch with --at)"},
      {"no value", Join(Join(els, range), {"--csv", "--ra"}), "--ra needs a value"},
      {"malformed number", Join(without("--eccentricity"), {"--eccentricity", "0.5.1"}),
       "--eccentricity: '0.5.1' is not a number"},
      {"infinity refused", Join(without("--inclination"), {"--inclination", "inf"}),
       "--inclination: 'inf' is not a number"},
      {"beyond a double", Join(without("--eccentricity"), {"--eccentricity", "1e400"}),
       "--eccentricity: '1e400' is out of range"},
      {"beyond a double, with a unit", Join(without("--axis"), {"--axis", "1e-400mas"}),
       "--axis: '1e-400mas' is out of range"},
      {"bad unit", Join(without("--axis"), {"--axis", "3parsec"}),
       "--axis: '3parsec' is a number with an unknown unit 'parsec' (use mas, arcsec or arcmin)"},
      {"bad epoch", Join(els, {"--from", "soon", "--to", "2010", "--step", "1"}),
       "--from: 'soon' is not a year, JD, MJD, date (YYYY-MM-DD[THH:MM]) or now"},
      {"bad date", Join(els, {"--at", "2026-02-30"}), "--at: '2026-02-30' is not a date of the calendar"},
      {"seconds with an exponent", Join(els, {"--at", "2026-12-22T21:30:05e1"}),
       "--at: '2026-12-22T21:30:05e1' is not a time THH:MM or THH:MM:SS"},
      {"negative axis", Join(without("--axis"), {"--axis", "-1mas"}),
       "--axis: '-1mas' is negative; a semimajor axis is 0 or more"},
      {"unknown option", Join(Join(els, range), {"--colour"}), "unknown option --colour"},
      {"a slip of one letter", Join(Join(els, range), {"--perod", "3"}),
       "unknown option --perod; did you mean --period?"},
      {"two letters swapped", Join(Join(els, range), {"--eccentircity=0.5"}),
       "unknown option --eccentircity; did you mean --eccentricity?"},
      {"the start of one option", Join(els, {"--fr", "2000", "--to", "2001", "--step", "1"}),
       "unknown option --fr; did you mean --from?"},
      {"an option of the interactive run", Join(Join(els, range), {"--view", "sky"}),
       "unknown option --view"},
      {"a value missing before the next option", {"--period", "--periastron", "2000"},
       "--period needs a value"},
      {"every missing option named at once",
       {"--period", "10", "--eccentricity", "0.5", "--from", "2000"},
       "missing --periastron, --axis, --inclination, --node, --longitude, --to and --step (or "
       "give one epoch with --at)"},
      {"a flag given twice", Join(Join(els, range), {"--csv", "--csv"}), "--csv given twice"},
      {"an unknown epoch format", Join(Join(els, range), {"--epoch-format=julian"}),
       "--epoch-format: 'julian' is not an epoch format: use year, jd, mjd or iso"},
      {"stray word", Join(Join(els, range), {"csv"}), "unexpected argument 'csv'"},
      {"given twice", Join(Join(els, range), {"--step", "2"}), "--step given twice"},
      {"flag with a value", Join(Join(els, range), {"--csv=yes"}), "--csv takes no value"},
      {"at with a range", Join(Join(els, range), {"--at", "2001"}),
       "--at cannot be used with --from, --to or --step"},
      {"ra without dec", Join(Join(els, range), {"--ra", "12:00:00"}), "--ra needs --dec too"},
      {"equinox alone", Join(Join(els, range), {"--equinox", "1950"}), "--equinox needs --ra and --dec"},
      {"dec at the pole", Join(Join(els, range), {"--ra", "1:00:00", "--dec", "+90:00:00"}),
       "--dec: '+90:00:00' is not strictly between -90 and +90 degrees"},
      {"elements with a file", Join({"--elements", "x.csv", "--period", "10"}, range),
       "--period cannot be used with --elements (the file gives the elements)"},
      {"step that cannot advance", Join(els, {"--from", "2000", "--to", "2010", "--step", "1e-14"}),
       "the step 1e-14 cannot move the epoch 2000 on towards 2010, so the rows would never end"},
      {"step of zero", Join(els, {"--from", "2000", "--to", "2010", "--step", "0"}),
       "the step 0 cannot move the epoch 2000 on towards 2010, so the rows would never end"},
      {"step backwards", Join(els, {"--from", "2000", "--to", "2010", "--step", "-1"}),
       "the step -1 cannot move the epoch 2000 on towards 2010, so the rows would never end"},
      {"too many rows", Join(els, {"--from", "2000", "--to", "3000", "--step", "1e-5"}),
       "more than 10000000 rows from 2000 to 3000 by 1e-05; use a larger --step or a shorter span"},
  };
  for (const OptionErrorCase& c : cases) {
    RunResult r = Ephemeris(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // With nothing on standard error the line is taken as "", so the comparison below fails with
    // the name of the case instead of reading the first element of an empty vector.
    std::string first_line = SplitLines(r.err).empty() ? "" : SplitLines(r.err)[0];
    EXPECT_EQ(first_line, std::string("orbitplot ephemeris: ") + c.message) << c.name;
  }
}

// --- faults -------------------------------------------------------------------------

TEST(EphemerisCommand, EccentricityOutsideTheEllipseIsError207) {
  Elements el;
  el.eccentricity = "1.2";
  RunResult r = Ephemeris(Join(el.Args(), {"--from", "2000", "--to", "2001", "--step", "1"}));
  // The exit code is the number of the run-time error itself. An exit status has room for 0 to
  // 255, so 200, 205 and 207 pass through whole and stay clear of the small codes such as 2 for
  // options and 4 for output.
  EXPECT_EQ(r.exit_code, 207);
  // Standard output carries rows alone: the reason and the report go to
  // standard error.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "orbitplot ephemeris: run-time error 207 (invalid floating-point operation): the "
            "eccentricity must be at least 0 and less than 1, got 1.2\n"
            "Runtime error 207 at 0005:0010.\n");
}

TEST(EphemerisCommand, PeriodOfZeroIsError200BeforeAnyOutput) {
  // Neither the CSV header nor the table's header comes before the report.
  for (bool csv : {true, false}) {
    // Run once for each format, because the table writes a block of elements before its rows and
    // the CSV just one line. In both, the first row has to be computed before anything is sent, or
    // that text would already be out when the fault comes.
    Elements el;
    el.period = "0";
    std::vector<std::string> args = Join(el.Args(), {"--from", "2000", "--to", "2001", "--step", "1"});
    if (csv) args.push_back("--csv");
    RunResult r = Ephemeris(args);
    EXPECT_EQ(r.exit_code, 200) << (csv ? "csv" : "table");
    EXPECT_EQ(r.out, "") << (csv ? "csv" : "table");
    EXPECT_EQ(r.err,
              "orbitplot ephemeris: run-time error 200 (division by zero): the period is 0\n"
              "Runtime error 200 at 0008:0020.\n")
        << (csv ? "csv" : "table");
  }
}

TEST(EphemerisCommand, FaultInALaterRowKeepsTheRowsBeforeIt) {
  // t - T overflows only at the third epoch: two rows, then error 205.
  Elements el;
  // T = -1e308 makes t - T equal to 1e308, 1.5e308 and 2e308 at the three epochs, and the last is
  // beyond the largest double, about 1.8e308. With P = 1e10 the first epoch is 1e298 periods from
  // T, the figure in the warning below.
  el.period = "1e10";
  el.periastron = "-1e308";
  RunResult r = Ephemeris(Join(el.Args(), {"--from", "0", "--to", "1e308", "--step", "5e307", "--csv"}));
  EXPECT_EQ(r.exit_code, 205);
  std::vector<std::string> lines = SplitLines(r.out);
  // Unlike a fault at the first epoch, this one leaves the header and the two good rows on
  // standard output, so what was computed before it must be flushed before the program exits.
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], kCsvHeader);
  // rfind with position 0 can match only at the very start, so this asks whether the line starts
  // with "0,"; the same idiom is used in the tests below.
  EXPECT_EQ(lines[1].rfind("0,", 0), 0u);
  EXPECT_EQ(lines[2].rfind("5e+307,", 0), 0u);
  // Warnings about the epochs first (bare numbers beyond 100000, 1e298
  // periods from the periastron), then the reason and the report.
  const std::string ending =
      "orbitplot ephemeris: the epoch 0 lies 1e+298 periods from the periastron, too many "
      "for its phase to mean anything; theta and rho there are noise\n"
      "orbitplot ephemeris: run-time error 205 (floating-point overflow) at epoch 1e+308; "
      "the rows before it are written\n"
      "Runtime error 205 at 0008:0020.\n";
  // Without this check a shorter text would make the subtraction below wrap, and substr would
  // throw instead of the test failing with a message.
  ASSERT_GE(r.err.size(), ending.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - ending.size()), ending) << r.err;
}

TEST(EphemerisCommand, OutputThatCannotBeWrittenIsExitFour) {
  std::string err_path = TempPath("err.txt");
  // Goes through the shell for its redirections: every write to /dev/full fails with "no space
  // left on device", while standard error is kept in a file to be read afterwards.
  std::string command = std::string(ORBITPLOT_BIN) +
                        " ephemeris --period 10 --periastron 2000 --eccentricity 0.5 --axis 1"
                        " --inclination 60 --node 30 --longitude 45 --from 2000 --to 2100 --step 0.01"
                        " --csv >/dev/full 2>" + err_path;
  int status = std::system(command.c_str());
  // system() returns a wait status, not an exit code; it has to be a normal exit before
  // WEXITSTATUS means anything.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  // Just the start is compared, and the reason after the colon is left open.
  EXPECT_EQ(ReadWholeFile(err_path).rfind("orbitplot ephemeris: cannot write the output: ", 0), 0u)
      << ReadWholeFile(err_path);
}

// --- units, dates and --at ------------------------------------------------------------

TEST(EphemerisCommand, DaysAndMilliarcsecondsGiveTheSameRows) {
  const std::vector<std::string> epochs = {"--from", "2000", "--to", "2010", "--step", "0.5", "--csv"};
  RunResult years = Ephemeris(Join(Elements().Args(), epochs));
  Elements catalogue;
  // In a period a day is 1/365.25 year, so 3652.5d is 10 years, and 1000mas is 1 arcsec: the base
  // orbit in other units.
  catalogue.period = "3652.5d";
  catalogue.axis = "1000mas";
  RunResult days = Ephemeris(Join(catalogue.Args(), epochs));
  Elements centuries;
  // 0.1 century is again 10 years, and 1/60 arcmin is 1 arcsec, here cut to the digits of a
  // double.
  centuries.period = "0.1c";
  centuries.axis = "0.016666666666666666arcmin";
  RunResult arcmin = Ephemeris(Join(centuries.Args(), epochs));
  ASSERT_EQ(years.exit_code, 0) << years.err;
  ASSERT_EQ(days.exit_code, 0) << days.err;
  ASSERT_EQ(arcmin.exit_code, 0) << arcmin.err;
  // The days and milliarcseconds must convert to exactly 10 and 1, since the text is compared byte
  // for byte. The arcminutes start from a rounded 1/60, so those rows are compared as numbers
  // within 1e-12.
  EXPECT_EQ(days.out, years.out);
  auto a = CsvRows(years.out), b = CsvRows(arcmin.out);
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k)
    for (size_t f = 0; f < 4; ++f) EXPECT_NEAR(a[k][f], b[k][f], 1e-12) << "row " << k << " field " << f;
}

TEST(EphemerisCommand, AtGivesTheMatchingRowOfATable) {
  RunResult table = Ephemeris(Join(Elements().Args(), {"--from", "2000", "--to", "2010", "--step", "0.5",
                                                       "--csv"}));
  ASSERT_EQ(table.exit_code, 0);
  std::vector<std::string> lines = SplitLines(table.out);
  // The first, an inner and the last epoch of the table. Half years add up without rounding, so
  // the table holds these very epochs and the row given by --at can be looked up as text; with a
  // step of 0.1 it might not be found.
  for (const char* at : {"2000", "2003.5", "2010"}) {
    RunResult one = Ephemeris(Join(Elements().Args(), {"--at", at, "--csv"}));
    ASSERT_EQ(one.exit_code, 0) << one.err;
    std::vector<std::string> row = SplitLines(one.out);
    ASSERT_EQ(row.size(), 2u);
    bool found = false;
    for (const std::string& line : lines) found = found || line == row[1];
    EXPECT_TRUE(found) << "--at " << at << " gave " << row[1];
  }
}

TEST(EphemerisCommand, EpochFormsOfOneInstantGiveOneRow) {
  // J2000.0 written five ways; and the periastron as a Julian date.
  std::string first;
  // The modified Julian date is JD - 2400000.5, which ties the first two forms together. Years
  // here are Besselian: 1900 + (JD - 2415020.31352) / 365.242198781, which for JD 2451545.0 gives
  // 2000.0012775, so J2000.0 is not the bare year 2000.
  for (const char* at : {"JD2451545.0", "MJD51544.5", "2000-01-01T12:00", "J2000", "2000.0012775136651"}) {
    RunResult r = Ephemeris(Join(Elements().Args(), {"--at", at, "--csv"}));
    ASSERT_EQ(r.exit_code, 0) << at << ": " << r.err;
    auto rows = CsvRows(r.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0][0], 2000.0012775136651, 1e-12) << at;
    // The first form becomes the reference for the others. They may differ from it in the last
    // bits of the epoch, hence tolerances and not equal text.
    if (first.empty()) first = r.out;
    auto reference = CsvRows(first);
    for (size_t f = 1; f < 4; ++f) EXPECT_NEAR(rows[0][f], reference[0][f], 1e-9) << at << " field " << f;
  }
  Elements el;
  // This date is the zero point of the formula for years, so it converts to exactly 1900 and the
  // two outputs can be compared as text.
  el.periastron = "JD2415020.31352";  // B1900.0
  RunResult jd = Ephemeris(Join(el.Args(), {"--at", "2002", "--csv"}));
  el.periastron = "1900";
  RunResult year = Ephemeris(Join(el.Args(), {"--at", "2002", "--csv"}));
  EXPECT_EQ(jd.out, year.out);
}

TEST(EphemerisCommand, AtNowIsOneRowOfTheCurrentYear) {
  RunResult r = Ephemeris(Join(Elements().Args(), {"--at", "now", "--csv"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = CsvRows(r.out);
  ASSERT_EQ(rows.size(), 1u);
  // Wide bounds, as the clock of the machine decides the value; they still catch a Julian date or
  // a count of seconds written in place of a year.
  EXPECT_GT(rows[0][0], 2020);
  EXPECT_LT(rows[0][0], 2200);
}

TEST(EphemerisCommand, StepInDays) {
  RunResult r = Ephemeris(Join(Elements().Args(), {"--from", "JD2451545", "--to", "JD2451556", "--step",
                                                   "5d", "--csv"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = CsvRows(r.out);
  // The epochs are 0, 5 and 10 days after the first; the next, at 15, is past the last epoch at 11
  // days.
  ASSERT_EQ(rows.size(), 3u) << r.out;
  // A step in days is divided by 365.242198781, the year in which epochs are counted, and not by
  // the 365.25 used for periods. Taking one for the other would put the gap off by about 1e-4 day,
  // far more than the tolerance of 1e-8.
  for (size_t k = 1; k < rows.size(); ++k)
    EXPECT_NEAR((rows[k][0] - rows[k - 1][0]) * 365.242198781, 5, 1e-8) << "row " << k;
}

// --- precession ----------------------------------------------------------------------------

TEST(EphemerisCommand, PrecessionTurnsThetaBySinRaSecDec) {
  // alpha Centauri's position: theta falls by 0.00733 degrees a year after
  // the equinox; rho and E do not change.
  const std::vector<std::string> star = {"--ra", "14:39:36.5", "--dec", "-60:50:02"};
  // A null `equinox` leaves the option out, and the elements are then taken to be of 2000. `shift`
  // is the corrected theta less the plain one, in degrees.
  struct Case {
    const char* epoch;
    const char* equinox;
    Real shift;
  };
  // The rate is 0.00557 sin RA sec Dec: RA 14:39:36.5 is 219.902 degrees, with sine -0.6415, and
  // sec Dec is 2.052, which gives -0.0073317 a year. Over the 20 years from 2000 to 2020 this is
  // -0.146633, over the 70 from 1950 it is -0.513216, and before the equinox the sign turns.
  const Case cases[] = {{"2020", nullptr, -0.146633}, {"2000", nullptr, 0},
                        {"1980", nullptr, 0.146633},  {"2020", "1950", -0.513216}};
  for (const Case& c : cases) {
    std::vector<std::string> at = {"--at", c.epoch, "--csv"};
    RunResult plain = Ephemeris(Join(Elements().Args(), at));
    std::vector<std::string> args = Join(Join(Elements().Args(), at), star);
    if (c.equinox) args = Join(args, {"--equinox", c.equinox});
    RunResult corrected = Ephemeris(args);
    ASSERT_EQ(corrected.exit_code, 0) << corrected.err;
    auto p = CsvRows(plain.out), q = CsvRows(corrected.out);
    EXPECT_NEAR(q[0][1] - p[0][1], c.shift, 1e-5) << c.epoch << " equinox " << (c.equinox ? c.equinox : "2000");
    // Equal to the bit: the correction must touch theta alone, after rho and E have been computed.
    EXPECT_EQ(q[0][2], p[0][2]);
    EXPECT_EQ(q[0][3], p[0][3]);
  }
  RunResult table = Ephemeris(Join(Join(Elements().Args(), {"--at", "2020"}), star));
  EXPECT_NE(table.out.find("theta is referred to the equinox of each epoch (precession from 2000"),
            std::string::npos)
      << table.out;
}

TEST(EphemerisCommand, PrecessionKeepsThetaInOneTurn) {
  // At t = 1999 theta is 2.4353; a large westward shift takes it below 0,
  // which must come back as just under 360.
  RunResult r = Ephemeris(Join(Elements().Args(), {"--at", "1999", "--csv", "--ra", "18:00:00", "--dec",
                                                   "+89:00:00", "--equinox", "2010"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = CsvRows(r.out);
  // At 18h the sine is -1 and sec 89 is 57.3, over the -11 years from 2010 back to 1999. Theta
  // becomes 2.4353 + 3.511 = 5.946, which needs no wrapping.
  Real shift = 0.00557 * -1 / std::cos(89 * M_PI / 180) * -11;  // +3.511
  EXPECT_NEAR(rows[0][1], 2.4353 + shift, 1e-3);
  RunResult west = Ephemeris(Join(Elements().Args(), {"--at", "1999", "--csv", "--ra", "06:00:00", "--dec",
                                                      "+89:00:00", "--equinox", "2010"}));
  auto w = CsvRows(west.out);
  // At 6h the sine is +1, so the same shift is taken away: 2.4353 - 3.511 = -1.075, which has to
  // be written as 358.925.
  EXPECT_NEAR(w[0][1], 360 + 2.4353 - shift, 1e-3);
  // Next to the pole the shift passes whole turns within decades.
  RunResult pole = Ephemeris(Join(Elements().Args(), {"--from", "2000", "--to", "2030", "--step", "10",
                                                      "--csv", "--ra", "6", "--dec", "89.999"}));
  ASSERT_EQ(pole.exit_code, 0) << pole.err;
  // At 89.999 degrees sec Dec is about 57296, so the rate can reach 319 degrees a year. Adding or
  // taking away a single turn is then not enough. The range is half open: 0 is a valid theta, 360
  // is not.
  for (const auto& row : CsvRows(pole.out))
    EXPECT_TRUE(row[1] >= 0 && row[1] < 360) << "theta " << row[1] << " at " << row[0];
}

// --- elements files ---------------------------------------------------------------------------

// The CSV rows of one orbit through the options, each prefixed with `name,`.
std::string RowsOf(const std::string& name, const Elements& el, const std::vector<std::string>& epochs) {
  // `name` must be given as the output writes it, with its quotes if it needs them. The exit code
  // is not checked here; a run that failed would give too few rows and show up in the comparison
  // made by the caller.
  RunResult r = Ephemeris(Join(Join(el.Args(), epochs), {"--csv"}));
  std::string rows;
  std::vector<std::string> lines = SplitLines(r.out);
  // Starts at 1 to leave out the header of the single run; the combined output has one header for
  // the whole list.
  for (size_t k = 1; k < lines.size(); ++k) rows += name + "," + lines[k] + "\n";
  return rows;
}

TEST(EphemerisElementsFile, BadRowsAreReportedAndTheOthersWritten) {
  // The letter takes two bytes in UTF-8, so this name is 400 bytes long but just at the limit of
  // 200 characters. A limit counted in bytes would refuse it.
  std::string greek_name;
  for (int k = 0; k < 200; ++k) greek_name += "\u03b8";
  const std::string path = WriteTempFile(
      "orbits.csv",
      "# an observing list\n"
      "Name,Longitude,Node,Inclination,Axis,Eccentricity,Periastron,Period,Notes\n"
      "alpha,45,30,60,1,0.5,2000,10,first\n"
      "beta,45,30,60,1,1.2,2000,10,hyperbolic\n"
      "gamma,45,30,60,1000mas,0.5,JD2451545.0,3652.5d,units\n"
      "\n"
      "delta,45,30,60,1,0.5,2000,0,no period\n"
      "epsilon,45,30,60,1,0.5,2000\n"
      "zeta,45,30,sixty,1,0.5,2000,10,typo\n"
      "\"eta, the last\",45,30,60,2,0.1,2001,20,quoted name\n" +
          std::string(201, 'x') + ",45,30,60,1,0.5,2000,10,long name\n" + greek_name +
          ",45,30,60,1,0.5,2000,10,200 characters in 400 bytes\n");
  const std::vector<std::string> epochs = {"--from", "2000", "--to", "2002", "--step", "1"};
  RunResult r = Ephemeris(Join({"--elements", path}, epochs));
  // Neither 0 nor 2: the good rows are written, and the code tells the caller that the list is not
  // complete.
  EXPECT_EQ(r.exit_code, kExitSomeRowsFailed);

  // Only the periastron needs changing, as 1000mas and 3652.5d are the 1 arcsec and 10 years of
  // the default elements.
  Elements gamma;
  gamma.periastron = "JD2451545.0";
  Elements eta;
  eta.axis = "2";
  eta.eccentricity = "0.1";
  eta.periastron = "2001";
  eta.period = "20";
  // A skipped or faulty orbit leaves no trace here, and the name with a comma comes out quoted
  // again so that the line still splits into five fields.
  EXPECT_EQ(r.out, "name,epoch,theta_deg,rho_arcsec,ecc_anomaly_deg\n" +
                       RowsOf("alpha", Elements(), epochs) + RowsOf("gamma", gamma, epochs) +
                       RowsOf("\"eta, the last\"", eta, epochs) + RowsOf(greek_name, Elements(), epochs));
  // The reports come in the order of the lines, a run-time fault among the
  // problems found in reading, as the list is streamed.
  const std::string p = "orbitplot ephemeris: " + path;
  EXPECT_EQ(r.err,
            p + ":4: the eccentricity must be at least 0 and less than 1, got 1.2; row skipped\n" +
            p + ":7: run-time error 200 (division by zero) at epoch 2000; rows of this orbit from "
                "there on are missing\n" +
            p + ":8: no period; row skipped\n" +
            p + ":9: inclination: 'sixty' is not a number; row skipped\n" +
            p + ":11: the name is longer than 200 characters; row skipped\n");
}

TEST(EphemerisElementsFile, OneRowPerOrbitWithAtAndPositionColumns) {
  // The columns ra and dec are optional as a pair: both fields empty means no precession for that
  // orbit, but one filled and one empty is an error of the row.
  const std::string path = WriteTempFile("at.csv",
                                     "name,period,periastron,eccentricity,axis,inclination,node,longitude,ra,dec\n"
                                     "with position,10,2000,0.5,1,60,30,45,14:39:36.5,-60:50:02\n"
                                     "without,10,2000,0.5,1,60,30,45,,\n"
                                     "half,10,2000,0.5,1,60,30,45,14:39:36.5,\n");
  RunResult r = Ephemeris({"--elements", path, "--at", "2020"});
  EXPECT_EQ(r.exit_code, kExitSomeRowsFailed);
  auto rows = CsvRows(r.out, 1);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  // The two orbits have the same elements, so the difference in theta is the precession from 2000
  // to 2020 alone. One row's position must not carry over to the next.
  EXPECT_NEAR(rows[0][1] - rows[1][1], -0.146633, 1e-5);
  EXPECT_NE(r.err.find(":4: no dec; row skipped"), std::string::npos) << r.err;
}

TEST(EphemerisElementsFile, FileProblemsExitTwo) {
  struct Case {
    // Here the file as a whole cannot be used, so the exit code is 2 and no header is written,
    // unlike a bad row within a good file.
    const char* name;
    const char* text;  // nullptr: no such file
    const char* message;
  };
  const Case cases[] = {
      {"no such file", nullptr, "cannot read "},
      {"empty", "", "no header row"},
      {"missing column", "name,period,periastron,eccentricity,axis,inclination,node\n",
       ":1: the header lacks the column 'longitude'"},
      {"column twice", "name,period,period,periastron,eccentricity,axis,inclination,node,longitude\n",
       ":1: the column 'period' appears twice in the header"},
  };
  for (const Case& c : cases) {
    // The empty text is still a pointer that is not null, so that case writes a file with nothing
    // in it; the null pointer alone picks a path where this test writes no file.
    std::string path = c.text ? WriteTempFile("bad.csv", c.text) : TempPath("absent.csv");
    RunResult r = Ephemeris({"--elements", path, "--at", "2000"});
    EXPECT_EQ(r.exit_code, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
  }
}

TEST(EphemerisElementsFile, ManyOrbitsOnManyThreadsKeepTheInputOrder) {
  // 3 orbits of 40001 epochs: enough work to be shared among threads.
  std::string text = "name,period,periastron,eccentricity,axis,inclination,node,longitude\n";
  const char* names[] = {"A", "B", "C"};
  Elements orbits[3];
  // The three orbits differ in shape and in period, so rows that ended up under the wrong name or
  // in the wrong order would not match.
  orbits[1].eccentricity = "0.95";
  orbits[1].period = "3.5";
  orbits[2].inclination = "150";
  orbits[2].axis = "250mas";
  for (int k = 0; k < 3; ++k) {
    const Elements& el = orbits[k];
    text += std::string(names[k]) + "," + el.period + "," + el.periastron + "," + el.eccentricity + "," +
            el.axis + "," + el.inclination + "," + el.node + "," + el.longitude + "\n";
  }
  const std::string path = WriteTempFile("three.csv", text);
  const std::vector<std::string> epochs = {"--from", "2000", "--to", "2040", "--step", "0.001"};
  RunResult r = Ephemeris(Join({"--elements", path}, epochs));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string expected = "name,epoch,theta_deg,rho_arcsec,ecc_anomaly_deg\n";
  // The expected text comes from three runs of one orbit each, joined in the order of the file.
  // Thread scheduling must not show in the output, neither between orbits nor within one.
  for (int k = 0; k < 3; ++k) expected += RowsOf(names[k], orbits[k], epochs);
  // The sizes are compared first as a short clue to lost or doubled rows. EXPECT_TRUE on the texts
  // keeps a failure readable, where EXPECT_EQ would print both, with some 120000 rows each.
  EXPECT_EQ(r.out.size(), expected.size());
  EXPECT_TRUE(r.out == expected) << "the rows differ from those of the orbits one by one";
}

// --- in-process: reading an elements file ------------------------------------------------------

struct SplitCase {
  // `fields` counts only where `ok` is true; what the splitter leaves behind after a refusal is
  // not tested.
  const char* line;
  bool ok;
  std::vector<std::string> fields;
};

TEST(EphemerisElementsFile, SplitsCsvLines) {
  // The rules these cases fix: blanks around a field go, a comma at the end opens one more empty
  // field, and an empty line is one empty field, not none. In quotes a comma is text and a doubled
  // quote stands for one. After the closing quote only blanks may come before the comma, and a
  // quote left open refuses the line.
  const SplitCase cases[] = {
      {"a,b,c", true, {"a", "b", "c"}},
      {" a , b ,c ", true, {"a", "b", "c"}},
      {"a,,c,", true, {"a", "", "c", ""}},
      {"", true, {""}},
      {"\"alf Cen, AB\",79.91", true, {"alf Cen, AB", "79.91"}},
      {"\"say \"\"hi\"\"\" ,x", true, {"say \"hi\"", "x"}},
      {"\"\"", true, {""}},
      {"\"open,x", false, {}},
      {"\"closed\"x,y", false, {}},
  };
  for (const SplitCase& c : cases) {
    std::vector<std::string> fields;
    bool ok = SplitCsvLine(c.line, fields);
    EXPECT_EQ(ok, c.ok) << c.line;
    if (ok && c.ok) {
      EXPECT_EQ(fields, c.fields) << c.line;
    }
  }
  // A blank alone does not call for quotes. A comma or a quote does, and inner quotes are doubled,
  // which is the form SplitCsvLine reads back.
  EXPECT_EQ(CsvQuoted("plain name"), "plain name");
  EXPECT_EQ(CsvQuoted("a, \"b\""), "\"a, \"\"b\"\"\"");
}

TEST(EphemerisElementsFile, ReadsWindowsTextWithAMarkAndAnyColumnCase) {
  std::vector<ElementsFileRow> rows;
  std::string problem;
  long long line = -1;
  // The byte order mark has to go before the first line is looked at, or the `#` would not be its
  // first character. With \r left on, the last column would not be `longitude`. The call succeeds
  // although row B is short, since false is for text that cannot be used as a list at all.
  ASSERT_TRUE(ParseElementsText("\xEF\xBB\xBF# list\r\n"
                                "NAME,Period,PERIASTRON,eccentricity,Axis,inclination,node,longitude\r\n"
                                "A,100d,MJD51544.5,0.25,12mas,95,10,20\r\n"
                                "   \r\n"
                                "B,1,2000,0.5,1,60,30\r\n",
                                rows, problem, line))
      << problem;
  // The comment and the line of blanks give no row, but row B is kept with its `problem` set, so
  // that the caller can report it in its place. The line numbers 3 and 5 count the skipped lines
  // too.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].line, 3);
  EXPECT_EQ(rows[0].problem, "");
  EXPECT_EQ(rows[0].name, "A");
  // The values are stored in the units of the computation: years of 365.25 days for the period
  // (100d is 0.27379), Besselian years for the periastron and arcseconds for the axis.
  EXPECT_NEAR(rows[0].elements.period, 100 / 365.25, 1e-15);
  EXPECT_NEAR(rows[0].elements.periastron, 2000.0012775136651, 1e-11);
  EXPECT_NEAR(rows[0].elements.axis, 0.012, 1e-17);
  EXPECT_EQ(rows[0].elements.inclination, 95);
  EXPECT_FALSE(rows[0].has_position);
  EXPECT_EQ(rows[1].line, 5);
  EXPECT_EQ(rows[1].problem, "no longitude");
}

// --- in-process: the rows on one thread and on many ---------------------------------------

std::string WrittenRows(const EpochRun& run, unsigned threads) {
  // The worked elements as numbers, in the same order as the fields of Elements above.
  OrbitElements el{10, 2000, 0.5, 1, 60, 30, 45};
  std::string path = TempPath("rows.csv");
  // O_TRUNC empties the file if an earlier call has left one at this path; without it, a shorter
  // result would keep the tail of a longer one.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in a
  // function that returns void.
  EXPECT_GE(fd, 0);
  EXPECT_EQ(WriteEphemerisCsvRows(fd, el, Precession(), run, threads), 0);
  close(fd);
  return ReadWholeFile(path);
}

TEST(EphemerisRows, ThreadsWriteTheSameRowsInTheSameOrder) {
  EpochRun run;
  run.from = 1990;
  run.to = 2030;
  run.step = 0.0003;  // 133334 rows, several pieces per thread
  // One thread gives the reference. Seven do not divide the rows evenly, so the pieces must be put
  // back in order whatever their sizes and whichever is ready first.
  std::string one = WrittenRows(run, 1);
  std::string many = WrittenRows(run, 7);
  EXPECT_FALSE(one.empty());
  EXPECT_TRUE(one == many) << "sizes " << one.size() << " and " << many.size();
  // The first and last rows are the epochs of the additions.
  EXPECT_EQ(one.rfind("1990,", 0), 0u);
  // Adds up as the writer does and stops at the last epoch that is not past `to`. A thread that
  // began its piece at from + k * step would drift from this sum and could end on another double.
  Real last = 1990;
  while (last + run.step <= run.to) last = last + run.step;
  std::vector<std::string> lines = SplitLines(one);
  // Compared as text, so the last epoch must agree to its final bit.
  EXPECT_EQ(lines.back().substr(0, lines.back().find(',')), ShortestRealText(last));
}

TEST(EphemerisRows, WalkMarksEveryPieceStartOnTheAdditions) {
  EpochRun run;
  run.from = 0;
  run.to = 1;
  run.step = 0.1;
  long long rows;
  std::vector<Real> starts;
  std::string problem;
  // Asks for pieces of 4 rows and at most 100 rows. Ten additions of 0.1 reach 0.9999999999999999,
  // which is within 1, so there are 11 rows.
  ASSERT_TRUE(WalkEpochs(run, 100, 4, rows, starts, problem)) << problem;
  std::vector<Real> epochs;
  for (Real e = 0; e <= 1; e = e + 0.1) epochs.push_back(e);
  EXPECT_EQ(rows, static_cast<long long>(epochs.size()));
  // The number of pieces rounded up: (11 + 3) / 4 = 3, starting at rows 0, 4 and 8, with the last
  // piece holding three rows.
  ASSERT_EQ(starts.size(), (epochs.size() + 3) / 4);
  // Exact equality matters here: by additions row 8 is 0.7999999999999999, while 8 * 0.1 is 0.8.
  // Threads that start from the added-up values give the same rows as one thread going through
  // them all.
  for (size_t k = 0; k < starts.size(); ++k) EXPECT_EQ(starts[k], epochs[4 * k]) << "piece " << k;
  // The limit is a hard one: exactly `limit` rows pass, one more does not.
  EXPECT_TRUE(WalkEpochs(run, rows, 4, rows, starts, problem));
  EXPECT_FALSE(WalkEpochs(run, rows - 1, 4, rows, starts, problem));
}

}  // namespace

namespace {

// --- how the epoch is written, and what is said about epochs ----------------------

TEST(EphemerisEpochFormat, EachFormatWritesTheSameEpochItsOwnWay) {
  // One instant in four notations: JD 2460827.5 less 2400000.5 is MJD 60827, and as a Besselian
  // year it is 2025.41592. An ISO epoch has 19 characters, so its column in the table is wider
  // than the 16 of the others.
  const struct {
    const char* format;
    const char* csv_start;    // the header's first column and the row's first field
    const char* table_start;  // the row of the table, up to theta
  } cases[] = {
      {"year", "epoch\n2025.4159202657365,", "      2025.41592       241.4950799"},
      {"jd", "epoch_jd\n2460827.5,", "       2460827.5       241.4950799"},
      {"mjd", "epoch_mjd\n60827,", "           60827       241.4950799"},
      {"iso", "epoch_utc\n2025-06-01T00:00:00,", "2025-06-01T00:00:00       241.4950799"},
  };
  for (const auto& c : cases) {
    RunResult csv = Ephemeris(
        Join(Elements().Args(), {"--at", "2025-06-01", "--csv", std::string("--epoch-format=") + c.format}));
    ASSERT_EQ(csv.exit_code, 0) << c.format << ": " << csv.err;
    // Joins the name of the first column, a newline and the first field of the row with its comma.
    // The comma closes the number, so extra digits would be seen.
    std::string first_fields = csv.out.substr(0, csv.out.find(',')) + "\n" +
                               SplitLines(csv.out)[1].substr(0, SplitLines(csv.out)[1].find(',') + 1);
    EXPECT_EQ(first_fields, c.csv_start) << c.format;
    // theta, rho and E do not depend on how the epoch is written.
    EXPECT_NE(csv.out.find(",241.495079876876,1.1066140250980132,189.99897863913048\n"), std::string::npos)
        << c.format << "\n" << csv.out;
    RunResult table =
        Ephemeris(Join(Elements().Args(), {"--at", "2025-06-01", "--epoch-format", c.format}));
    ASSERT_EQ(table.exit_code, 0) << c.format << ": " << table.err;
    EXPECT_EQ(SplitLines(table.out).back().rfind(c.table_start, 0), 0u) << c.format << "\n" << table.out;
  }
}

TEST(EphemerisEpochFormat, AnIsoEpochComesBackAsItWasAsked) {
  for (const char* epoch : {"2025-06-01", "2026-12-22T21:30", "2026-12-22T21:30:15", "2000-02-29"}) {
    RunResult r = Ephemeris(Join(Elements().Args(), {"--at", epoch, "--csv", "--epoch-format=iso"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string expected = epoch;
    // The output always has seconds, so what the shorter inputs leave out is filled in. A date of
    // 10 characters grows to 19 here and is then passed over by the next line, which is for inputs
    // of 16, without seconds.
    if (expected.size() == 10) expected += "T00:00:00";
    if (expected.size() == 16) expected += ":00";
    // A year near 2000 held in a double is good to about 7 microseconds, so the time must be
    // rounded to the second when it is written; if the fraction were cut off, 21:30:15 could come
    // back as 21:30:14.
    EXPECT_EQ(SplitLines(r.out)[1].substr(0, 19), expected);
  }
}

TEST(EphemerisWarnings, AJulianDateWithoutItsPrefixAndALostPhaseAreSaidButTaken) {
  // The number is used as the year it says, with exit code 0, and the remark goes to standard
  // error, so the CSV on standard output stays readable for other programs.
  RunResult jd = Ephemeris(Join(Elements().Args(), {"--at", "2460000.5", "--csv"}));
  EXPECT_EQ(jd.exit_code, 0) << jd.err;
  EXPECT_EQ(jd.err,
            "orbitplot ephemeris: --at: 2460000.5 is taken as a year; write JD2460000.5 for a "
            "Julian date\n");
  EXPECT_EQ(SplitLines(jd.out)[1].rfind("2460000.5,", 0), 0u) << jd.out;

  // 5e12 periods from the periastron: the mean anomaly has no digits of its
  // phase left.
  Elements fast;
  // From 2000 to 2000.5 is 0.5 / 1e-13 = 5e12 periods. The row is written all the same, with the
  // warning beside it.
  fast.period = "1e-13";
  RunResult lost = Ephemeris(Join(fast.Args(), {"--at", "2000.5", "--csv"}));
  EXPECT_EQ(lost.exit_code, 0) << lost.err;
  EXPECT_EQ(lost.err,
            "orbitplot ephemeris: the epoch 2000.5 lies 5e+12 periods from the periastron, too "
            "many for its phase to mean anything; theta and rho there are noise\n");

  // The other side of both limits: 99999 is still below the 100000 from which a bare number draws
  // a remark, and at about 9800 periods from the periastron the phase still has its digits.
  RunResult quiet = Ephemeris(Join(Elements().Args(), {"--at", "99999", "--csv"}));
  EXPECT_EQ(quiet.err, "");
}

TEST(EphemerisFaults, APrecessionBeyondARealIsAnOverflow) {
  // The epoch is finite, about 2.7e297 as a year, and so is t - T. Sec Dec this close to the pole
  // is of the order of 1e15, and the product of the two is what goes past 1.8e308. The fault is at
  // the first epoch, so not even the CSV header may come out.
  RunResult r = Ephemeris(
      Join(Elements().Args(), {"--at", "JD1e300", "--ra", "10", "--dec", "89.99999999999999", "--csv"}));
  EXPECT_EQ(r.exit_code, 205) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("orbitplot ephemeris: run-time error 205 (floating-point overflow) at epoch"),
            std::string::npos)
      << r.err;
}

}  // namespace

namespace {

// With SIGPIPE ignored (as some shells and services run programs), a reader
// that has gone away is the usual end of a pipeline: exit 4 and nothing said.
// (A full disk is said: OutputThatCannotBeWrittenIsExitFour.)
TEST(EphemerisOutput, AClosedPipeIsExitFourWithoutAMessage) {
  // Rows, the help and the version are three separate paths to standard output, and the rule has
  // to hold for each of them.
  const std::vector<std::string> cases[] = {
      Join(Join({"ephemeris"}, Elements().Args()), {"--from", "2000", "--to", "2001", "--step", "0.5", "--csv"}),
      {"ephemeris", "--help"},
      {"--version"}};
  for (const std::vector<std::string>& args : cases) {
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    // This has to come before the fork: a copy of the read end inherited by the child would itself
    // count as a reader, and the writes would then succeed.
    close(out[0]);  // no reader, before the program writes anything
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // An ignored signal stays ignored across execv, so the program gets EPIPE from its write.
      // With the default action the signal would kill it, and WIFEXITED below would be false.
      signal(SIGPIPE, SIG_IGN);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      // execv wants pointers to char that are not const, ended by a null pointer. They point into
      // `args`, which lives until the call.
      std::vector<char*> argv = {const_cast<char*>(ORBITPLOT_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ORBITPLOT_BIN, argv.data());
      // Reached only if execv fails. _exit leaves without running the exit handlers of the test
      // program a second time in the child, and 127 cannot be mistaken for the expected 4.
      _exit(127);
    }
    close(out[1]);
    // The parent's copy of the write end must go too, or the read loop below would wait for an end
    // of file that never comes.
    close(err[1]);
    std::string said;
    char buf[512];
    // Reads to the end before waiting for the child: in the other order, a child that filled the
    // pipe would block while the parent waited for it to exit.
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << args[0];
    EXPECT_EQ(WEXITSTATUS(status), 4) << args.back();
    EXPECT_EQ(said, "") << args.back();
  }
}

}  // namespace
