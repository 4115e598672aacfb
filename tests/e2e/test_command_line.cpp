// The command line of every command: help and version, the two ways of
// giving a value, and the messages of each mistake a user makes, through the
// real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

// Checks how the binary reads its command line, for the run without a command and for commands
// such as ephemeris. Tables of argument lists go through RunOrbitplotBinary one by one, and each
// run is judged by its exit code and by which stream its text is on: help and version on standard
// output with code 0, mistakes on standard error with code 2. The last two tests cover what must
// be accepted, such as file endings in capitals and values that begin with a minus. kElements is a
// complete orbit, for cases where something else has to be the only mistake.
const std::vector<std::string> kElements = {
    "--period", "10", "--periastron", "2000", "--eccentricity", "0.5", "--axis", "1",
    "--inclination", "60", "--node", "30", "--longitude", "45"};

// Cuts off whatever follows the message. Empty text gives "", so a run that printed nothing fails
// the comparison instead of reading past the end of the list.
std::string FirstLine(const std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  return lines.empty() ? "" : lines[0];
}

TEST(CommandLineHelp, EveryCommandAnswersHelpAndVersionOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    const char* usage;  // the usage line help must hold
  };
  const Case cases[] = {
      {{"-h"}, "Usage: orbitplot [OPTIONS]"},
      {{"--help"}, "Usage: orbitplot [OPTIONS]"},
      {{"ephemeris", "-h"}, "Usage: orbitplot ephemeris [OPTIONS]"},
      {{"ephemeris", "--help"}, "Usage: orbitplot ephemeris [OPTIONS]"},
      // Help wins over a slip elsewhere on the line.
      {{"ephemeris", "--perod", "3", "--help"}, "Usage: orbitplot ephemeris [OPTIONS]"},
  };
  // The last argument, which is the help option in each case, labels a failure of the exit code.
  for (const Case& c : cases) {
    RunResult r = RunOrbitplotBinary(c.args, "");
    EXPECT_EQ(r.exit_code, 0) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.out.find(c.usage), std::string::npos) << c.usage << "\n" << r.out;
    // This covers the misspelt --perod too: once help is asked for, the slip is not reported at
    // all.
    EXPECT_EQ(r.err, "");
  }
  // The two helps are compared both ways: each must list an option of its own and leave out one of
  // the other's.
  RunResult main_help = RunOrbitplotBinary({"--help"}, "");
  RunResult ephemeris_help = RunOrbitplotBinary({"ephemeris", "--help"}, "");
  EXPECT_NE(main_help.out.find("--screenshot"), std::string::npos);
  EXPECT_EQ(main_help.out.find("--period"), std::string::npos) << "the main help lists another command's options";
  EXPECT_NE(ephemeris_help.out.find("--epoch-format"), std::string::npos);
  EXPECT_EQ(ephemeris_help.out.find("--screenshot"), std::string::npos);

  // The first entry spells out its type because the type of the list is deduced from it; the
  // second can then be a plain brace list.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"ephemeris", "--version"}}) {
    RunResult r = RunOrbitplotBinary(args, "");
    EXPECT_EQ(r.exit_code, 0) << args[0];
    // The match must be at position 0, so nothing may be printed before the program's name.
    EXPECT_EQ(r.out.rfind("orbitplot ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("displays: "), std::string::npos) << r.out;
  }
}

// `name` only labels failures. `message` is held against the whole first line, so extra words at
// its end fail as well.
struct MistakeCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;  // the first line on standard error
};

