// Radial velocities as read: the VALUE±ERR reader of the options and the
// velocity files (CSV, and an orbit program's input).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "catalog/csv_text.h"
#include "catalog/epochs.h"
#include "catalog/observations.h"
#include "catalog/value_error.h"
#include "catalog/velocities.h"
#include "support.h"

namespace {

// Checks how text becomes velocity records: ParseValueWithError reads one value with its error,
// and ParseVelocitiesText reads a whole CSV or orbit program text. The latter answers at two
// levels: it returns false and fills file_problem when the header cannot be used, and otherwise
// returns true, with good lines in the output vector and bad ones in problems, each under its line
// number. Most tests feed it short texts written in the code; the shared records are read from
// under this folder, whose closing slash matters because names are appended directly.
const std::string kCombined = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/combined/";

// --- VALUE[±ERR] ---------------------------------------------------------------

TEST(ValueWithError, ReadsEachMarkAndRefusesWhatIsNotAValue) {
  // value, error and has_error count only where ok is true; a refused text is checked for a reason
  // alone.
  struct Case {
    const char* text;
    bool ok;
    Real value, error;
    bool has_error;
  };
  // The literals are split after \xB1 because a hex escape takes in every hex digit that follows:
  // unsplit, "\xB10" would be one escape too large for a char.
  const Case cases[] = {
      {"39.19\xC2\xB1" "0.62", true, 39.19, 0.62, true},
      {"39.19+-0.62", true, 39.19, 0.62, true},
      {"39.19+/-0.62", true, 39.19, 0.62, true},
      {" 39.19 \xC2\xB1 0.62 ", true, 39.19, 0.62, true},
      {"39.19", true, 39.19, 0, false},
      {"-1.5+-0.5", true, -1.5, 0.5, true},  // a sign of the value is not a mark
      {"1e+3+-2", true, 1000, 2, true},      // nor the sign of an exponent
      {"2\xC2\xB1" "0", true, 2, 0, true},
      {"", false, 0, 0, false},
      {"abc", false, 0, 0, false},
      {"39.19\xC2\xB1", false, 0, 0, false},
      {"39.19+-", false, 0, 0, false},
      {"39.19+--0.6", false, 0, 0, false},
      {"39.19+-x", false, 0, 0, false},
      {"\xC2\xB1" "0.6", false, 0, 0, false},
      {"1e400+-1", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    ValueWithError got;
    std::string why;
    // ASSERT rather than EXPECT: after a wrong verdict, the checks below would look at a result
    // that means nothing.
    ASSERT_EQ(ParseValueWithError(c.text, got, why), c.ok) << "'" << c.text << "': " << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty()) << c.text;
      continue;
    }
    // Compared exactly, so the text must round to the same Real as the literal does.
    EXPECT_EQ(got.value, c.value) << c.text;
    EXPECT_EQ(got.error, c.error) << c.text;
    // Only this flag tells "39.19" from "2±0": both have an error of 0, but the second states it.
    EXPECT_EQ(got.has_error, c.has_error) << c.text;
  }
  // The reasons are fixed word for word. An error typed after +- is still reported with the ±
  // sign, and 1e400, a well-formed number too large for a double, gets a reason of its own.
  ValueWithError got;
  std::string why;
  ParseValueWithError("1+-x", got, why);
  EXPECT_EQ(why, "the error after \xC2\xB1 is not a number");
  ParseValueWithError("1e400", got, why);
  EXPECT_EQ(why, "out of range");
}

// --- CSV files -------------------------------------------------------------------

TEST(VelocityCsv, TakesGoodRowsAndReportsEachBadOneWithItsLine) {
  const std::string text =
      "# two stars, two instruments\n"
      "Epoch,RV1,rv1_err,rv2,rv2_err,Instrument,notes\n"
      "2000.5,-3.4,1.1,,,CORAVEL,x\n"             // 3: primary only
      "JD2451545.0,,,12.5,2.0,,\n"                 // 4: secondary only, a JD
      "2001-06-01T12:00,1,0.5,2,0.7,HARPS\n"       // 5: both, an ISO date
      "2002.0,,,,,,\n"                              // 6: no velocity
      "2002.1,5,,,\n"                               // 7: velocity without error
      "2002.2,,1.0,,\n"                             // 8: error without velocity
      "2002.3,5,0,,\n"                              // 9: error 0
      "2002.4,fast,1,,\n"                           // 10: not a number
      ",5,1,,\n"                                    // 11: no epoch
      "MJD51544.5,4,1\n";                           // 12: short row, second pair absent
  std::vector<Velocity> got;
  std::vector<std::string> problems;
  std::string file_problem;
  ASSERT_TRUE(ParseVelocitiesText(text, VelocityFormat::kCsv, got, problems, file_problem)) << file_problem;
  const std::vector<std::string> expected_problems = {
      "6: no velocity: rv1 and rv2 are both empty", "7: rv1 is given without rv1_err",
      "8: rv1_err is given without rv1",            "9: rv1_err: '0' is not a positive number",
      "10: rv1: 'fast' is not a number",            "11: epoch is empty"};
  EXPECT_EQ(problems, expected_problems);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].line, 3);
  EXPECT_EQ(*got[0].rv1, -3.4);
  EXPECT_FALSE(got[0].rv2);
  EXPECT_EQ(got[0].instrument, "CORAVEL");
  // As a Besselian year, JD 2451545.0 is 1900 + (2451545.0 - 2415020.31352) / 365.242198781 =
  // 2000.0012775. The tolerance of 1e-7 year is about 3 seconds.
  EXPECT_NEAR(got[1].epoch, 2000.0012775, 1e-7);
  EXPECT_EQ(*got[1].rv2_err, 2.0);
  EXPECT_FALSE(got[1].rv1);
  EXPECT_TRUE(got[2].rv1 && got[2].rv2);
  EXPECT_EQ(got[2].instrument, "HARPS");
  EXPECT_NEAR(got[3].epoch, 2000.0012775, 1e-7);
}

