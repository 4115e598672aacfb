// Measurements on the plot, through the real binary's draw log: each one a
// cross and its O - C line, drawn once between the frame and the stepping,
// where the companion's own mark stands at that epoch; the sky view; the
// quadrant case's colour; a measurement far off the screen; the file's bad
// rows; the interactive run; and nothing at all without the option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// A run of four passes of a tilted orbit, so that the companion's marks
// stand at known epochs: 2000, 2001, 2002 and 2003.
const std::vector<std::string> kOrbit = {
    "--period", "10", "--periastron", "2000", "--eccentricity", "0.5", "--axis", "1",
    "--inclination", "60", "--node", "30", "--longitude", "45",
    "--from", "2000", "--to", "2003", "--step", "1", "--delay", "0"};

std::string DrawLog(const std::vector<std::string>& args, const std::string& input, RunResult& run) {
  std::string log = TempPath("marks.log");
  run = RunOrbitplotBinary(Join(args, {"--display=none", "--draw-log", log}), input);
  return ReadWholeFile(log);
}

// The draw log's calls between the frame (its last call is the compass's
// letter at (MaxX - 79, 28)) and the first pass (its primary's Circle).
std::vector<std::string> BetweenFrameAndStepping(const std::string& log) {
  std::vector<std::string> lines = DrawingLines(log);
  size_t k = 0;
  while (k < lines.size() && lines[k].rfind("OutTextXY 560 28 ", 0) != 0) ++k;
  std::vector<std::string> between;
  for (++k; k < lines.size() && lines[k].rfind("Circle", 0) != 0; ++k) between.push_back(lines[k]);
  return between;
}

// The companion's mark of each pass, "Circle X Y 2 c=15", in order.
std::vector<std::string> CompanionCircles(const std::string& log) {
  std::vector<std::string> circles;
  for (const std::string& line : DrawingLines(log))
    if (line.rfind("Circle", 0) == 0 && line.rfind("Circle 319 239 ", 0) != 0) circles.push_back(line);
  return circles;
}

// "Circle X Y 2 c=15" -> "X Y".
std::string PointOf(const std::string& circle) {
  size_t first = circle.find(' ') + 1;
  size_t second = circle.find(' ', circle.find(' ', first) + 1);
  return circle.substr(first, second - first);
}

// A measurement exactly where the orbit puts the companion is an O - C line
// of one point on the companion's mark, then its cross around it, in either
// view.
TEST(ObservationMarks, StandWhereTheCompanionStandsAtTheirEpoch) {
  for (const char* view : {"--view=program", "--view=sky"}) {
    SCOPED_TRACE(view);
    RunResult eph = RunOrbitplotBinary(
        {"ephemeris", "--period", "10", "--periastron", "2000", "--eccentricity", "0.5", "--axis",
         "1", "--inclination", "60", "--node", "30", "--longitude", "45", "--from", "2001", "--to",
         "2002", "--step", "1", "--csv"},
        "");
    std::vector<std::string> rows = SplitLines(eph.out);
    ASSERT_EQ(rows.size(), 3u) << eph.out;
    std::string observations = "epoch,theta,rho\n" + rows[1].substr(0, rows[1].rfind(',')) + "\n" +
                               rows[2].substr(0, rows[2].rfind(',')) + "\n";
    std::string path = WriteTempFile("on.csv", observations);
    RunResult run;
    std::string log = DrawLog(Join(Join({"plot"}, kOrbit), {view, "--observations", path}), "", run);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> circles = CompanionCircles(log);
    ASSERT_EQ(circles.size(), 4u);
    std::vector<std::string> expected;
    for (int pass : {1, 2}) {
      std::string p = PointOf(circles[static_cast<size_t>(pass)]);
      int x, y;
      ASSERT_EQ(std::sscanf(p.c_str(), "%d %d", &x, &y), 2) << p;
      char text[200];
      expected.push_back("SetColor 12");
      std::snprintf(text, sizeof text, "Line %d %d %d %d c=12", x, y, x, y);
      expected.push_back(text);
      expected.push_back("SetColor 14");
      std::snprintf(text, sizeof text, "Line %d %d %d %d c=14", x - 3, y, x + 3, y);
      expected.push_back(text);
      std::snprintf(text, sizeof text, "Line %d %d %d %d c=14", x, y - 3, x, y + 3);
      expected.push_back(text);
    }
    expected.push_back("SetColor 15");
    EXPECT_EQ(BetweenFrameAndStepping(log), expected) << log;
  }
}

