// The fixed frame: geometry, scale, names, compass, and its run-time errors.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/run/frame.h"
#include "platform/runerror.h"
#include "support.h"

namespace {

struct LoggedRun {
  RunResult result;
  std::string log;
};

// A whole run of the real program with these fourteen answers, headless.
// The draw log comes through a pipe: a run that ends by a run-time error
// keeps no draw log file.
LoggedRun RunWithAnswers(const std::vector<std::string>& answers,
                         const std::vector<std::string>& extra_args = {}) {
  std::vector<std::string> args = {"--display=none"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  PipedLogRun piped = RunWithPipedDrawLog(args, AnswerLines(answers));
  LoggedRun run;
  run.result = piped.run;
  run.log = piped.log;
  return run;
}

// Answers for a run that draws the frame and no pass (first epoch after
// the last): P 10, T 2000, e, a, i 60, node 30, omega 0, name.
std::vector<std::string> FrameOnlyAnswers(const std::string& e, const std::string& a,
                                          const std::string& name = "alpha Cen 2") {
  return {"10", "2000", e, a, "60", "30", "0", "2001", "1", "2000", "0", "n", name, "1"};
}

// Runs `body`, which must end the program with a run-time error; returns
// the exit code and the report written on standard output.
template <typename Body>
std::pair<int, std::string> RunErrorOf(Body body) {
  testing::internal::CaptureStdout();
  int code = -1;
  try {
    body();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  return {code, testing::internal::GetCapturedStdout()};
}

// The whole frame on 640 x 480 for a = 2.5, e = 0.5 (omega 0, i 60: apparent
// eccentricity 0.901), every call at its place and in its order: centre
// (319, 239), title from x 219, name from x 249, the bar from 513 to 619 at
// y 459, and the compass letters beside the arms they name.
TEST(Frame, WholeFrameOn640x480) {
  LoggedRun run = RunWithAnswers(FrameOnlyAnswers("0.5", "2.5"));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err;
  EXPECT_NE(run.log.find("InitGraph driver=9 mode=2 maxx=639 maxy=479"), std::string::npos)
      << run.log;
  const std::vector<std::string> expected = {
      R"(OutTextXY 219 10 c=15 "BINARY STAR SIMULATION OF")",
      R"(OutTextXY 249 20 c=15 "ALPHA CEN 2")",
      R"(OutTextXY 20 40 c=15 "YEAR")",
      "OutTextXY 20 60 c=15 \"THETA (DEG.)\"",
      "OutTextXY 20 80 c=15 \"RHO (ARCSECS)\"",
      R"(OutTextXY 20 100 c=15 "APP. ECCENTRICITY")",
      R"(OutTextXY 20 110 c=15 "0.901")",
      "Circle 319 239 2 c=15",
      "Line 513 459 619 459 c=15",
      "Line 619 460 619 458 c=15",
      "Line 513 460 513 458 c=15",
      R"(OutTextXY 489 439 c=15 "2.00")",
      R"(OutTextXY 539 439 c=15 "arc seconds")",
      "Line 609 30 609 70 c=15",
      "Line 609 30 569 30 c=15",
      "Line 569 30 571 32 c=15",
      "Line 569 30 571 28 c=15",
      "Line 609 70 607 68 c=15",
      "Line 609 70 611 68 c=15",
      R"(OutTextXY 607 78 c=15 "W")",
      R"(OutTextXY 560 28 c=15 "S")",
  };
  EXPECT_EQ(DrawingLines(run.log), expected);
}

// The sky view names the same two arms for north up, east left.
TEST(Frame, SkyViewNamesTheArmsSouthAndEast) {
  LoggedRun run = RunWithAnswers(FrameOnlyAnswers("0.5", "2.5"), {"--view=sky"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err;
  std::vector<std::string> lines = DrawingLines(run.log);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], R"(OutTextXY 607 78 c=15 "S")");
  EXPECT_EQ(lines[lines.size() - 1], R"(OutTextXY 560 28 c=15 "E")");
}

// A small orbit gets a bar in hundredths: a = 0.05, e = 0.5 gives 0.05
// arcseconds over 133 pixels, from x 486.
TEST(Frame, SmallOrbitBarInHundredths) {
  LoggedRun run = RunWithAnswers(FrameOnlyAnswers("0.5", "0.05"));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err;
  std::vector<std::string> lines = DrawingLines(run.log);
  ASSERT_EQ(lines.size(), 21u) << run.log;
  EXPECT_EQ(lines[8], "Line 486 459 619 459 c=15");
  EXPECT_EQ(lines[10], "Line 486 460 486 458 c=15");
  EXPECT_EQ(lines[11], R"(OutTextXY 489 439 c=15 "0.05")");
}

struct ScaleCase {
  const char* name;
  Real a, e;
  Real arcsec;
  int pixels;
  const char* text;
};

const ScaleCase kScaleCases[] = {
    {"a 2.5 e 0.5: whole arcseconds", 2.5, 0.5, 2, 106, "2.00"},
    {"a 1 takes tenths", 1, 0.5, 1, 133, "1.00"},
    {"a 0.75 gives 0.7", 0.75, 0.5, 0.7, 124, "0.70"},
    {"a 0.7: ten times a is 7 in double", 0.7, 0, 0.7, 199, "0.70"},
    {"a 123.4: text cut to 5", 123.4, 0.5, 123, 132, "123.0"},
    {"a 1.0000001: whole arcseconds", 1.0000001, 0, 1, 199, "1.00"},
    {"a 0.1: tenths still fit", 0.1, 0.5, 0.1, 133, "0.10"},
    {"a 0.05: hundredths", 0.05, 0.5, 0.05, 133, "0.05"},
    {"a 0.0123: hundredths", 0.0123, 0.2, 0.01, 135, "0.01"},
    {"a 0.005: thousandths", 0.005, 0.5, 0.005, 133, "0.005"},
    {"a 0.0001: the finest label of 6 characters", 0.0001, 0, 0.0001, 199, "0.0001"},
    {"a 0.00005: no label fits, the plain rule stays", 0.00005, 0, 0, 0, "0.00"},
    {"negative a below 0.1 in magnitude", -0.05, 0.5, -0.05, 133, "-0.05"},
};

TEST(ComputeScale, CasesOn640x480) {
  for (const auto& c : kScaleCases) {
    Scale scale = ComputeScale(c.a, c.e, 199);
    EXPECT_NEAR(scale.arcsec, c.arcsec, 1e-15) << "case '" << c.name << "'";
    EXPECT_EQ(scale.pixels, c.pixels) << "case '" << c.name << "'";
    EXPECT_EQ(scale.text, c.text) << "case '" << c.name << "'";
  }
}

struct ScaleErrorCase {
  const char* name;
  Real a, e;
  int code;
  const char* report;
};

const ScaleErrorCase kScaleErrorCases[] = {
    {"a = 0 divides by zero", 0, 0.5, 200, "Runtime error 200 at 0002:0040.\n"},
    {"e = -1 divides by zero", 2, -1, 200, "Runtime error 200 at 0002:0040.\n"},
    {"a of 2^31 arcseconds", 2147483648.0, 0.5, 207, "Runtime error 207 at 0002:0020.\n"},
    {"a just below 2^31 still truncates", 2147483647.5, -2, 0, ""},
    {"ten times a below -2^31", -3e8, 0.5, 207, "Runtime error 207 at 0002:0030.\n"},
    {"a bar too long for 32 bits", 1, -0.9999999999, 207, "Runtime error 207 at 0002:0050.\n"},
};

TEST(ComputeScale, RunTimeErrors) {
  for (const auto& c : kScaleErrorCases) {
    auto [code, report] = RunErrorOf([&] { ComputeScale(c.a, c.e, 199); });
    EXPECT_EQ(code, c.code == 0 ? -1 : c.code) << "case '" << c.name << "'";
    EXPECT_EQ(report, c.report) << "case '" << c.name << "'";
  }
}

// With a = 0 the labels and the primary are on the screen before the report.
TEST(Frame, ZeroAxisStopsAfterThePrimary) {
  LoggedRun run = RunWithAnswers(FrameOnlyAnswers("0.5", "0"));
  EXPECT_EQ(run.result.exit_code, 200);
  EXPECT_NE(run.result.out.find("Runtime error 200 at 0002:0040.\n"), std::string::npos)
      << run.result.out;
  std::vector<std::string> lines = DrawingLines(run.log);
  ASSERT_FALSE(lines.empty()) << run.log;
  EXPECT_EQ(lines.back(), "Circle 319 239 2 c=15");
  EXPECT_EQ(lines.size(), 8u) << run.log;
}

TEST(UpperCaseName, OnlyLettersAToZChange) {
  struct {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"alpha Cen 2", "ALPHA CEN 2"},
      {"", ""},
      {"`az{", "`AZ{"},  // the codes next to a and z stay
      {"  eta Cas", "  ETA CAS"},
      {"\xe9t\xe9", "\xe9T\xe9"},  // codes above 127 stay
  };
  for (const auto& c : cases) EXPECT_EQ(UpperCaseName(c.typed), c.shown) << c.typed;
}

TEST(Frame, EmptyNameShowsNothingUnderTheTitle) {
  LoggedRun run = RunWithAnswers(FrameOnlyAnswers("0.5", "2.5", ""));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err;
  std::vector<std::string> lines = DrawingLines(run.log);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], R"(OutTextXY 249 20 c=15 "")");
}