// Here the column's name, not a prefix in the cell, says how to read the number. The three texts
// also separate their fields differently: comma, semicolon and tab.
TEST(VelocityCsv, BareJulianDateColumnsGiveTheSameEpoch) {
  // JD 2451545.0 three ways; and a semicolon file.
  for (const char* text : {"jd,rv1,rv1_err\n2451545.0,1,1\n", "mjd;rv1;rv1_err\n51544.5;1;1\n",
                           "RJD\trv1\trv1_err\n51545.0\t1\t1\n"}) {
    std::vector<Velocity> got;
    std::vector<std::string> problems;
    std::string file_problem;
    ASSERT_TRUE(ParseVelocitiesText(text, VelocityFormat::kCsv, got, problems, file_problem)) << text;
    ASSERT_EQ(got.size(), 1u) << text;
    // Exact equality can hold: 51544.5 + 2400000.5 and 51545.0 + 2400000 both give 2451545.0
    // without rounding.
    EXPECT_EQ(got[0].epoch, BesselianYearFromJulianDate(2451545.0)) << text;
  }
}

TEST(VelocityCsv, HeadersThatCannotBeUsed) {
  const std::pair<const char*, const char*> cases[] = {
      {"rv1,rv1_err\n", "1: the header names no epoch column (epoch, date, jd, mjd or rjd)"},
      {"epoch,jd,rv1,rv1_err\n", "1: the header names more than one epoch column (epoch, date, jd, mjd, rjd)"},
      {"epoch,rv1\n", "1: the header needs rv1 and rv1_err, or rv2 and rv2_err, or both pairs"},
      {"epoch,rv1,rv1_err,rv2\n", "1: the header needs rv1 and rv1_err, or rv2 and rv2_err, or both pairs"},
      {"epoch,rv1,rv1_err,RV1\n", "1: the header names rv1 twice"},
      {"\n# only a comment\nepoch,theta,rho\n", "3: the header needs rv1 and rv1_err, or rv2 and rv2_err, or both pairs"},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<Velocity> got;
    std::vector<std::string> problems;
    std::string file_problem;
    // A data row follows each header, so the refusal cannot come from a text without rows.
    EXPECT_FALSE(ParseVelocitiesText(std::string(text) + "2000,1,1\n", VelocityFormat::kCsv, got, problems,
                                     file_problem));
    EXPECT_EQ(file_problem, expected) << text;
  }
}

TEST(VelocityCsv, SharedRecordsReadWhole) {
  const struct {
    const char* folder;
    // In hip111170 each of the 139 rows has a primary velocity, so the 28 secondary ones share
    // rows with primaries.
    size_t rows, primary, secondary;
  } cases[] = {{"hip111170", 139, 139, 28}, {"hd4747", 49, 49, 0}};
  for (const auto& c : cases) {
    std::vector<Velocity> got;
    std::vector<std::string> problems;
    std::string file_problem;
    ASSERT_TRUE(ParseVelocitiesText(ReadWholeFile(kCombined + c.folder + "/rv.csv"), VelocityFormat::kCsv, got,
                                    problems, file_problem));
    // front() is evaluated only when the check fails, so it is not called on an empty vector.
    EXPECT_TRUE(problems.empty()) << c.folder << ": " << problems.front();
    size_t primary = 0, secondary = 0;
    for (const Velocity& v : got) {
      primary += v.rv1.has_value();
      secondary += v.rv2.has_value();
    }
    EXPECT_EQ(got.size(), c.rows) << c.folder;
    EXPECT_EQ(primary, c.primary) << c.folder;
    EXPECT_EQ(secondary, c.secondary) << c.folder;
  }
}

// --- orbit programs' input files ---------------------------------------------------

