// Whole scripted runs of the real program against their recorded draw logs.
//
// Each case is tests/golden/NAME.answers (the fourteen answers), an optional
// NAME.args (extra options, one a line) and NAME.log (the draw log of a good
// run). The logs change only through scripts/update_golden.sh, after the new
// log has been looked over; this test never writes them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string kGoldenDir = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/golden/";

struct GoldenCase {
  const char* name;
  const char* what;
};

const GoldenCase kGoldenCases[] = {
    {"traced", "marks kept: the companion traces the apparent orbit over one period"},
    {"moving", "a small y: one mark moves from epoch to epoch, with both notes"},
    {"sky", "marks kept in the sky view, north up and east left"},
};

// The first line where two logs part, as a readable message; empty if none.
std::string FirstDifference(const std::vector<std::string>& expected,
                            const std::vector<std::string>& got) {
  size_t n = std::max(expected.size(), got.size());
  for (size_t i = 0; i < n; ++i) {
    const std::string want = i < expected.size() ? expected[i] : "(end of log)";
    const std::string have = i < got.size() ? got[i] : "(end of log)";
    if (want != have)
      return "line " + std::to_string(i + 1) + ":\n  expected: " + want + "\n  got:      " + have;
  }
  return "";
}

class GoldenRun : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, DrawLogMatchesLineByLine) {
  const GoldenCase& c = GetParam();
  std::string base = kGoldenDir + c.name;
  std::string answers = ReadWholeFile(base + ".answers");
  std::vector<std::string> expected = SplitLines(ReadWholeFile(base + ".log"));
  ASSERT_FALSE(answers.empty()) << "missing " << base << ".answers";
  ASSERT_FALSE(expected.empty()) << "missing " << base << ".log: run scripts/update_golden.sh";

  std::string log_path = TempPath("draw.log");
  std::vector<std::string> args = {"--display=none", "--draw-log", log_path};
  for (const auto& arg : SplitLines(ReadWholeFile(base + ".args")))
    if (!arg.empty()) args.push_back(arg);

  RunResult result = RunOrbitplotBinary(args, answers);
  ASSERT_EQ(result.exit_code, 0) << c.what << "\n" << result.out << result.err;
  std::vector<std::string> got = SplitLines(ReadWholeFile(log_path));
  EXPECT_EQ(FirstDifference(expected, got), "") << c.name << " (" << c.what << ")";
}

INSTANTIATE_TEST_SUITE_P(Runs, GoldenRun, testing::ValuesIn(kGoldenCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
