// The apparent position through the real binary's draw log: the companion
// across the line of nodes, and nearly parabolic orbits stepped to the end.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

struct HeadlessRun {
  RunResult run;
  std::vector<std::string> log;
};

HeadlessRun RunWithAnswers(const std::vector<std::string>& answers) {
  HeadlessRun h;
  const std::string log = TempPath("draw.log");
  h.run = RunOrbitplotBinary({"--display=none", "--draw-log", log}, AnswerLines(answers), InputKind::kFile, 60);
  h.log = SplitLines(ReadWholeFile(log));
  return h;
}

bool HasLine(const std::vector<std::string>& log, const std::string& line) {
  for (const auto& l : log)
    if (l == line) return true;
  return false;
}

TEST(ApparentPositionRun, CompanionAcrossTheNodesIsNotDrawnOnThePrimary) {
  // Omega = 90 at 2000 and 2010: the companion stands at a (1 - e) cos i =
  // 0.25 arcseconds, straight across the line of nodes.
  const HeadlessRun h = RunWithAnswers(
      {"10", "2000", "0.5", "1", "60", "30", "90", "2000", "10", "2010", "0", "n", "Across", "1"});
  ASSERT_EQ(h.run.exit_code, 0) << h.run.out << h.run.err;
  EXPECT_TRUE(HasLine(h.log, "OutTextXY 20 90 c=15 \"0.250\"")) << "no separation of 0.250 shown";
  int marks = 0;
  for (const auto& line : h.log) {
    std::istringstream in(line);
    std::string word;
    int x = 0, y = 0, r = 0;
    if (!(in >> word >> x >> y >> r) || word != "Circle" || (x == 319 && y == 239)) continue;
    ++marks;
    const double pixels = std::hypot(x - 319, y - 239);
    EXPECT_GT(pixels, 20) << "companion drawn at " << x << " " << y << ", next to the primary";
  }
  EXPECT_GT(marks, 0) << "no companion mark in the draw log";
}

TEST(ApparentPositionRun, NearlyParabolicOrbitsRunToTheLastEpoch) {
  // 0.9999 is where Newton's method from E = M runs off to infinity
  // (M = 337.4); each run steps a whole period in 1001 epochs.
  for (const std::string e : {"0.98", "0.9999", "0.999999999"}) {
    const HeadlessRun h = RunWithAnswers(
        {"10", "2000", e, "1", "60", "30", "45", "2000", "0.01", "2010", "0", "n", "Eccentric", "1"});
    EXPECT_FALSE(h.run.timed_out) << "e " << e;
    EXPECT_EQ(h.run.exit_code, 0) << "e " << e << ": " << h.run.out << h.run.err;
    EXPECT_TRUE(HasLine(h.log, "OutTextXY 20 50 c=15 \"2010.00\"")) << "e " << e << ": last epoch not reached";
  }
}

}  // namespace
