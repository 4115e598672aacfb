// The search on real records of visual binaries (tests/data/measurements:
// speckle, interferometry and micrometer measures with decades between
// them): without a start it reaches the minimum that the refinement from the
// published orbit reaches, and says the range and grid it scanned.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "catalog/units.h"
#include "support.h"

namespace {

const std::string kData = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/";

RunResult Fit(const std::vector<std::string>& args) {
  return RunOrbitplotBinary(Join({"fit", "--csv"}, args), "", InputKind::kFile, 600);
}

// The field `name` of a fit's --csv output.
Real Field(const std::string& csv, const std::string& name) {
  std::vector<std::string> lines = SplitLines(csv);
  if (lines.size() < 2) {
    ADD_FAILURE() << "no row in " << csv;
    return NAN;
  }
  std::vector<std::string> names = CsvFields(lines[0]), values = CsvFields(lines[1]);
  for (size_t k = 0; k < names.size() && k < values.size(); ++k)
    if (names[k] == name) {
      Real value = NAN;
      ParseReal(values[k], value);
      return value;
    }
  ADD_FAILURE() << "no column " << name << " in " << lines[0];
  return NAN;
}

struct Record {
  const char* file;
  const char* star;     // in the catalogue copy
  Real period;          // published, years
  const char* narrow;   // the range searched under the sanitizers
};

// FIN 379 is measured in bursts decades apart, so that its 6.7-year orbit
// turns several times between two measures; A search whose range started
// from the turns of theta between consecutive measures began above it.
const Record kRecords[] = {
    {"measurements/fin379.inp", "FIN 379", 6.68917, "4:12"},
    {"measurements/hds1556.inp", "HDS 1556", 14.95, "8:30"},
    {"measurements/reu1.csv", "REU 1", 15.826, "8:30"},
    {"measurements/bu733.csv", "BU 733", 26.603, "15:50"},
};

TEST(FitRecords, TheSearchFindsThePublishedOrbitsMinimum) {
  for (const Record& r : kRecords) {
    SCOPED_TRACE(r.star);
    const std::string observations = kData + r.file;
    // theta as measured, as the search without a place takes it.
    RunResult published = Fit({"--observations", observations, "--orb6", kData + "orb6/orb6-formatted-2024.txt",
                               "--star", r.star, "--no-precession"});
    ASSERT_EQ(published.exit_code, 0) << published.err;
    std::vector<std::string> search_args = {"--observations", observations};
#ifdef ORBITPLOT_SANITIZED
    search_args.insert(search_args.end(), {"--period-range", r.narrow});
#endif
    RunResult found = Fit(search_args);
    ASSERT_EQ(found.exit_code, 0) << found.err;
    const Real chi2 = Field(found.out, "chi2"), reference = Field(published.out, "chi2");
    EXPECT_LE(chi2, 1.001 * reference) << "the search's chi2 " << chi2 << ", from the published orbit " << reference;
    const Real period = Field(found.out, "period"), error = Field(found.out, "period_err");
    EXPECT_NEAR(period, Field(published.out, "period"), 3 * error);
    EXPECT_NEAR(period, r.period, 0.03 * r.period) << "far from the published period";
  }
}

// The table says the range and the grid it scanned, and where the grid's
// budget rather than the sampling set its shortest period.
TEST(FitRecords, TheTableSaysTheRangeSearched) {
  RunResult narrow = RunOrbitplotBinary(
      {"fit", "--observations", kData + "measurements/fin379.inp", "--period-range", "5:9"}, "", InputKind::kFile, 600);
  ASSERT_EQ(narrow.exit_code, 0) << narrow.err;
  EXPECT_NE(narrow.out.find("\nperiods searched          5.00 to 9.00 years, "), std::string::npos) << narrow.out;
  EXPECT_NE(narrow.out.find(" of them, each 0.02 of a turn apart over the span\n"), std::string::npos);

  // A best period at an end of the range, or one the refinement took
  // beyond it, is said.
  const struct {
    const char* range;
    const char* note;
  } ends[] = {
      {"6.5:6.75", "the best period lies at an end of the periods searched (6.50 to 6.75 years): one beyond it may "
                   "fit better"},
      {"7:9", "the refinement left the periods searched (7.00 to 9.00 years) for 6.70"},
  };
  for (const auto& end : ends) {
    RunResult r = RunOrbitplotBinary(
        {"fit", "--observations", kData + "measurements/fin379.inp", "--period-range", end.range}, "",
        InputKind::kFile, 600);
    EXPECT_NE(r.out.find("\nnote                      " + std::string(end.note) + "\n"), std::string::npos)
        << end.range << "\n" << r.out;
  }
}

TEST(FitRecords, PeriodRangesThatCannotBeSearchedAreRefused) {
  struct Case {
    std::vector<std::string> extra;
    std::string err;
  };
  const Case cases[] = {
      {{"--period-range", "9:5"},
       "--period-range: the shortest period, 9, is above the longest, 5 (write MIN:MAX)"},
      {{"--period-range", "0:5"}, "--period-range: '0' is not a period above 0"},
      {{"--period-range", "1:inf"}, "--period-range: 'inf' is "},
      {{"--period-range", "7"}, "--period-range: '7' is not MIN:MAX (two periods: 2:40, 300d:25y)"},
      {{"--period-range", "5:9", "--fix", "period=7"},
       "--period-range cannot be used with --fix period: the period is held"},
  };
  for (const Case& c : cases) {
    RunResult r = RunOrbitplotBinary(Join({"fit", "--observations", kData + "measurements/fin379.csv"}, c.extra), "");
    EXPECT_EQ(r.exit_code, 2) << c.extra[1];
    EXPECT_EQ(r.err.rfind("orbitplot fit: " + c.err, 0), 0u) << r.err;
  }
}

// The fit's CSV row carries the correlations of its errors, and every
// command that reads the row draws the orbit with them: the ephemeris of
// the row gives the same sigma as the fit's own ephemeris (the same draws,
// to rounding), not the wider one of independent errors.
TEST(FitRecords, TheCsvRowsCorrelationsAreReadBack) {
  const std::string example = std::string(ORBITPLOT_SOURCE_DIR) + "/docs/xi-uma-measurements.csv";
  const std::vector<std::string> start = {"--period", "60", "--periastron", "1995", "--eccentricity", "0.4",
                                          "--axis", "2.5", "--inclination", "122", "--node", "102",
                                          "--longitude", "128"};
  RunResult row = Fit(Join({"--observations", example}, start));
  ASSERT_EQ(row.exit_code, 0) << row.err;
  EXPECT_NE(row.out.find(",corr_period_periastron,"), std::string::npos);
  const std::string fitted = WriteTempFile("fitted.csv", row.out);

  auto theta_sigma = [](const RunResult& r) {
    std::vector<std::string> lines = SplitLines(r.out);
    EXPECT_GE(lines.size(), 3u) << r.out << r.err;
    if (lines.size() < 3) return Real(NAN);
    EXPECT_NE(lines[0].find("drawn with their correlations"), std::string::npos) << lines[0];
    std::vector<std::string> names = CsvFields(lines[1]), values = CsvFields(lines[2]);
    for (size_t k = 0; k < names.size(); ++k)
      if (names[k] == "theta_sigma_deg") {
        Real v = NAN;
        ParseReal(values[k], v);
        return v;
      }
    return Real(NAN);
  };
  RunResult own = RunOrbitplotBinary(Join(Join({"fit", "--observations", example}, start), {"--at", "2026"}), "",
                                     InputKind::kFile, 600);
  ASSERT_EQ(own.exit_code, 0) << own.err;
  Real own_sigma = NAN;
  for (const std::string& line : SplitLines(own.out)) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line + " ") {
      if (c == ' ') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    if (words.size() >= 5 && words[0] == "2026") ParseReal(words[4], own_sigma);
  }
  ASSERT_TRUE(std::isfinite(own_sigma)) << own.out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ephemeris", "--elements", fitted, "--at", "2026", "--csv"},
        std::vector<std::string>{"ephemeris", "--elements", fitted, "--star", "fit", "--at", "2026", "--csv"}}) {
    RunResult r = RunOrbitplotBinary(args, "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NEAR(theta_sigma(r), own_sigma, 1e-6 * own_sigma) << args[3];
  }
  RunResult residuals = RunOrbitplotBinary(
      {"residuals", "--elements", fitted, "--star", "fit", "--observations", example, "--summary"}, "");
  EXPECT_NE(residuals.out.find("the element errors are drawn with their correlations"), std::string::npos)
      << residuals.out << residuals.err;

  // Correlations no errors can have are the row's problem.
  std::vector<std::string> lines = SplitLines(row.out);
  ASSERT_EQ(lines.size(), 2u);
  std::vector<std::string> fields = CsvFields(lines[1]);
  std::vector<std::string> names = CsvFields(lines[0]);
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == "corr_period_periastron") fields[k] = "1.5";
  std::string bad = lines[0] + "\n";
  for (size_t k = 0; k < fields.size(); ++k) bad += (k ? "," : "") + fields[k];
  RunResult refused = RunOrbitplotBinary(
      {"ephemeris", "--elements", WriteTempFile("bad.csv", bad + "\n"), "--at", "2026"}, "");
  EXPECT_EQ(refused.exit_code, 5);
  EXPECT_NE(refused.err.find("corr_period_periastron: '1.5' is not a correlation (-1 to 1)"), std::string::npos)
      << refused.err;
}

