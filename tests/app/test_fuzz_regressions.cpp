// Inputs the fuzz targets found or were seeded with, replayed through the
// same in-process drivers: the console reads (piped and typed) and the whole
// run on the headless display. Each case names the ending it must come to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_commands.h"
#include "platform/framebuffer.h"
#include "platform/graph.h"
#include "support.h"
#include "app/output/exit_codes.h"

namespace {

enum class Driver { kPipe, kKeys, kRun, kRunKeys, kEphemeris, kElementsFile, kObservations,
                    kOrb6, kLineReader, kFit, kCatalog };

fuzzing::Outcome Drive(Driver driver, const std::string& input) {
  switch (driver) {
    case Driver::kPipe: return fuzzing::RunConsoleReads(input, /*terminal=*/false);
    case Driver::kKeys: return fuzzing::RunConsoleReads(input, /*terminal=*/true);
    case Driver::kEphemeris: return fuzzing::RunEphemerisOptions(input);
    case Driver::kElementsFile: return fuzzing::RunElementsText(input);
    case Driver::kObservations: return fuzzing::RunObservationsText(input);
    case Driver::kOrb6: return fuzzing::RunOrb6Text(input);
    case Driver::kLineReader: return fuzzing::RunLineReader(input);
    case Driver::kFit: return fuzzing::RunFitMeasurements(input);
    case Driver::kCatalog: return fuzzing::RunCatalogListing(input);
    case Driver::kRunKeys: return fuzzing::RunWholeProgram(input, PlotView::kSky, /*terminal=*/true);
    case Driver::kRun: break;
  }
  return fuzzing::RunWholeProgram(input);
}

struct Case {
  const char* name;
  Driver driver;
  std::string input;
  int code;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FuzzRegression : public ::testing::TestWithParam<Case> {};

TEST_P(FuzzRegression, EndsAsDocumented) {
  const Case& c = GetParam();
  fuzzing::Outcome outcome;
  {
    QuietStdout quiet;
    outcome = Drive(c.driver, c.input);
  }
  EXPECT_EQ(outcome.broken, nullptr) << c.name << ": " << outcome.broken;
  EXPECT_EQ(outcome.code, c.code) << c.name;
}

std::string Answers(const std::string& period, const std::string& eccentricity,
                    const std::string& axis, const std::string& step) {
  return AnswerLines({period, "2000", eccentricity, axis, "60", "30", "45", "1990", step, "1991",
                      "0", "n", "Star", "1"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FuzzRegression,
    ::testing::Values(
        Case{"pipe_replies_of_each_kind", Driver::kPipe, "1.5\n1000\ny\nname\n2\n3\nn\nx\n\n", 0},
        Case{"pipe_comma_in_a_real", Driver::kPipe, "1,5\n", kErrorInvalidNumber},
        Case{"pipe_hex_whole_too_wide", Driver::kPipe, "0\n$100000000\n", kErrorInvalidNumber},
        Case{"pipe_input_ends_in_a_read", Driver::kPipe, "1.5\n", kExitEndOfInput},
        Case{"keys_edited_replies", Driver::kKeys, "12\x7f.5\r99\x08\x08" "9\rx\rab\x7f" "c\r1\r2\ry\rz\r\r", 0},
        Case{"keys_ctrl_c", Driver::kKeys, "1.5\r\x03", kExitCtrlBreak},
        Case{"keys_escape_sequences_swallowed", Driver::kKeys, "1\x1b[A.5\r2\x1bOP\ry\rn\r3\r4\ry\rn\r\r", 0},
        Case{"observations_plain_and_bad_row", Driver::kObservations, "2000 10 1\n2001 x 1\n",
             kExitSomeRowsFailed},
        Case{"observations_header_lacks_rho", Driver::kObservations, "epoch,theta\n", kExitUsage},
        Case{"observations_quadrant_and_far_epoch", Driver::kObservations,
             "date;pa;sep\n2001;190;0.5\nB1e308;1;1\n", 0},
        Case{"run_plain", Driver::kRun, Answers("10", "0.5", "1", "0.25"), 0},
        Case{"run_period_zero", Driver::kRun, Answers("0", "0.5", "1", "0.25"), kErrorDivisionByZero},
        Case{"run_axis_zero", Driver::kRun, Answers("10", "0.5", "0", "0.25"), kErrorDivisionByZero},
        Case{"run_eccentricity_one", Driver::kRun, Answers("10", "1", "1", "0.25"), kErrorInvalidFloatOp},
        // A step that moves the epoch by a hair: only a key ends the stepping.
        Case{"run_step_of_a_hair", Driver::kRun, Answers("10", "0.5", "1", "1e-12"), 0},
        // Found: the last answer ends at the end of input, not a line end,
        // and the last epoch lies 1e22 years on; a key still ends the
        // stepping.
        // Found: an orbit without a discoverer whose WDS column is not of
        // the usual form could not be asked for by the name it is listed
        // under.
        Case{"found_orb6_named_by_a_wds_column_of_another_form", Driver::kOrb6,
             ReadWholeFile(std::string(ORBITPLOT_SOURCE_DIR) +
                           "/fuzz/corpus/fuzz_orb6/found_named_by_a_wds_column_of_another_form"),
             kExitSomeRowsFailed},
        Case{"found_endless_stepping", Driver::kRun,
             "1e-3\n2000\n0.5\n1\n60\n30\n93\n1e12\n0.20\n12147483647e12\n0\nn\nTest Star\n1\x10", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The fuzz targets run the program many times in one process: a run must
// leave nothing behind that changes the next one. The same answers, after
// runs of other orbits (one ended by a run-time error, one erasing its
// marks), draw the same screen again.
TEST(FuzzHarness, ARunLeavesNothingBehindForTheNext) {
  const std::string answers = Answers("10", "0.5", "1", "0.25");
  std::vector<uint8_t> first, again;
  {
    QuietStdout quiet;
    EXPECT_EQ(Drive(Driver::kRun, answers).code, 0);
    first.assign(Screen().Data(), Screen().Data() + Framebuffer::kWidth * Framebuffer::kHeight);
    // Another orbit and name, ended at its first pass after the frame.
    EXPECT_EQ(Drive(Driver::kRun, AnswerLines({"0", "2000", "0.9", "3", "10", "100", "200", "1990",
                                               "0.25", "1991", "0", "n", "A much longer name", "1"}))
                  .code,
              kErrorDivisionByZero);
    // Another orbit again, its marks erased pass by pass.
    EXPECT_EQ(Drive(Driver::kRun, AnswerLines({"3", "1995", "0.2", "20", "150", "0", "0", "1990",
                                               "0.1", "1993", "0", "y", "Other", "90"}))
                  .code,
              0);
    EXPECT_EQ(Drive(Driver::kRun, answers).code, 0);
    again.assign(Screen().Data(), Screen().Data() + Framebuffer::kWidth * Framebuffer::kHeight);
  }
  ASSERT_FALSE(first.empty());
  size_t differing = 0;
  for (size_t k = 0; k < first.size(); ++k) differing += first[k] != again[k];
  EXPECT_EQ(differing, 0u) << "pixels that differ between the first and the repeated run";
  EXPECT_GT(Screen().CountNot(0), 0) << "the run drew nothing";
}

// Every seed and every committed finding of each target, through its driver:
// whatever the ending, it is a documented one and no invariant breaks.
struct CorpusDir {
  const char* target;
  Driver driver;
};

void PrintTo(const CorpusDir& c, std::ostream* os) { *os << c.target; }

class FuzzCorpus : public ::testing::TestWithParam<CorpusDir> {};

TEST_P(FuzzCorpus, EveryInputEndsAsDocumented) {
  namespace fs = std::filesystem;
  const CorpusDir& dir = GetParam();
  fs::path path = fs::path(ORBITPLOT_SOURCE_DIR) / "fuzz" / "corpus" / dir.target;
  ASSERT_TRUE(fs::is_directory(path)) << path;
  std::vector<std::string> failures;
  bool any = false;
  {
    QuietStdout quiet;
    for (const auto& entry : fs::directory_iterator(path)) {
      if (!entry.is_regular_file()) continue;
      any = true;
      fuzzing::Outcome outcome = Drive(dir.driver, ReadWholeFile(entry.path().string()));
      if (outcome.broken || !fuzzing::IsDocumentedExitCode(outcome.code))
        failures.push_back(entry.path().filename().string() + ": exit " +
                           std::to_string(outcome.code) + " " +
                           (outcome.broken ? outcome.broken : ""));
    }
  }
  EXPECT_TRUE(any) << "no inputs in " << path;
  for (const auto& f : failures) ADD_FAILURE() << dir.target << "/" << f;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         ::testing::Values(CorpusDir{"fuzz_console_pipe", Driver::kPipe},
                                           CorpusDir{"fuzz_console_keys", Driver::kKeys},
                                           CorpusDir{"fuzz_run", Driver::kRun},
                                           CorpusDir{"fuzz_run_keys", Driver::kRunKeys},
                                           CorpusDir{"fuzz_ephemeris_options", Driver::kEphemeris},
                                           CorpusDir{"fuzz_elements_file", Driver::kElementsFile},
                                           CorpusDir{"fuzz_observations", Driver::kObservations},
                                           CorpusDir{"fuzz_orb6", Driver::kOrb6},
                                           CorpusDir{"fuzz_line_reader", Driver::kLineReader},
                                           CorpusDir{"fuzz_fit", Driver::kFit},
                                           CorpusDir{"fuzz_catalog", Driver::kCatalog}),
                         [](const auto& info) { return std::string(info.param.target); });

}  // namespace