TEST(TruncChecked, DropsTheFractionWithinTheSigned32BitRange) {
  struct {
    Real value;
    int32_t expected;
  } in_range[] = {
      {-49.366, -49}, {46.457, 46}, {-0.9, 0}, {2147483647.9, 2147483647},
      {-2147483647.9, -2147483647},
  };
  for (const auto& c : in_range) EXPECT_EQ(TruncChecked(c.value, 0x0009'0001), c.expected) << c.value;

  // 2^31 or more in size, though -2^31 itself would fit.
  for (Real bad : {2147483648.0, -2147483648.0, -2147483648.9, 1e300, std::numeric_limits<Real>::infinity(),
                   std::numeric_limits<Real>::quiet_NaN()}) {
    auto [code, report] = RunErrorOf([&] { TruncChecked(bad, 0x0009'0001); });
    EXPECT_EQ(code, 207) << bad;
    EXPECT_EQ(report, "Runtime error 207 at 0009:0001.\n") << bad;
  }
}

TEST(Low16, KeepsTheLow16BitsAsASignedValue) {
  struct {
    int64_t value;
    int16_t expected;
  } cases[] = {{319, 319}, {32768, -32768}, {65536 + 5, 5}, {-32769, 32767}, {-1, -1},
               {2147483647LL + 319, 318}};
  for (const auto& c : cases) EXPECT_EQ(Low16(c.value), c.expected) << c.value;
}

}  // namespace