// fit --orb6 refers the measured theta to the catalogue orbit's equinox as
// residuals does: the row it writes carries the catalogue's place, and the
// residuals of that row give the fit's own RMS; --no-precession leaves theta
// as measured. The help lists only what fit takes.
TEST(FitRecords, CatalogueStartsPrecessAsResidualsDoes) {
  const std::string observations = kData + "measurements/bu733.csv";
  const std::string catalogue = kData + "orb6/orb6-formatted-2024.txt";
  for (bool precess : {true, false}) {
    std::vector<std::string> args = {"--observations", observations, "--orb6", catalogue, "--star", "BU 733"};
    if (!precess) args.push_back("--no-precession");
    RunResult row = Fit(args);
    ASSERT_EQ(row.exit_code, 0) << row.err;
    EXPECT_EQ(row.out.find(",ra,dec\n") != std::string::npos, precess) << row.out;
    RunResult residuals = RunOrbitplotBinary(
        {"residuals", "--elements", WriteTempFile("fitted.csv", row.out), "--observations", observations, "--csv",
         "--summary"},
        "");
    ASSERT_EQ(residuals.exit_code, 0) << residuals.err;
    // The summary's RMS of dtheta, to the digits it writes.
    const size_t at = residuals.out.find("rms_dtheta_deg");
    std::vector<std::string> lines = SplitLines(residuals.out);
    ASSERT_GE(lines.size(), 2u) << residuals.out;
    std::vector<std::string> names = CsvFields(lines[lines.size() - 2]), values = CsvFields(lines.back());
    Real rms = NAN;
    for (size_t k = 0; k < names.size() && k < values.size(); ++k)
      if (names[k] == "rms_dtheta_deg") ParseReal(values[k], rms);
    ASSERT_NE(at, std::string::npos) << residuals.out;
    EXPECT_NEAR(rms, Field(row.out, "rms_theta_deg"), 1e-6) << (precess ? "precessed" : "as measured");
  }
  RunResult help = RunOrbitplotBinary({"fit", "--help"}, "");
  for (const char* refused : {"--period-err", "--longitude-err", "--uncertainty"})
    EXPECT_EQ(help.out.find(refused), std::string::npos) << refused;
  EXPECT_NE(help.out.find("--no-precession"), std::string::npos);
}

