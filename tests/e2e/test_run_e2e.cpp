// The whole run through the real binary: pass counts, the stepping loop's
// tests, the ways a run ends and the command line.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gif_recorder.h"
#include "support.h"

namespace {

// Checks the built orbitplot program from outside, by its exit code, what it prints and the
// drawing calls it logs. Elements holds default replies, a test changes the few it is about,
// Answers puts them in the order of the questions, and RunHeadless feeds them to the program and
// returns the result together with its draw log. The tests of the command line pass options
// directly and give answers only where the dialogue could be reached. Several tests also check
// what is left on disk after a failure.
struct Elements {
  std::string first = "1990", step = "0.25", last = "1991";
  std::string eccentricity = "0.5", period = "10", axis = "1";
  std::string clear = "n";
};

// The position of a reply decides which question it answers, so these fourteen must keep the
// dialogue's order; one left out would shift those after it.
std::string Answers(const Elements& e) {
  return AnswerLines({e.period, "2000", e.eccentricity, e.axis, "60", "30", "45", e.first, e.step,
                      e.last, "0", e.clear, "Test Star", "1"});
}

// Runs headless with a draw log; returns the run and the log.
struct Headless {
  RunResult run;
  std::string log;
};

Headless RunHeadless(const std::string& input, InputKind kind = InputKind::kFile) {
  Headless h;
  std::string log = TempPath("draw.log");
  h.run = RunOrbitplotBinary({"--display=none", "--draw-log", log}, input, kind);
  // Read only once the program has ended, so that the log is complete.
  h.log = ReadWholeFile(log);
  return h;
}

// Takes one Delay line in the log as one pass. The default elements step through 1990, 1990.25,
// 1990.5, 1990.75 and 1991, which makes 5.
int Passes(const std::string& log) { return CountLinesStartingWith(log, "Delay "); }

struct PassCase {
  // Also the suffix of the test's name, so it must be unique and keep to letters, digits and
  // underscores, as GoogleTest requires.
  const char* name;
  // The epochs stay text because they are typed as replies: 0.1 and 1e-20 go through the program's
  // own number reading.
  const char* first;
  const char* step;
  const char* last;
  int passes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PassCase.
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class PassCount : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassCount, EpochsRunFromFirstToLastByAddition) {
  const PassCase& c = GetParam();
  Elements e;
  e.first = c.first;
  e.step = c.step;
  e.last = c.last;
  Headless h = RunHeadless(Answers(e));
  ASSERT_EQ(h.run.exit_code, 0) << h.run.out << h.run.err;
  EXPECT_EQ(Passes(h.log), c.passes) << c.name;
  // Holds for a run of no passes too: graphics are closed once however many epochs were drawn.
  EXPECT_EQ(CountLinesStartingWith(h.log, "CloseGraph"), 1);
}

// In exact arithmetic fifths would make 6 passes, 1990 to 1991 inclusive; 5 are expected because
// the fifth addition lands just above 1991. Tenths and twentieths do reach the last epoch, with 10
// and 20 additions after the first pass. A step of 1e-20 vanishes when added to 1990, so that
// epoch stands still just as with a step of zero.
INSTANTIATE_TEST_SUITE_P(
    Runs, PassCount,
    ::testing::Values(PassCase{"quarters", "1990", "0.25", "1991", 5},
                      PassCase{"first_after_last", "1991", "0.25", "1990", 0},
                      PassCase{"first_equals_last", "1990", "0.25", "1990", 1},
                      // 0.2, 0.1 and 0.05 have no exact binary form: the sums
                      // decide whether 1991 itself is reached.
                      PassCase{"fifths", "1990", "0.2", "1991", 5},
                      PassCase{"tenths", "1990", "0.1", "1991", 11},
                      PassCase{"twentieths", "1990", "0.05", "1991", 21},
                      // Nothing can stop these but the end-of-input rule.
                      PassCase{"zero_step", "1990", "0", "1991", 1},
                      PassCase{"negative_step", "1990", "-1", "1991", 1},
                      PassCase{"step_too_small", "1990", "1e-20", "1991", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Run, KeyTypedAheadStopsTheSteppingBeforeTheFirstPass) {
  // The dialogue uses up its own fourteen lines, so the extra one is already waiting as a key when
  // the stepping begins. Without it the same elements make 5 passes.
  Headless h = RunHeadless(Answers(Elements{}) + "x\n");
  ASSERT_EQ(h.run.exit_code, 0) << h.run.out << h.run.err;
  EXPECT_EQ(Passes(h.log), 0);
  EXPECT_EQ(CountLinesStartingWith(h.log, "CloseGraph"), 1);
}

TEST(Run, PipedAnswersWithCarriageReturnsRunLikeAFile) {
  std::string answers = Answers(Elements{});
  std::string crlf;
  // Turns each line end into CR LF. The result must be the 5 passes of the plain file, so no
  // carriage return may end up in a reply.
  for (char c : answers) crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
  Headless h = RunHeadless(crlf, InputKind::kPipe);
  ASSERT_EQ(h.run.exit_code, 0) << h.run.out << h.run.err;
  EXPECT_EQ(Passes(h.log), 5);
}

TEST(Run, EndOfInputDuringTheDialogueIsAClearErrorNotAHang) {
  // Three replies answer three questions, so the input ends at the fourth, the number the message
  // must name.
  RunResult r = RunOrbitplotBinary({"--display=none"}, "10\n2000\n0.5\n");
  EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
  EXPECT_FALSE(r.timed_out);
  EXPECT_NE(r.err.find("question 4"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Runtime error"), std::string::npos);
}

TEST(Run, AReplyThatIsNotANumberIsRuntimeError106) {
  // A decimal comma must be refused as a whole, not read as 1 or as 1.5.
  RunResult r = RunOrbitplotBinary({}, "1,5\n");
  EXPECT_EQ(r.exit_code, 106);
  EXPECT_NE(r.out.find("\nRuntime error 106 at "), std::string::npos) << r.out;
}

struct EccentricityCase {
  const char* reply;
  const char* shown;
};

void PrintTo(const EccentricityCase& c, std::ostream* os) { *os << c.reply; }

class EccentricityOutOfRange : public ::testing::TestWithParam<EccentricityCase> {};

// The bound itself is out of range, hence the case of exactly 1. A negative value gets the same
// wording, and the message repeats the value given.
TEST_P(EccentricityOutOfRange, EndsBeforeGraphicsWith207) {
  Elements e;
  e.eccentricity = GetParam().reply;
  Headless h = RunHeadless(Answers(e));
  EXPECT_EQ(h.run.exit_code, 207) << h.run.out << h.run.err;
  EXPECT_NE(h.run.err.find(std::string("less than 1, got ") + GetParam().shown),
            std::string::npos)
      << h.run.err;
  EXPECT_NE(h.run.out.find("Runtime error 207 at "), std::string::npos) << h.run.out;
  EXPECT_EQ(h.log.find("InitGraph"), std::string::npos) << "graphics started: " << h.log;
}

INSTANTIATE_TEST_SUITE_P(Run, EccentricityOutOfRange,
                         ::testing::Values(EccentricityCase{"1.2", "1.2"},
                                           EccentricityCase{"1", "1"},
                                           EccentricityCase{"-0.1", "-0.1"}));

TEST(Run, PeriodZeroIsDivisionByZeroInTheFirstPass) {
  Elements e;
  // The dialogue accepts a zero period; the run fails only when the first pass computes with it.
  e.period = "0";
  // Through a pipe: a run that ends by a run-time error keeps no draw log file.
  PipedLogRun h = RunWithPipedDrawLog({"--display=none"}, Answers(e));
  EXPECT_EQ(h.run.exit_code, 200) << h.run.out << h.run.err;
  EXPECT_NE(h.run.out.find("Runtime error 200 at "), std::string::npos) << h.run.out;
  // The frame is drawn and the first pass redraws the primary; no mark follows.
  std::vector<std::string> lines = SplitLines(h.log);
  // Calling back() on an empty vector is undefined, so this has to stop the test first.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Circle 319 239 2 c=15") << h.log;
}

TEST(CommandLine, HelpAndVersionAnswerAndExitZero) {
  RunResult help = RunOrbitplotBinary({"--help"}, "");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: orbitplot"), std::string::npos) << help.out;
  RunResult version = RunOrbitplotBinary({"--version"}, "");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.out.find("displays: "), std::string::npos) << version.out;
}

TEST(CommandLine, HelpOrVersionThatCannotBeWrittenIsSaidWithExitFour) {
  for (const char* args : {"--help", "--version", "ephemeris --help"}) {
    std::string err_path = TempPath("err.txt");
    // Opening /dev/full succeeds but writing to it fails with "No space left on device", so the
    // error shows up only when the output is written. The shell does the redirecting, and standard
    // error goes to a file to be read afterwards.
    std::string command = std::string(ORBITPLOT_BIN) + " " + args + " >/dev/full 2>" + err_path;
    int status = std::system(command.c_str());
    // WEXITSTATUS means something only for a normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 4) << args;
    EXPECT_NE(ReadWholeFile(err_path).find("cannot write the output: No space left on device"),
              std::string::npos)
        << args << ": " << ReadWholeFile(err_path);
  }
}

TEST(CommandLine, UnknownOptionIsUsageAndExitTwo) {
  // An unknown option, an unknown display, an option without its value and an unknown view all end
  // the same way.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, {"--display=paper"}, {"--draw-log"},
        {"--view=upside-down"}}) {
    RunResult r = RunOrbitplotBinary(args, "");
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_NE(r.err.find("(orbitplot --help lists the options)"), std::string::npos) << args[0];
    EXPECT_TRUE(r.out.empty()) << args[0];
  }
}

TEST(CommandLine, TwoOutputsNamingOneFileAreRefusedBeforeAnythingIsWritten) {
  std::string picture = TempPath("out.png");
  { std::ofstream(picture) << "an older picture"; }
  size_t slash = picture.rfind('/');
  // Turns dir/out.png into dir/./out.png: another text for the same file, which comparing the
  // strings would miss.
  std::string same_by_another_path = picture.substr(0, slash) + "/./" + picture.substr(slash + 1);
  std::string log = TempPath("new.gif");
  std::string link_target = TempPath("target.png"), dangling_link = TempPath("link");
  // The target is not created, so the link points at nothing and the two names can be matched only
  // by following it.
  ASSERT_EQ(symlink(link_target.c_str(), dangling_link.c_str()), 0);
  std::string recording_link = TempPath("same.gif");
  ASSERT_EQ(symlink(picture.c_str(), recording_link.c_str()), 0);
  const std::vector<std::string> cases[] = {
      {"--screenshot", picture, "--record", recording_link},
      {"--draw-log=" + picture, "--screenshot", same_by_another_path},
      {"--draw-log", log, "--record", log},
      // Neither exists yet, one of them relative to the working directory.
      {"--draw-log", "never-written.png", "--screenshot", "./never-written.png"},
      // A link to a file that is not there yet.
      {"--draw-log", dangling_link, "--screenshot", link_target},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {"--display=none"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = RunOrbitplotBinary(argv, Answers(Elements{}));
    EXPECT_EQ(r.exit_code, 2) << args[0] << " " << args[1];
    EXPECT_NE(r.err.find("name the same file"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("What is the period"), std::string::npos) << r.out;
  }
  // Has to come before the last run below, which is allowed to write its screenshot to this path.
  EXPECT_EQ(ReadWholeFile(picture), "an older picture");
  EXPECT_NE(access(log.c_str(), F_OK), 0);
  // access() follows links, so the target is checked by its own name.
  EXPECT_NE(access(link_target.c_str(), F_OK), 0);

  // Different files are fine.
  RunResult r = RunOrbitplotBinary(
      {"--display=none", "--screenshot", picture, "--draw-log", TempPath("run.log")},
      Answers(Elements{}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(CommandLine, ADrawLogThatCannotBeWrittenIsReportedBeforeTheDialogue) {
  RunResult r = RunOrbitplotBinary({"--display=none", "--draw-log", "/nonexistent-dir/x.log"},
                                   Answers(Elements{}));
  EXPECT_EQ(r.exit_code, 4) << r.out << r.err;
  EXPECT_NE(r.err.find("/nonexistent-dir/x.log"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("What is the period"), std::string::npos) << r.out;
}

}  // namespace

namespace {

TEST(Screenshot, ARunThatEndsBeforeTheSteppingLeavesNoPictureBehind) {
  std::vector<std::string> options = {"--screenshot"};
  // A build without GIF recording is tested with the screenshot option alone.
  if (GifRecordingBuilt()) options.push_back("--record");
  for (const std::string& option : options) {
    std::string extension = option == "--screenshot" ? ".png" : ".gif";
    std::string fresh = TempPath("fresh" + extension);
    RunResult r = RunOrbitplotBinary({"--display=none", option, fresh}, "1,5\n");
    EXPECT_EQ(r.exit_code, 106);
    EXPECT_NE(access(fresh.c_str(), F_OK), 0) << option << ": an empty file was left at " << fresh;

    std::string existing = TempPath("existing" + extension);
    { std::ofstream(existing) << "an older picture"; }
    r = RunOrbitplotBinary({"--display=none", option, existing}, "1,5\n");
    EXPECT_EQ(r.exit_code, 106);
    // An output file must not be emptied on opening: the reply "1,5" ends the run at the first
    // question, and the old picture has to survive that.
    EXPECT_EQ(ReadWholeFile(existing), "an older picture") << option;
  }
}

TEST(Screenshot, ANormalRunWritesAPng) {
  std::string path = TempPath("run.png");
  { std::ofstream(path) << "an older picture, longer than the header of a PNG file"; }
  RunResult r = RunOrbitplotBinary({"--display=none", "--screenshot", path}, Answers(Elements{}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string png = ReadWholeFile(path);
  ASSERT_GT(png.size(), 8u);
  // The first byte of a PNG signature is not a letter; the three after it spell PNG.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The old text is longer than the header, so overwriting only the start of the file would leave
  // some of it to be found here.
  EXPECT_EQ(png.find("older picture"), std::string::npos);
}

}  // namespace