TEST(VelocityOrbitProgramFile, ReadsOnlyTheVelocityLines) {
  // The last extension decides, whatever its case: x.inp.csv is a CSV.
  EXPECT_EQ(VelocityFormatOf("a/HIP111170.in3"), VelocityFormat::kOrbitProgram);
  EXPECT_EQ(VelocityFormatOf("x.INP"), VelocityFormat::kOrbitProgram);
  EXPECT_EQ(VelocityFormatOf("x.inp.csv"), VelocityFormat::kCsv);
  // The closing Va or Vb marks a velocity line. Lines without it are passed over silently, and so
  // is weight 0; a marked line that cannot be read is reported.
  const std::string text =
      "parallax: 0.039188 0.000624\n"
      "1985.515   264.9   0.096   0.009     1.8   0.008  I1\n"
      "CC Toko new\n"
      "38656.4000\t-3.4\t1.11\t0.812\tVa\t\t\n"  // 4: JD - 2400000, tabs after
      "2438656.4 -3.4 1.11 Vb\n"                 // 5: a full JD, no weight
      "1990.25 7 2 Va\n"                          // 6: a year
      "38656.4 7 2 0 Va\n"                        // 7: weight 0: left out
      "38656.4 7 -2 1 Va\n"                       // 8: negative error
      "38656.4 x 2 1 Vb\n"                        // 9: not a number
      "38656.4 7 Vb\n";                           // 10: too short
  std::vector<Velocity> got;
  std::vector<std::string> problems;
  std::string file_problem;
  ASSERT_TRUE(ParseVelocitiesText(text, VelocityFormat::kOrbitProgram, got, problems, file_problem));
  const std::vector<std::string> expected = {"8: the error '-2' is not a positive number",
                                             "9: the velocity 'x' is not a number",
                                             "10: a velocity line needs TIME RV ERR [WEIGHT] Vb"};
  EXPECT_EQ(problems, expected);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].line, 4);
  // 38656.4 + 2400000 = JD 2438656.4, and 1900 + (2438656.4 - 2415020.31352) / 365.242198781 =
  // 1964.713460.
  EXPECT_NEAR(got[0].epoch, 1964.713460, 5e-7);
  EXPECT_EQ(*got[0].rv1_err, 1.11);
  EXPECT_EQ(got[1].epoch, got[0].epoch);
  // Vb fills rv2 and leaves rv1 empty, so a record from this format holds one star's velocity.
  EXPECT_TRUE(got[1].rv2 && !got[1].rv1);
  // 1990.25 is taken as a year already and must come through unchanged.
  EXPECT_EQ(got[2].epoch, 1990.25);
}

TEST(VelocityOrbitProgramFile, PositionsAndVelocitiesOfOneFileGoEachToTheirReader) {
  const std::string text =
      "Object: HIP 1\n"
      "P 1.7\n"
      "1985.515   264.9   0.096   0.009  I1\n"
      "38656.4000 -3.4 1.11 0.812 Va\n"
      "38656.4000 12.0 2.9 0.119 Vb\n"
      "2000.873   255.1   0.089   0.002  I1\n";
  std::vector<Observation> positions;
  std::vector<std::string> problems;
  std::string file_problem;
  ASSERT_TRUE(ParseObservationsText(text, "", positions, problems, file_problem));
  // The position reader must skip the Va and Vb lines without complaint, just as the velocity
  // reader below must skip the I1 lines.
  EXPECT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(positions.size(), 2u);
  // Skipped lines still count, so both readers give line numbers of the same file.
  EXPECT_EQ(positions[1].line, 6);
  std::vector<Velocity> velocities;
  ASSERT_TRUE(ParseVelocitiesText(text, VelocityFormat::kOrbitProgram, velocities, problems, file_problem));
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(velocities.size(), 2u);
  EXPECT_EQ(velocities[0].line, 4);
  EXPECT_EQ(*velocities[1].rv2, 12.0);
}

TEST(VelocityOrbitProgramFile, SharedRecordAgreesWithItsCsv) {
  std::vector<Velocity> raw, csv;
  std::vector<std::string> problems;
  std::string file_problem;
  ASSERT_TRUE(ParseVelocitiesText(ReadWholeFile(kCombined + "hip111170/HIP111170.in3"),
                                  VelocityFormat::kOrbitProgram, raw, problems, file_problem));
  ASSERT_TRUE(ParseVelocitiesText(ReadWholeFile(kCombined + "hip111170/rv.csv"), VelocityFormat::kCsv, csv, problems,
                                  file_problem));
  EXPECT_TRUE(problems.empty());
  size_t primary = 0, secondary = 0;
  for (const Velocity& v : raw) {
    primary += v.rv1.has_value();
    secondary += v.rv2.has_value();
    // The same velocity at the same epoch in the CSV.
    bool found = false;
    // The raw file has one velocity a line, 139 + 28 = 167 records against 139 CSV rows, so
    // records are matched by search, not by index. Epochs may differ by 1e-6 year, about half a
    // minute, but velocities must be equal and belong to the same star.
    for (const Velocity& c : csv)
      if (std::fabs(c.epoch - v.epoch) < 1e-6)
        found = found || (v.rv1 && c.rv1 && *c.rv1 == *v.rv1) || (v.rv2 && c.rv2 && *c.rv2 == *v.rv2);
    EXPECT_TRUE(found) << "line " << v.line;
  }
  // The search alone would pass if raw lines were lost; these totals, the same as the CSV's, rule
  // that out.
  EXPECT_EQ(primary, 139u);
  EXPECT_EQ(secondary, 28u);
}

}  // namespace
