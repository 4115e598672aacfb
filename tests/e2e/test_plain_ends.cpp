// Runs that used to end in silence or puzzle: a range of epochs written
// backwards and a file of measurements with none in it are refused, each
// with what was wrong, instead of an empty table and exit code 0; the words
// of enumerated options are taken in any case; every column of the
// residuals table has its title.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.h"

namespace {

const std::vector<std::string> kElements = {"--period", "50", "--periastron", "1994", "--eccentricity", "0.5",
                                            "--axis", "7", "--inclination", "130", "--node", "45",
                                            "--longitude", "150"};

TEST(ReversedRange, IsRefusedByEveryCommandThatSteps) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string why = ": no epochs lie between them (--from is the first epoch, --to the last)\n";
  const Case cases[] = {
      {Join({"ephemeris", "--from", "2025", "--to", "2020", "--step", "1"}, kElements),
       "orbitplot ephemeris: --to 2020 comes before --from 2025" + why},
      {Join({"ephemeris", "--from", "2025", "--to", "2024.99", "--step", "-1", "--csv"}, kElements),
       "orbitplot ephemeris: --to 2024.99 comes before --from 2025" + why},
      {Join({"ephemeris", "--from", "2025-06-01", "--to", "2025-01-01", "--step", "10d"}, kElements),
       "orbitplot ephemeris: --to 2025-01-01 comes before --from 2025-06-01" + why},
      {Join({"plot", "--display=none", "--from", "2025", "--to", "2020"}, kElements),
       "orbitplot plot: --to 2020 comes before --from 2025" + why},
      {Join({"plot", "--display=none", "--to", "2000"}, kElements),
       "orbitplot plot: --to 2000 comes before --from (now)" + why},
  };
  for (const Case& c : cases) {
    RunResult r = RunOrbitplotBinary(c.args, "");
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(SplitLines(r.err).at(0) + "\n", c.err);
  }
  // One epoch, --from equal to --to, is a range.
  RunResult one = RunOrbitplotBinary(Join({"ephemeris", "--from", "2025", "--to", "2025", "--step", "1", "--csv"},
                                          kElements),
                                     "");
  EXPECT_EQ(one.exit_code, 0) << one.err;
  EXPECT_EQ(SplitLines(one.out).size(), 2u) << one.out;
}