// --reject K leaves out the measures beyond K sigma of the fit, fits
// again until none is, and lists them by line: 85 Peg's two worst
// micrometer readings (lines 8 and 107, 61 and 44 degrees off) among them.
TEST(FitRecords, RejectedMeasuresAreLeftOutAndListed) {
  const std::vector<std::string> args = {"fit", "--observations", kData + "measurements/bu733.csv", "--orb6",
                                         kData + "orb6/orb6-formatted-2024.txt", "--star", "BU 733"};
  RunResult all = RunOrbitplotBinary(args, "", InputKind::kFile, 600);
  RunResult rejected = RunOrbitplotBinary(Join(args, {"--reject", "3"}), "", InputKind::kFile, 600);
  ASSERT_EQ(rejected.exit_code, 0) << rejected.err;
  const size_t at = rejected.out.find("\nrejected (> 3 sigma)      ");
  ASSERT_NE(at, std::string::npos) << rejected.out;
  const std::string listed = rejected.out.substr(at + 1, rejected.out.find('\n', at + 1) - at - 1);
  EXPECT_NE(listed.find(" 8,"), std::string::npos) << listed;
  EXPECT_NE(listed.find(" 107,"), std::string::npos) << listed;
  const int count = std::stoi(listed.substr(std::string("rejected (> 3 sigma)      ").size()));
  EXPECT_NE(rejected.out.find("measurements              " + std::to_string(209 - count) + " of "), std::string::npos)
      << rejected.out;
  EXPECT_EQ(all.out.find("rejected"), std::string::npos);

  RunResult bad = RunOrbitplotBinary(Join(args, {"--reject", "-1"}), "");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err.rfind("orbitplot fit: --reject: '-1' is not a number of sigma above 0 (3, 2.5)", 0), 0u)
      << bad.err;
}

}  // namespace