TEST(ObservationMarks, QuadrantCaseAndAMeasurementFarOff) {
  RunResult eph = RunOrbitplotBinary(
      {"ephemeris", "--period", "10", "--periastron", "2000", "--eccentricity", "0.5", "--axis", "1",
       "--inclination", "60", "--node", "30", "--longitude", "45", "--at", "2001", "--csv"},
      "");
  std::vector<std::string> row = SplitLines(eph.out);
  ASSERT_EQ(row.size(), 2u);
  double theta = 0, rho = 0;
  ASSERT_EQ(std::sscanf(row[1].c_str(), "%*[^,],%lf,%lf", &theta, &rho), 2) << row[1];
  char text[300];
  std::snprintf(text, sizeof text, "2001 %.10f %.10f\n2001 %.10f 1e6\n", theta + 180, rho, theta);
  RunResult run;
  std::string log = DrawLog(
      Join(Join({"plot"}, kOrbit), {"--observations", WriteTempFile("far.txt", text)}), "", run);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> between = BetweenFrameAndStepping(log);
  // The flipped one: its line through the primary, its cross light magenta.
  ASSERT_GE(between.size(), 5u) << log;
  EXPECT_EQ(between[2], "SetColor 13");
  // The one a million arcseconds out: a line to the margin beyond the
  // screen, and no cross.
  ASSERT_EQ(between.size(), 8u) << log;
  EXPECT_EQ(between[5], "SetColor 12");
  int x1, y1, x2, y2;
  ASSERT_EQ(std::sscanf(between[6].c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2), 4) << between[6];
  EXPECT_TRUE(x2 <= -640 || x2 >= 1280 || y2 <= -480 || y2 >= 960) << between[6];
  EXPECT_EQ(between[7], "SetColor 15");
}

TEST(ObservationMarks, BadRowsAreReportedAndTheRunEndsWithFive) {
  std::string path = WriteTempFile("bad.csv", "epoch,theta,rho\n2001,10,0.5\n2002,ten,0.5\n");
  RunResult run;
  std::string log = DrawLog(Join(Join({"plot"}, kOrbit), {"--observations", path}), "", run);
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.err, "orbitplot plot: " + path + ":3: theta: 'ten' is not a number; row skipped\n");
  EXPECT_EQ(BetweenFrameAndStepping(log).size(), 6u) << "the good row is drawn";

  RunResult header;
  std::string none = DrawLog(
      Join(Join({"plot"}, kOrbit), {"--observations", WriteTempFile("h.csv", "epoch,theta\n")}), "", header);
  EXPECT_EQ(header.exit_code, 2);
  EXPECT_EQ(none, "") << "graphics never started";
}

// The rows of the star the run is about, from a file of several.
TEST(ObservationMarks, OnlyTheStarOfTheRunFromAFileOfSeveral) {
  std::string path = WriteTempFile("two.csv",
                               "star,epoch,theta,rho\nA,2001,10,0.5\nB,2001,20,0.5\nb,2002,30,0.5\n");
  RunResult run;
  std::string log = DrawLog(Join(Join({"plot"}, kOrbit), {"--name", "b", "--observations", path}), "", run);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(BetweenFrameAndStepping(log).size(), 11u) << "two measurements of B";
  RunResult other;
  DrawLog(Join(Join({"plot"}, kOrbit), {"--name", "C", "--observations", path}), "", other);
  EXPECT_EQ(other.exit_code, 0);
  EXPECT_NE(other.err.find("no measurements of 'C' among the 2 stars"), std::string::npos) << other.err;
}

TEST(ObservationMarks, InTheInteractiveRunAsAnOption) {
  std::string path = WriteTempFile("run.txt", "# epoch theta rho\n2001 100 0.8\n");
  const std::string answers =
      AnswerLines({"10", "2000", "0.5", "1", "60", "30", "45", "2000", "1", "2003", "0", "n", "Star", "5"});
  RunResult with, without;
  std::string marked = DrawLog({"--observations", path}, answers, with);
  std::string plain = DrawLog({}, answers, without);
  ASSERT_EQ(with.exit_code, 0) << with.err;
  ASSERT_EQ(without.exit_code, 0);
  std::vector<std::string> between = BetweenFrameAndStepping(marked);
  ASSERT_EQ(between.size(), 6u) << marked;
  EXPECT_EQ(between[0], "SetColor 12");
  // Take the marks away and the rest is the run without them.
  std::vector<std::string> rest = DrawingLines(marked);
  auto frame_end = std::find_if(rest.begin(), rest.end(), [](const std::string& line) {
    return line.rfind("OutTextXY 560 28 ", 0) == 0;
  });
  ASSERT_NE(frame_end, rest.end());
  rest.erase(frame_end + 1, frame_end + 1 + static_cast<long>(between.size()));
  EXPECT_EQ(rest, DrawingLines(plain));

  RunResult from_input = RunOrbitplotBinary({"--observations", "-", "--display=none"}, answers);
  EXPECT_EQ(from_input.exit_code, 2);
  EXPECT_NE(from_input.err.find("--observations cannot read standard input"), std::string::npos)
      << from_input.err;
}

}  // namespace
