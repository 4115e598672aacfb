// The uncertainty columns of `orbitplot ephemeris` through the real binary:
// errors from the options and from an elements file's columns, the header
// that says how they were drawn, no columns without errors, the same
// figures for the same seed however the orbits are listed, and every
// mistake named.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/sources/elements_file.h"
#include "orbit/sampling.h"
#include "catalog/units.h"
#include "app/output/exit_codes.h"
#include "support.h"

namespace {

using Args = std::vector<std::string>;

// Takes `a` by value, so the shared constants passed in stay unchanged; the arguments of `b`
// follow those of `a`. A subcommand such as "ephemeris" must therefore be in the first list.
Args Join(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

RunResult Ephemeris(const Args& args) { return RunOrbitplotBinary(Join({"ephemeris"}, args), ""); }

// Sirius (AGC 1 AB, BdH2017) and its errors, as the catalogue gives them.
const Args kSirius = {"--period", "50.1284", "--periastron", "1994.5715", "--eccentricity",
                      "0.59142", "--axis", "7.4957", "--inclination", "136.336",
                      "--node", "45.400", "--longitude", "149.161"};
// In years, years, a plain number, arcseconds and then degrees. The sixty-orbit file below writes
// two of these in other units, so a change here must be made there too.
const Args kSiriusErrors = {"--period-err", "0.0043", "--periastron-err", "0.0058",
                            "--eccentricity-err", "0.00037", "--axis-err", "0.0025",
                            "--inclination-err", "0.040", "--node-err", "0.071",
                            "--longitude-err", "0.075"};
// Both ends are included: 2025 to 2030 by 1 is six epochs, which the line counts below rely on.
const Args kYears = {"--from", "2025", "--to", "2030", "--step", "1"};

// The figures 2000 and 2024 are the defaults, since the runs compared with this text give neither
// --samples nor --seed.
const char kComment[] =
    "# theta and rho uncertainties from the element errors: 2000 samples, seed 2024; the element "
    "errors are taken as independent (the catalogue publishes no correlations)\n";
// The first four columns are the position and the last six its spread, so in a row without a name
// the spread has indices 4 to 9.
const char kSpreadHeader[] =
    "epoch,theta_deg,rho_arcsec,ecc_anomaly_deg,theta_sigma_deg,rho_sigma_arcsec,theta_lo_deg,"
    "theta_hi_deg,rho_lo_arcsec,rho_hi_arcsec\n";

// The lines of `out` that do not start with '#'.
std::vector<std::string> DataLines(const std::string& out) {
  std::vector<std::string> lines;
  // An empty line is kept, so a stray blank line in the output would show up in the size checks.
  for (const std::string& line : SplitLines(out))
    if (line.empty() || line[0] != '#') lines.push_back(line);
  return lines;
}

// Splits a CSV row at its commas and leaves out the first `skip` fields, such as a leading name.
// An empty field after the last comma gives no value: "1,2," yields two numbers, so trailing empty
// columns have to be checked on the text itself.
std::vector<Real> Numbers(const std::string& line, size_t skip = 0) {
  std::vector<Real> values;
  std::stringstream fields(line);
  std::string field;
  for (size_t f = 0; std::getline(fields, field, ','); ++f) {
    if (f < skip) continue;
    // NaN equals nothing and is neither above nor below a bound, so a field that leaves it unset
    // fails the EXPECT_EQ, EXPECT_GT and EXPECT_LT checks made on it.
    Real value = NAN;
    ParseReal(field, value);
    values.push_back(value);
  }
  return values;
}

TEST(UncertaintyColumns, ErrorsAddTheColumnsUnderAHeaderThatSaysHowTheyWereDrawn) {
  RunResult csv = Ephemeris(Join(Join(kSirius, kSiriusErrors), Join(kYears, {"--csv"})));
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  std::vector<std::string> lines = SplitLines(csv.out);
  // The comment, the header and six epochs.
  ASSERT_EQ(lines.size(), 8u) << csv.out;
  EXPECT_EQ(lines[0] + "\n", kComment);
  EXPECT_EQ(lines[1] + "\n", kSpreadHeader);
  for (size_t k = 2; k < lines.size(); ++k) {
    std::vector<Real> v = Numbers(lines[k]);
    // An ASSERT, since the indices up to 9 below would run past the end of a shorter row.
    ASSERT_EQ(v.size(), 10u) << lines[k];
    const Real theta = v[1], rho = v[2], theta_sigma = v[4], rho_sigma = v[5];
    // Sirius's errors put theta within about 0.1 degree, rho within 5 mas.
    EXPECT_GT(theta_sigma, 0.05);
    EXPECT_LT(theta_sigma, 0.2);
    EXPECT_GT(rho_sigma, 0.002);
    EXPECT_LT(rho_sigma, 0.01);
    EXPECT_LT(v[6], theta);
    EXPECT_GT(v[7], theta);
    EXPECT_LT(v[8], rho);
    EXPECT_GT(v[9], rho);
  }

  // The rows of the positions themselves are those without errors.
  RunResult plain = Ephemeris(Join(kSirius, Join(kYears, {"--csv"})));
  std::vector<std::string> plain_lines = SplitLines(plain.out);
  ASSERT_EQ(plain_lines.size(), 7u);
  // The run with errors has the '#' line on top, so plain line k stands at k + 1. The added comma
  // makes the match end at a field boundary; without it a last field of 1.2 would also match 1.25.
  for (size_t k = 1; k < plain_lines.size(); ++k)
    EXPECT_EQ(lines[k + 1].rfind(plain_lines[k] + ",", 0), 0u) << lines[k + 1];

  RunResult table = Ephemeris(Join(Join(kSirius, kSiriusErrors), kYears));
  ASSERT_EQ(table.exit_code, 0) << table.err;
  // The last two texts span or end whole lines, so the indent of the continuation line and the
  // spacing of the headings are checked as well.
  for (const char* expected :
       {"period                    50.1284 +/- 0.0043 years\n",
        "semimajor axis            7.4957 +/- 0.0025 arcsec\n",
        "uncertainty               Monte Carlo, 2000 samples, seed 2024\n"
        "                          the element errors are taken as independent (the catalogue "
        "publishes no correlations)\n",
        "  theta sigma     rho sigma      theta lo      theta hi        rho lo        rho hi\n"})
    EXPECT_NE(table.out.find(expected), std::string::npos) << expected << "\nin\n" << table.out;
}

TEST(UncertaintyColumns, NoErrorGivesNoColumns) {
  // Errors of 0, "." and none at all are the same: nothing to draw.
  const Args zero = {"--period-err", "0", "--node-err", ".", "--axis-err", "0mas"};
  // Both layouts are run, as each prints the uncertainty in its own way.
  for (bool csv : {true, false}) {
    Args tail = csv ? Join(kYears, {"--csv"}) : kYears;
    RunResult without = Ephemeris(Join(kSirius, tail));
    RunResult with_zero = Ephemeris(Join(Join(kSirius, zero), tail));
    ASSERT_EQ(without.exit_code, 0);
    ASSERT_EQ(with_zero.exit_code, 0) << with_zero.err;
    // The whole output is compared, so even a leftover "+/- 0" or '#' line would fail.
    EXPECT_EQ(with_zero.out, without.out);
    EXPECT_EQ(without.out.find("sigma"), std::string::npos);
  }

  // So too in a file whose error columns are blank or ".".
  const std::string path = WriteTempFile(
      "no_errors.csv",
      "name,P,T,e,a,i,Omega,omega,P_err,a_err,Omega_err\n"
      "Sirius,50.1284,1994.5715,0.59142,7.4957,136.336,45.400,149.161,.,,0\n");
  RunResult file = Ephemeris({"--elements", path, "--at", "2025"});
  ASSERT_EQ(file.exit_code, 0) << file.err;
  // The match is at position 0, so no '#' line may come before the header, and "Sirius," right
  // after the newline shows that the header ends with ecc_anomaly_deg.
  EXPECT_EQ(file.out.rfind("name,epoch,theta_deg,rho_arcsec,ecc_anomaly_deg\nSirius,", 0), 0u)
      << file.out;

  // --samples without errors is said to do nothing.
  RunResult samples = Ephemeris(Join(kSirius, Join(kYears, {"--csv", "--samples", "500"})));
  EXPECT_EQ(samples.exit_code, 0);
  EXPECT_EQ(samples.out, Ephemeris(Join(kSirius, Join(kYears, {"--csv"}))).out);
  // The notice goes to the error stream and the exit code stays 0, which leaves the output the
  // same as without --samples.
  EXPECT_EQ(samples.err,
            "orbitplot ephemeris: --samples: no element has an error, so nothing is drawn\n");
}

TEST(UncertaintyColumns, TheSameSeedGivesTheSameFiguresAndTheHeaderNamesIt) {
  const Args run = Join(Join(kSirius, kSiriusErrors), Join(kYears, {"--csv"}));
  RunResult first = Ephemeris(run);
  RunResult again = Ephemeris(run);
  RunResult seeded = Ephemeris(Join(run, {"--seed", "2024"}));
  ASSERT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.out, again.out);
  EXPECT_EQ(first.out, seeded.out) << "2024 is the default seed";

  // 2^64 - 1 is the largest seed accepted, and the header must give it back digit for digit. A
  // seed held in a signed or floating type on the way would come out changed.
  RunResult other = Ephemeris(Join(run, {"--seed", "18446744073709551615", "--samples", "500"}));
  ASSERT_EQ(other.exit_code, 0) << other.err;
  std::vector<std::string> a = SplitLines(first.out), b = SplitLines(other.out);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(b[0],
            "# theta and rho uncertainties from the element errors: 500 samples, seed "
            "18446744073709551615; the element errors are taken as independent (the catalogue "
            "publishes no correlations)");
  for (size_t k = 2; k < a.size(); ++k) {
    std::vector<Real> x = Numbers(a[k]), y = Numbers(b[k]);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(x[c], y[c]) << "the position does not depend on the draws";
    EXPECT_NE(x[4], y[4]);
    // For roughly normal draws, a deviation from n samples scatters by about 1/sqrt(2n): 3.2% for
    // 500 and 1.6% for 2000, 3.5% for their ratio. The bound of 0.15 is about four times that.
    EXPECT_NEAR(x[4] / y[4], 1, 0.15) << "another seed, about the same deviation";
  }
}

TEST(UncertaintyColumns, AFilesErrorsGiveTheFiguresOfTheOptionsWhereverTheOrbitStands) {
  // Sixty orbits at one epoch: enough sampled work for many threads. Each
  // orbit is drawn from the seed alone, so its figures are those of the
  // same orbit given by options, in any row of any list. The errors are in
  // the elements' units: days, milliarcseconds.
  std::string text = "name,period,periastron,eccentricity,axis,inclination,node,longitude,"
                     "period_err,periastron_err,eccentricity_err,axis_err,inclination_err,"
                     "node_err,longitude_err\n";
  // Only the node differs from row to row. The errors equal those of kSiriusErrors: 0.0043 years
  // of 365.25 days is 1.570575d, and 0.0025 arcsec is 2.5mas.
  for (int k = 0; k < 60; ++k)
    text += "S" + std::to_string(k) + ",50.1284,1994.5715,0.59142,7.4957,136.336," +
            std::to_string(k) + ",149.161,1.570575d,0.0058,0.00037,2.5mas,0.040,0.071,0.075\n";
  const std::string path = WriteTempFile("sixty.csv", text);
  RunResult list = Ephemeris({"--elements", path, "--at", "2030"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  std::vector<std::string> lines = DataLines(list.out);
  ASSERT_EQ(lines.size(), 61u);
  EXPECT_EQ(lines[0] + "\n", std::string("name,") + kSpreadHeader);
  // The first row, one inside the list and the last.
  for (int k : {0, 17, 59}) {
    Args el = kSirius;
    // kSirius alternates option and value, so index 11 is the value after "--node" at index 10.
    // Reordering kSirius would change another element here.
    el[11] = std::to_string(k);  // the node
    RunResult one = Ephemeris(Join(Join(el, kSiriusErrors), {"--at", "2030", "--csv"}));
    ASSERT_EQ(one.exit_code, 0) << one.err;
    std::vector<std::string> single = DataLines(one.out);
    ASSERT_EQ(single.size(), 2u);
    // Compared as text, so the two runs must agree in each printed digit. Row k follows the
    // header, hence k + 1.
    EXPECT_EQ(lines[static_cast<size_t>(k) + 1], "S" + std::to_string(k) + "," + single[1]);
  }
}

TEST(UncertaintyColumns, MistakesAreNamedAndExitTwo) {
  // `message` is the start of what follows "orbitplot ephemeris: " in the error output, so a case
  // may stop before details that are not checked.
  struct Case {
    const char* name;
    Args args;
    const char* message;
  };
  const std::string list = WriteTempFile(
      "list.csv", "name,P,T,e,a,i,Omega,omega\nA,10,2000,0.5,1,60,30,45\n");
  // Several cases sit just past a limit: 1 sample where 2 is the least, and a seed of 2^64, one
  // above the largest. An eccentricity error of 1000 puts nearly all draws outside [0, 1). The
  // years 0 to 9999 make 10000 rows, which at 1000000 samples each is 10^10 positions, ten times
  // the limit.
  const Case cases[] = {
      {"negative error", Join(kSirius, {"--period-err", "-1", "--at", "2025"}),
       "--period-err: '-1' is negative; an error is 0 or more"},
      {"negative axis error", Join(kSirius, {"--axis-err", "-2mas", "--at", "2025"}),
       "--axis-err: '-2mas' is negative; an error is 0 or more"},
      {"not a number", Join(kSirius, {"--node-err", "big", "--at", "2025"}),
       "--node-err: 'big' is not a number"},
      {"too few samples", Join(kSirius, {"--node-err", "1", "--samples", "1", "--at", "2025"}),
       "--samples: '1' is outside 2 to 1000000"},
      {"samples not whole", Join(kSirius, {"--node-err", "1", "--samples", "2e3", "--at", "2025"}),
       "--samples: '2e3' is not a whole number"},
      {"seed negative", Join(kSirius, {"--node-err", "1", "--seed", "-1", "--at", "2025"}),
       "--seed: '-1' is not a whole number"},
      {"seed too big", Join(kSirius, {"--node-err", "1", "--seed", "18446744073709551616", "--at", "2025"}),
       "--seed: '18446744073709551616' is outside 0 to 18446744073709551615"},
      {"errors with a file", {"--elements", list, "--node-err", "1", "--at", "2025"},
       "--node-err cannot be used with --elements (the file gives the errors, in columns such as "
       "period_err)"},
      {"errors beyond the limits", Join(kSirius, {"--eccentricity-err", "1000", "--at", "2025"}),
       "the errors leave too few samples with a period above 0, an eccentricity in [0, 1) and a "
       "semimajor axis not below 0 ("},
      {"too many positions",
       Join(kSirius, {"--node-err", "1", "--samples", "1000000", "--from", "0", "--to", "9999",
                      "--step", "1"}),
       "10000 rows of 1000000 samples each are more than 1000000000 positions; use fewer epochs "
       "or --samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Ephemeris(c.args);
    EXPECT_EQ(r.exit_code, kExitUsage);
    // A mistake in the options must leave the output empty, without even a header.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(std::string("orbitplot ephemeris: ") + c.message, 0), 0u) << r.err;
  }

  // The animation draws no uncertainty, and says so rather than drop it.
  RunResult plot = RunOrbitplotBinary(Join({"plot", "--display=none"}, Join(kSirius, {"--node-err", "1"})), "");
  EXPECT_EQ(plot.exit_code, kExitUsage);
  EXPECT_NE(plot.err.find("--node-err: the animation shows no uncertainty (orbitplot ephemeris does)"),
            std::string::npos)
      << plot.err;
}

TEST(UncertaintyColumns, BadErrorsInAFileSkipTheirRowsAndTheOthersAreWritten) {
  const std::string path = WriteTempFile(
      "bad_errors.csv",
      "name,P,T,e,a,i,Omega,omega,e_err,Omega_err\n"
      "good,10,2000,0.5,1,60,30,45,0.01,1\n"
      "typo,10,2000,0.5,1,60,30,45,0.01,one\n"
      "negative,10,2000,0.5,1,60,30,45,-0.01,1\n"
      "too wide,10,2000,0.5,1,60,30,45,1000,1\n"
      "plain,10,2000,0.5,1,60,30,45,,\n");
  RunResult r = Ephemeris({"--elements", path, "--at", "2002"});
  EXPECT_EQ(r.exit_code, kExitSomeRowsFailed);
  std::vector<std::string> lines = DataLines(r.out);
  // The header, "good" and "plain"; the three rows between them are skipped.
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[1].rfind("good,2002,", 0), 0u);
  // The name is skipped, which leaves the four position values and six spread values.
  EXPECT_EQ(Numbers(lines[1], 1).size(), 10u);
  // A row without errors in a list with errors: its spread is not known,
  // its fields empty.
  EXPECT_EQ(lines[2].rfind("plain,2002,", 0), 0u);
  // Guards the index size() - 7 below, which would wrap around for a shorter line.
  ASSERT_GT(lines[2].size(), 7u);
  // Six empty fields at the end of a row are six commas. The character before them must not be a
  // comma, so exactly six fields are empty and the eccentric anomaly is filled in.
  EXPECT_EQ(lines[2].substr(lines[2].size() - 6), ",,,,,,") << lines[2];
  EXPECT_NE(lines[2][lines[2].size() - 7], ',') << lines[2];
  const std::string p = "orbitplot ephemeris: " + path;
  EXPECT_EQ(r.err.substr(0, r.err.find("(")),
            p + ":3: node_err: 'one' is not a number; row skipped\n" +
            p + ":4: eccentricity_err: '-0.01' is negative; an error is 0 or more; row skipped\n" +
            p + ":5: the errors leave too few samples with a period above 0, an eccentricity in "
                "[0, 1) and a semimajor axis not below 0 ");
}

// --- in-process: the file's error columns -------------------------------------------

TEST(UncertaintyElementsFile, ErrorColumnsTakeEveryNameOfTheirElementAndItsUnits) {
  struct Case {
    const char* header;
    const char* values;
    ElementErrors expected;
  };
  const char* elements = "10,2000,0.5,1,60,30,45";
  // A period's day count is divided by 365.25 and a periastron's by 365.242198781, so each value
  // here is exactly 1 year. T_ERR shows that capitals are accepted, yet Omega_err and omega_err
  // differ only by case and must stay the node and the longitude. Blank and "." both read as 0.
  const Case cases[] = {
      {"period_err,periastron_err,eccentricity_err,axis_err,inclination_err,node_err,longitude_err",
       "0.1,0.2,0.03,0.04,5,6,7", {0.1, 0.2, 0.03, 0.04, 5, 6, 7}},
      {"P_err,T_ERR,e_err,a_err,i_err,Omega_err,omega_err", "365.25d,365.242198781d,.,40mas,,6,7",
       {1, 1, 0, 0.04, 0, 6, 7}},
      {"\xCE\xA9_err,\xCF\x89_err,w_err", "6,7,8", {0, 0, 0, 0, 0, 6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    std::string text = std::string("name,P,T,e,a,i,Omega,omega,") + c.header + "\nA," + elements +
                       "," + c.values + "\n";
    std::vector<ElementsFileRow> rows;
    std::string problem;
    long long line;
    bool ok = ParseElementsText(text, rows, problem, line);
    // Only the third header contains "w_err", so this picks out the one case that must fail.
    if (std::string(c.header).find("w_err") != std::string::npos) {
      // omega_err (ω) and w_err both name the longitude's error.
      EXPECT_FALSE(ok);
      EXPECT_EQ(problem, "the column 'longitude_err' appears twice in the header (as 'ω_err' and "
                         "as 'w_err')");
      continue;
    }
    ASSERT_TRUE(ok) << problem;
    ASSERT_EQ(rows.size(), 1u);
    // A parse that succeeds can still hold a problem for a single row, so both are checked.
    ASSERT_EQ(rows[0].problem, "");
    // The comparison is exact: 40mas must give the same value as the literal 0.04, with no
    // rounding difference.
    EXPECT_EQ(AsVector(rows[0].errors), AsVector(c.expected));
  }
}

}  // namespace
