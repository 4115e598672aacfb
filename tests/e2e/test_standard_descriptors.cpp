// Runs started with standard input, output or error closed (`<&-`, `>&-`,
// `2>&-`): the program opens /dev/null in their place first thing, so a
// draw log, a recording or the console's own pipe never becomes one of them.
// Each run draws what the same run with that descriptor on /dev/null draws,
// ends with the same code, and never hangs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string kAnswers = std::string(ORBITPLOT_SOURCE_DIR) + "/docs/sample-answers.txt";

const std::vector<std::string> kPlot = {"plot",   "--period", "50",     "--periastron", "1994.5", "--eccentricity",
                                        "0.5",    "--axis",   "7",      "--inclination", "136",   "--node",
                                        "45",     "--longitude", "149", "--from",        "1994.5", "--delay", "0"};

TEST(ClosedStandardDescriptors, RunsAsWithThemOnDevNull) {
  const std::string answers = ReadWholeFile(kAnswers);
  const struct {
    const char* name;
    int closed;
    std::vector<std::string> args;
    std::string input;  // for the run with the descriptor open
  } cases[] = {
      // The prompts went into the draw log.
      {"the dialogue, output closed", 1, {}, answers},
      // The console read its own wake-up pipe for ever.
      {"plot, input closed", 0, Join(kPlot, {"--step", "5", "--to", "2000"}), ""},
      // "the recording stops" went into the middle of the draw log.
      {"plot past the recording's last frame, error closed", 2,
       Join(kPlot, {"--step", "0.01", "--to", "2015", "--record", TempPath("run.gif")}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = TempPath("closed.log"), open_log = TempPath("open.log");
    ChildSetup closed;
    closed.closed[c.closed] = true;
    RunResult with_open = RunOrbitplotBinary(Join(c.args, {"--display=none", "--draw-log", open_log}), c.input);
    RunResult with_closed = RunOrbitplotBinary(closed, Join(c.args, {"--display=none", "--draw-log", log}),
                                               c.closed == 0 ? "" : c.input);
    ASSERT_FALSE(with_closed.timed_out);
    EXPECT_EQ(with_closed.exit_code, with_open.exit_code) << with_closed.err;
    EXPECT_EQ(ReadWholeFile(log), ReadWholeFile(open_log));
    if (c.closed == 1) {
      EXPECT_EQ(with_closed.out, "");
    }
    if (c.closed == 2) {
      EXPECT_EQ(with_closed.err, "");
    }
  }
}

// On a closed input, with nothing else opened before the console, the
// dialogue and plot's last wait read the console's wake-up pipe for ever;
// now they end as at the end of their input.
TEST(ClosedStandardDescriptors, AClosedInputIsTheEndOfInput) {
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"--display=none"}, 3, "orbitplot: input ended before the answer to question 1\n"},
      {Join(kPlot, {"--step", "5", "--to", "2000", "--display=none"}), 0, ""},
  };
  ChildSetup closed;
  closed.closed[0] = true;
  for (const auto& c : cases) {
    RunResult r = RunOrbitplotBinary(closed, c.args, "");
    ASSERT_FALSE(r.timed_out) << c.args[0];
    EXPECT_EQ(r.exit_code, c.code) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
}

}  // namespace