TEST(ResidualsWithoutMeasurements, SaySoWithExitFive) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"header_only", "epoch,theta,rho\n"},
      {"comments_and_blanks", "# measurements of 2025\n\n   \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = WriteTempFile(std::string(c.name) + ".csv", c.text);
    for (const char* form : {"--summary", "--csv"}) {
      RunResult r = RunOrbitplotBinary(Join({"residuals", "--observations", path, form}, kElements), "");
      EXPECT_EQ(r.exit_code, 5) << form << "\n" << r.err;
      EXPECT_EQ(r.err, "orbitplot residuals: " + path + ": no measurements in the file\n") << form;
    }
  }
  // One measurement is a table, exit 0.
  std::string one = WriteTempFile("one.csv", "epoch,theta,rho\n2020.5,45.2,3.1\n");
  RunResult r = RunOrbitplotBinary(Join({"residuals", "--observations", one}, kElements), "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace

namespace {

// The words of enumerated options are taken in any case: each written in
// capitals gives what it gives in small letters; a word that is none of
// them is still refused.
TEST(EnumeratedValues, AreTakenInAnyCase) {
  struct Case {
    std::vector<std::string> upper, lower;
  };
  const std::string log_a = TempPath("a.log"), log_b = TempPath("b.log");
  const Case cases[] = {
      {Join({"ephemeris", "--at", "2020", "--csv", "--epoch-format=JD"}, kElements),
       Join({"ephemeris", "--at", "2020", "--csv", "--epoch-format=jd"}, kElements)},
      {Join({"ephemeris", "--at", "2020", "--epoch-format", "Iso"}, kElements),
       Join({"ephemeris", "--at", "2020", "--epoch-format", "iso"}, kElements)},
      {Join({"plot", "--display=NONE", "--view=Sky", "--from", "2020", "--to", "2021", "--draw-log", log_a}, kElements),
       Join({"plot", "--display=none", "--view=sky", "--from", "2020", "--to", "2021", "--draw-log", log_b}, kElements)},
  };
  for (const Case& c : cases) {
    RunResult upper = RunOrbitplotBinary(c.upper, ""), lower = RunOrbitplotBinary(c.lower, "");
    EXPECT_EQ(upper.exit_code, 0) << upper.err;
    EXPECT_EQ(upper.out, lower.out);
    EXPECT_EQ(upper.err, lower.err);
  }
  // Names that only get as far as the next check: the same check, whatever
  // the case of the name.
  const std::string missing = TempPath("none.csv");
  const Case stopped[] = {
      {{"fit", "--observations", missing, "--fix", "PERIOD=x"}, {"fit", "--observations", missing, "--fix", "period=x"}},
      {{"fit", "--observations", missing, "--fix", "Node=x"}, {"fit", "--observations", missing, "--fix", "node=x"}},
      {{"sample", "--observations", missing, "--method", "OFTI"}, {"sample", "--observations", missing, "--method", "ofti"}},
      {{"sample", "--observations", missing, "--method", "Mcmc"}, {"sample", "--observations", missing, "--method", "mcmc"}},
  };
  for (const Case& c : stopped) {
    RunResult upper = RunOrbitplotBinary(c.upper, ""), lower = RunOrbitplotBinary(c.lower, "");
    EXPECT_NE(lower.exit_code, 0);
    EXPECT_EQ(upper.exit_code, lower.exit_code) << upper.err;
    EXPECT_EQ(upper.err, lower.err);
    for (const char* refusal : {"is not an element", "is not ofti"})
      EXPECT_EQ(upper.err.find(refusal), std::string::npos) << upper.err;
  }
  EXPECT_FALSE(ReadWholeFile(log_a).empty());
  EXPECT_EQ(ReadWholeFile(log_a), ReadWholeFile(log_b));
  RunResult wrong = RunOrbitplotBinary(Join({"ephemeris", "--at", "2020", "--epoch-format=JDN"}, kElements), "");
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_NE(wrong.err.find("not an epoch format: use year, jd, mjd or iso"), std::string::npos) << wrong.err;
}

// Every column of the residuals table has its title, the texts of the
// measurements' own columns too.
TEST(ResidualsTable, EveryColumnHasATitle) {
  std::string path = WriteTempFile("methods.csv", "epoch,theta,rho,method,reference\n2020.5,45.2,3.1,m0,Hei1990\n");
  RunResult r = RunOrbitplotBinary(Join({"residuals", "--observations", path}, kElements), "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = SplitLines(r.out);
  auto title = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("     epoch    theta_O", 0) == 0; });
  ASSERT_NE(title, lines.end()) << r.out;
  EXPECT_EQ(title->substr(title->size() - 29), "  quadrant  method  reference");
  // The row's last two fields are the texts the titles name.
  const std::string& row = *(title + 2);
  EXPECT_EQ(row.substr(row.size() - 11), "m0  Hei1990") << row;
}

}  // namespace

namespace {

// The help of plot lists only what it takes: not the element errors, which
// it refuses with their reason; ephemeris, which takes them, lists them.
TEST(CommandHelp, ListsOnlyWhatTheCommandTakes) {
  RunResult plot = RunOrbitplotBinary({"plot", "--help"}, "");
  RunResult ephemeris = RunOrbitplotBinary({"ephemeris", "--help"}, "");
  ASSERT_EQ(plot.exit_code, 0);
  EXPECT_EQ(plot.out.find("-err"), std::string::npos) << plot.out;
  EXPECT_NE(ephemeris.out.find("--period-err"), std::string::npos) << ephemeris.out;
  RunResult refused = RunOrbitplotBinary(Join({"plot", "--display=none", "--period-err", "1"}, kElements), "");
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("--period-err: the animation shows no uncertainty"), std::string::npos) << refused.err;
}

}  // namespace
