// The catalogue's formal errors as the elements' errors: converted from
// its units as the values are, unknown errors 0, the figures of the same
// errors given as options, an option replacing its element's error, the
// whole catalogue sampled only when asked, and an orbit whose errors are
// too wide still written.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/sources/orb6_source.h"
#include "orbit/uncertainty.h"
#include "catalog/orb6.h"
#include "catalog/units.h"
#include "support.h"

namespace {

using Args = std::vector<std::string>;

const std::string kDataDir = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/";
const std::string k2024 = kDataDir + "orb6-formatted-2024.txt";

Args Join(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

RunResult Ephemeris(const Args& args) { return RunOrbitplotBinary(Join({"ephemeris"}, args), ""); }

// --- the conversion ---------------------------------------------------------------------------

// Sirius (AGC 1 AB, BdH2017) with every error unknown.
Orb6Orbit SiriusWithoutErrors() {
  Orb6Orbit o;
  o.wds = "06451-1643";
  o.discoverer = "AGC 1";
  o.components = "AB";
  o.period = 50.1284;
  o.axis = 7.4957;
  o.inclination = 136.336;
  o.node = 45.4;
  o.periastron = 1994.5715;
  o.eccentricity = 0.59142;
  o.longitude = 149.161;
  o.reference = "BdH2017";
  o.grade = 2;
  for (Real* error : {&o.period_error, &o.axis_error, &o.inclination_error, &o.node_error,
                      &o.periastron_error, &o.eccentricity_error, &o.longitude_error})
    *error = NAN;
  return o;
}

struct ErrorUnitCase {
  const char* name;
  int element;       // in the order of ElementVector: 0 P, 1 T, 3 a
  char unit;         // the catalogue's letter for the element
  Real error;        // as the catalogue writes it
  Real expected;     // years or arcseconds
  const char* same;  // the option text of the same error, or null where there is none
};

void PrintTo(const ErrorUnitCase& c, std::ostream* os) { *os << c.name; }

class Orb6ErrorUnits : public ::testing::TestWithParam<ErrorUnitCase> {};

// Each error in its element's unit, and nothing in the others'.
TEST_P(Orb6ErrorUnits, ConvertAsTheirValuesAndAsTheOptionsDo) {
  const ErrorUnitCase& c = GetParam();
  Orb6Orbit o = SiriusWithoutErrors();
  switch (c.element) {
    case 0:
      o.period_unit = c.unit;
      o.period_error = c.error;
      break;
    case 1:
      o.periastron_unit = c.unit;
      o.periastron = c.unit == 'd' ? 49543.4 : c.unit == 'm' ? 49543.0 : c.unit == 'c' ? 19.945715 : 1994.5715;
      o.periastron_error = c.error;
      break;
    default:
      o.axis_unit = c.unit;
      o.axis_error = c.error;
      break;
  }
  std::vector<std::string> problems;
  const ElementVector errors = AsVector(Orb6ElementErrors(o, &problems));
  EXPECT_TRUE(problems.empty());
  for (int k = 0; k < kElementCount; ++k) {
    if (k == c.element)
      EXPECT_DOUBLE_EQ(errors[k], c.expected) << "element " << k;
    else
      EXPECT_EQ(errors[k], 0) << "element " << k << " has no error";
  }
  if (c.same != nullptr) {
    Real option = -1;
    std::string why;
    ASSERT_TRUE(ParseElementError(c.element, c.same, option, why)) << why;
    EXPECT_DOUBLE_EQ(errors[c.element], option) << c.same;
  }
}

// A day of T is a Besselian year's 365.242198781st part, as an epoch step in
// days is; a day of P is 1/365.25 year, as the catalogue's periods are.
INSTANTIATE_TEST_SUITE_P(
    Letters, Orb6ErrorUnits,
    ::testing::Values(
        ErrorUnitCase{"period_days", 0, 'd', 3.6525, 0.01, "3.6525d"},
        ErrorUnitCase{"period_years", 0, 'y', 0.0043, 0.0043, "0.0043"},
        ErrorUnitCase{"period_centuries", 0, 'c', 0.0002, 0.02, "0.0002c"},
        ErrorUnitCase{"period_hours", 0, 'h', 87.66, 0.01, "3.6525d"},
        ErrorUnitCase{"period_minutes", 0, 'm', 5259.6, 0.01, "3.6525d"},
        ErrorUnitCase{"axis_arcsec", 3, 'a', 0.0025, 0.0025, "0.0025"},
        ErrorUnitCase{"axis_mas", 3, 'm', 2.5, 0.0025, "2.5mas"},
        ErrorUnitCase{"axis_arcmin", 3, 'M', 0.001, 0.06, "0.001arcmin"},
        ErrorUnitCase{"axis_microarcsec", 3, 'u', 2500, 0.0025, "2.5mas"},
        ErrorUnitCase{"periastron_truncated_jd", 1, 'd', 3.65242198781, 0.01, "3.65242198781d"},
        ErrorUnitCase{"periastron_mjd", 1, 'm', 2.1184, 2.1184 / 365.242198781, "2.1184d"},
        ErrorUnitCase{"periastron_years", 1, 'y', 0.0058, 0.0058, "0.0058"},
        ErrorUnitCase{"periastron_centuries", 1, 'c', 0.00058, 0.058, "0.058"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Orb6Errors, UnknownErrorsAreZeroAndANegativeOneIsNamed) {
  std::vector<std::string> problems;
  EXPECT_FALSE(HasErrors(Orb6ElementErrors(SiriusWithoutErrors(), &problems)));
  EXPECT_TRUE(problems.empty());

  Orb6Orbit o = SiriusWithoutErrors();
  o.node_error = -0.071;
  o.inclination_error = 0.04;
  ElementErrors errors = Orb6ElementErrors(o, &problems);
  EXPECT_EQ(errors.node, 0);
  EXPECT_EQ(errors.inclination, 0.04);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "the formal error of the node Omega is negative (-0.071); taken as 0");
}

// The errors as the 2024 copy prints them under Sirius.
TEST(Orb6Errors, SiriusFromTheCatalogueInTheProgramsUnits) {
  Orb6Orbit sirius;
  std::string problem;
  std::vector<std::string> notes;
  ASSERT_TRUE(ChooseOrb6Orbit(k2024, "AGC 1", "BdH2017", sirius, problem, notes)) << problem;
  ElementErrors e = Orb6ElementErrors(sirius);
  const ElementVector got = AsVector(e);
  const ElementVector want = {0.0043, 0.0058, 0.00037, 0.0025, 0.040, 0.071, 0.075};
  for (int k = 0; k < kElementCount; ++k) EXPECT_EQ(got[k], want[k]) << "element " << k;
}

// --- through the command ----------------------------------------------------------------------

const Args kSirius = {"--period", "50.1284", "--periastron", "1994.5715", "--eccentricity",
                      "0.59142", "--axis", "7.4957", "--inclination", "136.336",
                      "--node", "45.400", "--longitude", "149.161",
                      "--ra", "06:45:08.92", "--dec", "-16:42:58.0"};
const Args kStar = {"--orb6", k2024, "--star", "AGC 1"};
const Args kYears = {"--from", "2025", "--to", "2035", "--step", "2"};

struct SameCase {
  const char* name;
  Args catalogue;  // after --orb6 FILE --star "AGC 1"
  Args options;    // after the elements given as options
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class Orb6ErrorsAsOptions : public ::testing::TestWithParam<SameCase> {};

// The catalogue's errors of Sirius give, to the last digit, what the same
// errors typed as options give, in the table and in the CSV.
TEST_P(Orb6ErrorsAsOptions, GiveTheFiguresOfTheSameErrorsTyped) {
  const SameCase& c = GetParam();
  for (const Args& style : {Args{}, Args{"--csv"}}) {
    RunResult from_catalogue = Ephemeris(Join(Join(kStar, c.catalogue), Join(kYears, style)));
    RunResult typed = Ephemeris(Join(Join(kSirius, c.options), Join(kYears, style)));
    ASSERT_EQ(from_catalogue.exit_code, 0) << from_catalogue.err;
    ASSERT_EQ(typed.exit_code, 0) << typed.err;
    std::string out = from_catalogue.out;
    if (style.empty()) {
      // The table names the orbit it took; the rest is the same.
      const std::string orbit_line = "orbit                     AGC 1AB 06451-1643, BdH2017, grade 2, line 3321 of " + k2024 + "\n";
      size_t at = out.find(orbit_line);
      ASSERT_NE(at, std::string::npos) << out;
      out.erase(at, orbit_line.size());
    }
    EXPECT_EQ(out, typed.out);
    EXPECT_NE(out.find(" samples, seed "), std::string::npos) << "the uncertainty is drawn:\n" << out;
  }
}

const Args kSiriusErrors = {"--period-err", "0.0043", "--periastron-err", "0.0058",
                            "--eccentricity-err", "0.00037", "--axis-err", "0.0025",
                            "--inclination-err", "0.040", "--node-err", "0.071",
                            "--longitude-err", "0.075"};

Args SiriusErrorsWith(const std::string& option, const std::string& value) {
  Args errors = kSiriusErrors;
  for (size_t k = 0; k < errors.size(); k += 2)
    if (errors[k] == option) errors[k + 1] = value;
  return errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Orb6ErrorsAsOptions,
    ::testing::Values(
        SameCase{"asked_for", {"--uncertainty"}, kSiriusErrors},
        SameCase{"asked_by_samples", {"--samples", "500"}, Join(kSiriusErrors, {"--samples", "500"})},
        SameCase{"asked_by_seed", {"--seed", "7"}, Join(kSiriusErrors, {"--seed", "7"})},
        SameCase{"one_replaced", {"--node-err", "0.5"}, SiriusErrorsWith("--node-err", "0.5")},
        SameCase{"one_replaced_in_days", {"--uncertainty", "--periastron-err", "3d"},
                 SiriusErrorsWith("--periastron-err", "3d")},
        SameCase{"one_removed", {"--uncertainty", "--axis-err", "0"}, SiriusErrorsWith("--axis-err", "0")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Orb6ErrorsCommand, NotDrawnUnlessAsked) {
  RunResult r = Ephemeris(Join(kStar, Join(kYears, {"--csv"})));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out).at(0), "epoch,theta_deg,rho_arcsec,ecc_anomaly_deg");
  EXPECT_EQ(r.out.find("sigma"), std::string::npos);
}

TEST(Orb6ErrorsCommand, EveryErrorReplacedByZeroDrawsNothingAndSaysSo) {
  Args zeros = kSiriusErrors;
  for (size_t k = 1; k < zeros.size(); k += 2) zeros[k] = "0";
  RunResult r = Ephemeris(Join(Join(kStar, zeros), {"--at", "2025", "--csv"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "epoch,theta_deg,rho_arcsec,ecc_anomaly_deg\n2025,58.99148825799679,11.256258821685766,"
                   "204.4816598424247\n");
  EXPECT_NE(r.err.find("orbitplot ephemeris: " + k2024 + ":3321: AGC 1AB BdH2017: no element has an "
                       "error, in the catalogue or the options, so nothing is drawn\n"),
            std::string::npos)
      << r.err;
}

// The whole catalogue asked for its uncertainty: the same rows and figures
// as without, six columns more, filled for the orbits with errors and empty
// for those without; Sirius's the same as its own run's (every orbit drawn
// from the one seed).
TEST(Orb6ErrorsCommand, TheWholeCatalogueSampledWhenAsked) {
  RunResult plain = Ephemeris({"--orb6", k2024, "--at", "2025"});
  RunResult sampled = Ephemeris({"--orb6", k2024, "--at", "2025", "--uncertainty"});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(sampled.exit_code, 0);
  EXPECT_NE(sampled.err.find("line skipped"), std::string::npos) << "the catalogue's bad lines are still reported";
  EXPECT_EQ(sampled.err, plain.err);
  std::vector<std::string> a = SplitLines(plain.out), b = SplitLines(sampled.out);
  ASSERT_EQ(b.size(), a.size() + 1) << "a first # line, then the rows of the plain run";
  EXPECT_EQ(b[0],
            "# theta and rho uncertainties from the element errors: 2000 samples, seed 2024; the "
            "element errors are taken as independent (the catalogue publishes no correlations)");
  EXPECT_EQ(b[1], a[0] + ",theta_sigma_deg,rho_sigma_arcsec,theta_lo_deg,theta_hi_deg,rho_lo_arcsec,"
                         "rho_hi_arcsec");
  int with = 0, without = 0;
  for (size_t k = 1; k < a.size(); ++k) {
    ASSERT_EQ(b[k + 1].substr(0, a[k].size() + 1), a[k] + ",") << "row " << k;
    std::vector<std::string> f = CsvFields(b[k + 1]);
    ASSERT_EQ(f.size(), 13u) << b[k + 1];
    bool empty = f[7].empty();
    for (size_t c = 8; c < 13; ++c) ASSERT_EQ(f[c].empty(), empty) << b[k + 1];
    (empty ? without : with) += 1;
    if (f[0] == "00008+1659" && f[2] == "Tok2019c") {
      EXPECT_TRUE(empty) << "no errors in the catalogue";
    }
    if (f[0] == "06451-1643") {
      RunResult one = Ephemeris(Join(kStar, {"--at", "2025", "--csv", "--uncertainty"}));
      EXPECT_EQ("06451-1643,AGC 1AB,BdH2017," + SplitLines(one.out).at(2), b[k + 1]);
    }
  }
  EXPECT_GT(with, 1000);
  EXPECT_GT(without, 100);
}

// Sirius with the given second line (its errors) under the header of the
// 2024 copy.
std::string SiriusListing(const std::string& errors_line) {
  std::vector<std::string> lines = SplitLines(ReadWholeFile(k2024));
  return lines.at(0) + "\n" + lines.at(1) + "\n\n" + lines.at(3320) + "\n" + errors_line + "\n";
}

// Errors so wide that too few draws fall inside the model's limits: the
// orbit's position is still written, without its uncertainty; alone it is
// refused.
TEST(Orb6ErrorsCommand, ErrorsTooWideLeaveTheRowWithoutItsUncertainty) {
  std::string second = SplitLines(ReadWholeFile(k2024)).at(3321);
  const size_t at = second.find("0.00037");
  ASSERT_NE(at, std::string::npos) << second;
  second.replace(at, 7, "100.000");
  const std::string path = WriteTempFile("orb6_wide_errors.txt", SiriusListing(second));

  RunResult all = Ephemeris({"--orb6", path, "--at", "2025", "--uncertainty"});
  EXPECT_EQ(all.exit_code, 5) << all.err;
  std::vector<std::string> rows = SplitLines(all.out);
  ASSERT_EQ(rows.size(), 3u) << all.out;
  EXPECT_EQ(rows[2], "06451-1643,AGC 1AB,BdH2017,2025,58.99148825799679,11.256258821685766,"
                     "204.4816598424247,,,,,,");
  EXPECT_NE(all.err.find("orbitplot ephemeris: " + path + ":4: AGC 1AB BdH2017: the errors leave too few "
                         "samples with a period above 0, an eccentricity in [0, 1) and a semimajor axis "
                         "not below 0 ("),
            std::string::npos)
      << all.err;
  EXPECT_NE(all.err.find("give smaller errors; its rows are written without their uncertainty\n"),
            std::string::npos)
      << all.err;

  RunResult one = Ephemeris({"--orb6", path, "--star", "AGC 1", "--at", "2025", "--uncertainty"});
  EXPECT_EQ(one.exit_code, 2);
  EXPECT_EQ(one.out, "");
  EXPECT_NE(one.err.find("the errors leave too few samples"), std::string::npos) << one.err;
  // The error option in its place draws again.
  RunResult replaced = Ephemeris(
      {"--orb6", path, "--star", "AGC 1", "--at", "2025", "--eccentricity-err", "0.00037", "--csv"});
  EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_NE(replaced.out.find("theta_sigma_deg"), std::string::npos);
}

}  // namespace
