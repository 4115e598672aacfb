// The README's quick start, as a newcomer runs it: its commands are the
// Makefile's, `make run` builds only the program (and its display modules)
// and runs a plot that needs no answers, and the orbit that plot draws is
// the one the catalogue gives for Sirius. (The same two commands run in a
// clean copy of the repository by `make test-quickstart`.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string kSource = ORBITPLOT_SOURCE_DIR;

// The lines of the first fenced block after "## Quick start", each without
// its comment.
std::vector<std::string> QuickStartCommands() {
  std::vector<std::string> commands;
  bool section = false, inside = false;
  for (const std::string& line : SplitLines(ReadWholeFile(kSource + "/README.md"))) {
    if (line.rfind("## ", 0) == 0) {
      if (section) break;
      section = line == "## Quick start";
    } else if (section && line.rfind("```", 0) == 0) {
      if (inside) break;
      inside = true;
    } else if (inside) {
      std::string command = line.substr(0, line.find('#'));
      while (!command.empty() && command.back() == ' ') command.pop_back();
      commands.push_back(command);
    }
  }
  return commands;
}

// What `make -n TARGET` would run, one command a line.
std::vector<std::string> MakeWouldRun(const std::string& target) {
  // Without the variables of a make that runs the tests (`make test-asan`
  // passes PRESET=asan down through MAKEFLAGS): what a user's own make runs.
  CommandResult r =
      Shell("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u PRESET make -s -n -C " + kSource + " " + target + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  return SplitLines(r.out);
}

// The words of a command line (no quoting: the quick start needs none).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

TEST(QuickStart, IsMakeRunAndMakeTest) {
  EXPECT_EQ(QuickStartCommands(), (std::vector<std::string>{"make run", "make test"}));
}

// `make run` builds the program's target alone, then starts a plot of the
// catalogue's Sirius: no question is asked.
TEST(QuickStart, MakeRunBuildsOnlyTheProgramAndPlotsSirius) {
  std::vector<std::string> run = MakeWouldRun("run");
  std::vector<std::string> builds, starts;
  for (const std::string& line : run) {
    if (line.find("cmake --build") != std::string::npos) builds.push_back(line);
    if (line.rfind("build/default/orbitplot", 0) == 0) starts.push_back(line);
  }
  EXPECT_EQ(builds, (std::vector<std::string>{"cmake --build --preset default --target orbitplot"}));
  ASSERT_EQ(starts.size(), 1u);
  std::vector<std::string> args = Words(starts[0]);
  args.erase(args.begin());
  EXPECT_EQ(args, (std::vector<std::string>{"plot", "--star", "Sirius"}));

  // Its draw log, nobody watching, from a fixed epoch: the positions are
  // those the catalogue's elements give.
  const std::string log = TempPath("quickstart.log");
  std::vector<std::string> watched = args;
  for (const char* word : {"--display=none", "--delay", "0", "--from", "2026", "--draw-log"})
    watched.push_back(word);
  watched.push_back(log);
  RunResult r = RunOrbitplotBinary(watched, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string drawn = ReadWholeFile(log);
  EXPECT_NE(drawn.find("c=15 \"SIRIUS\"\n"), std::string::npos);

  RunResult ephemeris = RunOrbitplotBinary(
      {"ephemeris", "--orb6", kSource + "/tests/data/orb6/orb6-formatted-2024.txt", "--star", "AGC 1AB",
       "--no-precession", "--at", "2026", "--csv"},
      "");
  ASSERT_EQ(ephemeris.exit_code, 0) << ephemeris.err;
  std::vector<std::string> fields = CsvFields(SplitLines(ephemeris.out).at(1));
  char theta[32], rho[32];
  std::snprintf(theta, sizeof theta, "\"%.1f\"", std::stod(fields.at(1)));
  std::snprintf(rho, sizeof rho, "\"%.3f\"", std::stod(fields.at(2)));
  // The first pass writes the year, theta and rho of 2026.
  size_t year = drawn.find("\"2026.00\"\n");
  ASSERT_NE(year, std::string::npos) << drawn;
  size_t at_theta = drawn.find(theta, year), at_rho = drawn.find(rho, year);
  size_t first_delay = drawn.find("Delay ", year);
  EXPECT_LT(at_theta, first_delay) << theta << " not drawn at 2026";
  EXPECT_LT(at_rho, first_delay) << rho << " not drawn at 2026";
}

}  // namespace