TEST(CommandLineMistakes, EachIsNamedOnStandardErrorWithExitTwo) {
  // An option counts as given twice whether its value is spaced or joined. In the case of
  // --screenshot before --display=none, the next option must not be swallowed as a file name. The
  // suggestion for --dispaly=none is made for the name without its value. The ephemeris case has a
  // full orbit and a date, so --draw-log is the only thing wrong with it.
  const MistakeCase cases[] = {
      {"an option of the run given twice", {"--draw-log", "a.log", "--draw-log", "b.log"},
       "orbitplot: --draw-log given twice"},
      {"once spaced and once joined", {"--view", "sky", "--view=program"},
       "orbitplot: --view given twice"},
      {"a value missing at the end", {"--display=none", "--draw-log"},
       "orbitplot: --draw-log needs a value"},
      {"a value missing before the next option", {"--screenshot", "--display=none"},
       "orbitplot: --screenshot needs a value"},
      {"a slip in an option of the run", {"--dispaly=none"},
       "orbitplot: unknown option --dispaly; did you mean --display?"},
      {"an unknown option with nothing near", {"--colour"}, "orbitplot: unknown option --colour"},
      {"a slip in the command", {"ephemris", "--at", "2000"},
       "orbitplot: unknown command ephemris; did you mean ephemeris?"},
      {"a stray word", {"sirius"},
       "orbitplot: unknown command 'sirius' (the commands: ephemeris, plot, chart, residuals, catalog, fit, "
       "masses, sample, corner)"},
      {"a slip in a new command", {"plto"}, "orbitplot: unknown command plto; did you mean plot?"},
      {"a short option that does not exist", {"-x"}, "orbitplot: unknown option -x"},
      {"a flag with a value", {"--version=2"}, "orbitplot: --version takes no value"},
      {"a picture that is not a PNG", {"--screenshot", "out.jpg"},
       "orbitplot: --screenshot: 'out.jpg' does not end in .png (it is written as a PNG file)"},
      {"a recording that is not a GIF", {"--record=run.png"},
       "orbitplot: --record: 'run.png' does not end in .gif (it is written as a GIF file)"},
      {"an unknown display", {"--display=paper"},
       "orbitplot: unknown display 'paper': use window, terminal or none"},
      {"an empty file name", {"--draw-log="}, "orbitplot: --draw-log needs a file name"},
      {"the run's option on ephemeris", Join({"ephemeris"}, Join(kElements, {"--at", "2000", "--draw-log", "x"})),
       "orbitplot ephemeris: unknown option --draw-log"},
  };
  for (const MistakeCase& c : cases) {
    RunResult r = RunOrbitplotBinary(c.args, "");
    EXPECT_EQ(r.exit_code, 2) << c.name;
    EXPECT_EQ(FirstLine(r.err), c.message) << c.name;
    // The questions of the interactive run go to standard output, so empty output shows that the
    // mistake was caught before the first one was asked.
    EXPECT_EQ(r.out, "") << c.name << ": the dialogue started";
  }
}

TEST(CommandLineMistakes, PictureAndRecordingNamesAreCheckedWhateverTheirCase) {
  const std::vector<std::string> accepted[] = {
      {"--screenshot", "OUT.PNG"}, {"--screenshot", "a.Png"}, {"--record", "run.GIF"}};
  for (const auto& args : accepted) {
    // TempPath gets the name with its case kept, since the case of the ending is what is being
    // tested.
    std::string path = TempPath(args[1]);
    // The reply "1,5" is a number with a comma, which ends the run at its first question with code
    // 106. Getting that far proves that the file name was accepted: a refused name ends with code
    // 2 before any question, and no picture has to be drawn to find out.
    RunResult r = RunOrbitplotBinary({"--display=none", args[0], path}, "1,5\n");
    EXPECT_EQ(r.exit_code, 106) << args[1] << " refused: " << r.err;
  }
}

TEST(CommandLineValues, ValuesThatBeginWithAMinusAreValues) {
  // A negative angle, a declination with its sign, a fraction without its
  // leading zero: each is the option's value, spaced or joined.
  std::vector<std::string> spaced = {"ephemeris", "--period", "10", "--periastron", "2000",
                                     "--eccentricity", "0.5", "--axis", "1", "--inclination", "60",
                                     "--node", "-.5", "--longitude", "-45", "--ra", "6h45m08.9s",
                                     "--dec", "-16:42:58", "--at", "2000", "--csv"};
  // A leading minus does not make these arguments options, although a real option in the place of
  // a value is refused as a missing value.
  RunResult a = RunOrbitplotBinary(spaced, "");
  ASSERT_EQ(a.exit_code, 0) << a.err;
  std::vector<std::string> joined = {"ephemeris", "--period=10", "--periastron=2000",
                                     "--eccentricity=0.5", "--axis=1", "--inclination=60",
                                     "--node=-0.5", "--longitude=-45", "--ra=06:45:08.9",
                                     "--dec=-16d42m58s", "--at=2000", "--csv"};
  RunResult b = RunOrbitplotBinary(joined, "");
  ASSERT_EQ(b.exit_code, 0) << b.err;
  // Both runs must print the same CSV text, so each pair of spellings has to parse to the same
  // value: -.5 and -0.5, 6h45m08.9s and 06:45:08.9, -16:42:58 and -16d42m58s.
  EXPECT_EQ(a.out, b.out);
}

}  // namespace
