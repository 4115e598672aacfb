// One rule in every command for the rows of the chosen star: a file that
// names its stars gives residuals, plot, chart and fit the same rows, those
// named by any designation of the orbit or by a name of the names tables
// ("Sirius" for --star "AGC 1"), and a file without them says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string kCatalogue =
    std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/orb6-formatted-2024.txt";
const std::vector<std::string> kSirius = {"--orb6", kCatalogue, "--star", "AGC 1"};

// Measurements of Sirius: its catalogue positions every 2.5 years.
std::vector<std::string> SiriusRows() {
  RunResult run = RunOrbitplotBinary(
      Join({"ephemeris"}, Join(kSirius, {"--from", "1995", "--to", "2015", "--step", "2.5", "--csv"})), "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> rows = SplitLines(run.out);
  rows.erase(rows.begin());  // the header
  for (std::string& row : rows) row = row.substr(0, row.rfind(','));  // epoch,theta,rho
  return rows;
}

struct Files {
  std::string named;  // Sirius by its HD number and by its name, among rows of Procyon
  std::string plain;  // the same rows of Sirius, with no names
  std::string other;  // rows of Procyon alone
};

Files WriteFiles() {
  std::string named = "name,epoch,theta,rho\n", plain = "epoch,theta,rho\n", other = named;
  int k = 0;
  for (const std::string& row : SiriusRows()) {
    named += std::string(k % 2 == 0 ? "HD 48915," : "Sirius,") + row + "\n";
    plain += row + "\n";
    if (k++ % 3 == 0) {
      named += "Procyon,2001,10,2\n";
      other += "Procyon,2001,10,2\n";
    }
  }
  return {WriteTempFile("named.csv", named), WriteTempFile("plain.csv", plain),
          WriteTempFile("other.csv", other)};
}

// `text` with every `path` written as FILE, so that runs on two files can
// be compared.
std::string WithoutPath(std::string text, const std::string& path) {
  for (size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "FILE");
  const std::string name = path.substr(path.rfind('/') + 1);
  for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), "FILE");
  return text;
}

// What a command makes of an observations file: its standard output, or
// the file it writes, without the file's name.
struct Command {
  const char* name;
  std::vector<std::string> args;  // before --observations FILE
  std::string written;            // the file the command writes; empty: standard output
};

std::vector<Command> Commands() {
  const std::string log = TempPath("plot.log"), svg = TempPath("chart.svg");
  return {
      {"residuals", Join({"residuals"}, kSirius), ""},
      {"plot", Join(Join({"plot"}, kSirius), {"--from", "2000", "--to", "2010", "--step", "5",
                                              "--delay", "0", "--display=none", "--draw-log", log}),
       log},
      {"chart", Join(Join({"chart"}, kSirius), {"--epochs", "2000", "--out", svg}), svg},
      {"fit", Join({"fit"}, kSirius), ""},
  };
}

std::string Made(const Command& c, const std::string& observations, RunResult& run) {
  run = RunOrbitplotBinary(Join(c.args, {"--observations", observations}), "");
  return WithoutPath(c.written.empty() ? run.out : ReadWholeFile(c.written), observations);
}

TEST(StarRows, EveryCommandTakesTheRowsOfEveryDesignationOfTheOrbitAndNoOthers) {
  const Files files = WriteFiles();
  for (const Command& c : Commands()) {
    RunResult named_run, plain_run;
    std::string named = Made(c, files.named, named_run);
    std::string plain = Made(c, files.plain, plain_run);
    ASSERT_EQ(plain_run.exit_code, 0) << c.name << ": " << plain_run.err;
    EXPECT_EQ(named_run.exit_code, 0) << c.name << ": " << named_run.err;
    if (std::string(c.name) == "residuals") {
      // The header names the rows chosen; the rows and the summary match.
      named = named.substr(named.find("\n     epoch"));
      plain = plain.substr(plain.find("\n     epoch"));
      EXPECT_NE(plain.find("\nobservations           9\n"), std::string::npos) << plain;
    }
    EXPECT_EQ(named, plain) << c.name << ": the rows of HD 48915 and Sirius are not those of the file without names";
  }
}

TEST(StarRows, AFileOfOtherStarsGivesNoRowsAndSaysWhichStarsItHas) {
  const Files files = WriteFiles();
  const std::string note =
      "no measurements of 'AGC 1' among the 1 star of the observations ('Procyon'); none taken";
  for (const Command& c : Commands()) {
    RunResult run;
    std::string made = Made(c, files.other, run);
    EXPECT_NE(run.err.find(note), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(made.find("2001"), std::string::npos) << c.name << ": a row of Procyon was taken";
  }
}

}  // namespace
