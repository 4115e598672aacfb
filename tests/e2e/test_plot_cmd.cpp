// `orbitplot plot`: the interactive run's animation from options, through the
// real binary: the same draw log as the dialogue for the same values, the
// defaults, the values refused before graphics, and the table of the epochs
// shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// The fourteen values of a run, as replies and as options.
struct Values {
  const char* name;
  std::vector<std::string> replies;  // the dialogue's fourteen
  bool sky = false;
};

std::vector<std::string> PlotArgs(const Values& v) {
  const std::vector<std::string>& r = v.replies;
  std::vector<std::string> args = {"plot", "--period", r[0], "--periastron", r[1],
                                   "--eccentricity", r[2], "--axis", r[3], "--inclination", r[4],
                                   "--node", r[5], "--longitude", r[6], "--from", r[7],
                                   "--step", r[8], "--to", r[9], "--delay", r[10],
                                   "--name", r[12], "--tolerance", r[13]};
  if (r[11] == "y") args.push_back("--erase");
  if (v.sky) args.push_back("--view=sky");
  return args;
}

std::string DrawLogOf(std::vector<std::string> args, const std::string& input, RunResult* run) {
  std::string log = TempPath("run.log");
  args.insert(args.end(), {"--display=none", "--draw-log", log});
  *run = RunOrbitplotBinary(args, input);
  return ReadWholeFile(log);
}

TEST(PlotCommand, DrawsTheSameScreenAsTheDialogueForTheSameValues) {
  const Values cases[] = {
      {"Sirius, marks kept", {"50.1284", "1994.5715", "0.59142", "7.4957", "136.336", "45.4",
                              "149.161", "2000", "2.5", "2050", "0", "n", "Sirius AB", "5"}},
      {"eta CrB in the sky view, marks erased",
       {"41.623", "1934.008", "0.2763", "0.907", "59.025", "23.717", "219.907", "1980", "1",
        "2000", "0", "y", "eta CrB", "10"},
       true},
      {"a long name cut to 20 and capitalised, a small orbit",
       {"10", "2000", "0.5", "0.05", "60", "30", "45", "2000", "0.5", "2004", "0", "n",
        "a name longer than twenty characters", "2"}},
  };
  for (const Values& v : cases) {
    std::vector<std::string> dialogue_args = v.sky ? std::vector<std::string>{"--view=sky"}
                                                   : std::vector<std::string>{};
    RunResult dialogue, plot;
    std::string from_dialogue = DrawLogOf(dialogue_args, AnswerLines(v.replies), &dialogue);
    std::string from_plot = DrawLogOf(PlotArgs(v), "", &plot);
    ASSERT_EQ(dialogue.exit_code, 0) << v.name << ": " << dialogue.err;
    ASSERT_EQ(plot.exit_code, 0) << v.name << ": " << plot.err;
    EXPECT_GT(SplitLines(from_plot).size(), 20u) << v.name;
    EXPECT_EQ(from_plot, from_dialogue) << v.name;
    EXPECT_EQ(plot.out, "") << v.name;
  }
}

int CountDelays(const std::string& log) { return CountLinesStartingWith(log, "Delay "); }

TEST(PlotCommand, DefaultsTraceOnePeriodInAHundredStepsUnderTheSourcesName) {
  const std::vector<std::string> elements = {"--period", "10", "--periastron", "2000",
                                             "--eccentricity", "0.5", "--axis", "1",
                                             "--inclination", "60", "--node", "30",
                                             "--longitude", "45"};
  std::vector<std::string> args = {"plot"};
  args.insert(args.end(), elements.begin(), elements.end());
  args.insert(args.end(), {"--from", "2000"});
  RunResult run;
  std::string log = DrawLogOf(args, "", &run);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // 2000, 2000.1, ... up to 2010 added up: 100 or 101 passes, each with the
  // default delay, marks kept (no mark drawn in colour 0).
  int passes = CountDelays(log);
  EXPECT_GE(passes, 100) << log;
  EXPECT_LE(passes, 101);
  EXPECT_NE(log.find("Delay 50\n"), std::string::npos);
  EXPECT_NE(log.find("OutTextXY 249 20 c=15 \"ORBIT\""), std::string::npos) << log.substr(0, 300);

  // From an elements file: the row's name, in capitals.
  std::string list = TempPath("list.csv");
  std::ofstream(list) << "name,period,periastron,eccentricity,axis,inclination,node,longitude\n"
                         "first,10,2000,0.5,1,60,30,45\n"
                         "Castor AB,467,1965.3,0.33,6.8,115,40,250\n";
  RunResult from_file;
  std::string file_log =
      DrawLogOf({"plot", "--elements", list, "--star", "castor ab", "--from", "2000", "--to", "2001"}, "",
                &from_file);
  ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
  EXPECT_NE(file_log.find("\"CASTOR AB\""), std::string::npos) << file_log.substr(0, 300);
}

// Nobody watches a run with nothing shown: three passes of 65 535 ms each
// (more than three minutes if waited) end well within the run's time limit,
// each delay in the draw log as it was asked for.
TEST(PlotCommand, WithNothingShownTheDelaysAreLoggedButNotWaited) {
  RunResult run;
  std::string log = DrawLogOf({"plot", "--period", "10", "--periastron", "2000", "--eccentricity",
                               "0.5", "--axis", "1", "--inclination", "60", "--node", "30",
                               "--longitude", "45", "--from", "2000", "--to", "2001", "--step",
                               "0.5", "--delay", "65535"},
                              "", &run);
  ASSERT_FALSE(run.timed_out) << "the run waited its delays";
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> delays;
  for (const std::string& line : SplitLines(log))
    if (line.rfind("Delay ", 0) == 0) delays.push_back(line);
  EXPECT_EQ(delays, std::vector<std::string>(3, "Delay 65535"));
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  std::string first_line;
};

TEST(PlotCommand, BadValuesAreRefusedBeforeGraphicsStart) {
  const std::vector<std::string> e = {"plot", "--period", "10", "--periastron", "2000", "--axis", "1",
                                      "--inclination", "60", "--node", "30", "--longitude", "45",
                                      "--from", "2000", "--to", "2001"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = e;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  std::string list = TempPath("two.csv");
  std::ofstream(list) << "name,P,T,e,a,i,Omega,omega\nA,10,2000,0.5,1,60,30,45\nB,10,2000,0.5,1,60,30,45\n";
  const RefusedCase cases[] = {
      {"an eccentricity of 1.5", with({"--eccentricity", "1.5"}), 207,
       "orbitplot plot: run-time error 207 (invalid floating-point operation): the eccentricity "
       "must be at least 0 and less than 1, got 1.5"},
      {"a period of 0", {"plot", "--period", "0", "--periastron", "2000", "--eccentricity", "0.5",
                         "--axis", "1", "--inclination", "60", "--node", "30", "--longitude", "45",
                         "--from", "2000", "--to", "2001"},
       200, "orbitplot plot: run-time error 200 (division by zero): the period is 0"},
      {"an element missing", e, 2,
       "orbitplot plot: missing --eccentricity (or --elements FILE --star NAME)"},
      {"a malformed element", with({"--eccentricity", "half"}), 2,
       "orbitplot plot: --eccentricity: 'half' is not a number"},
      {"a delay beyond 16 bits", with({"--eccentricity", "0.5", "--delay", "70000"}), 2,
       "orbitplot plot: --delay: '70000' is not a whole number of milliseconds from 0 to 65535"},
      {"a step that cannot move on", with({"--eccentricity", "0.5", "--step", "0"}), 2,
       "orbitplot plot: the step 0 cannot move the epoch 2000 on towards 2001, so the stepping "
       "would never end"},
      {"two orbits and no star", {"plot", "--elements", list}, 2,
       "orbitplot plot: --elements needs --star NAME to choose one of the 2 orbits of " + list},
      {"a star that is not there", {"plot", "--elements", list, "--star", "C"}, 2,
       "orbitplot plot: no orbit named 'C' in " + list + "; did you mean 'A'?"},
      {"csv without the table", with({"--eccentricity", "0.5", "--csv"}), 2,
       "orbitplot plot: --csv needs --table"},
  };
  for (const RefusedCase& c : cases) {
    RunResult run;
    std::string log = DrawLogOf(c.args, "", &run);
    EXPECT_EQ(run.exit_code, c.code) << c.name << ": " << run.err;
    EXPECT_EQ(SplitLines(run.err).empty() ? "" : SplitLines(run.err)[0], c.first_line) << c.name;
    EXPECT_EQ(log, "") << c.name << ": graphics started";
    EXPECT_EQ(run.out, "") << c.name;
  }
}

TEST(PlotCommand, TheTableOfTheEpochsShownIsTheEphemerisOfThem) {
  const std::vector<std::string> elements = {"--period", "50.1284", "--periastron", "1994.5715",
                                             "--eccentricity", "0.59142", "--axis", "7.4957",
                                             "--inclination", "136.336", "--node", "45.4",
                                             "--longitude", "149.161"};
  const std::vector<std::string> epochs = {"--from", "2020", "--to", "2026", "--step", "0.25"};
  for (bool csv : {true, false}) {
    std::vector<std::string> plot = {"plot", "--delay", "0", "--table"};
    std::vector<std::string> ephemeris = {"ephemeris"};
    for (auto* args : {&plot, &ephemeris}) {
      args->insert(args->end(), elements.begin(), elements.end());
      args->insert(args->end(), epochs.begin(), epochs.end());
      if (csv) args->push_back("--csv");
    }
    RunResult shown;
    DrawLogOf(plot, "", &shown);
    RunResult computed = RunOrbitplotBinary(ephemeris, "");
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(shown.out, computed.out) << (csv ? "csv" : "table");
    EXPECT_EQ(SplitLines(shown.out).size(), csv ? 26u : 37u) << shown.out;
  }

  // The interactive run keeps its numbers the same way, after its dialogue.
  RunResult run;
  DrawLogOf({"--table", "--csv"},
            AnswerLines({"50.1284", "1994.5715", "0.59142", "7.4957", "136.336", "45.4", "149.161",
                         "2020", "0.25", "2026", "0", "n", "Sirius", "5"}),
            &run);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> ephemeris = {"ephemeris", "--csv"};
  ephemeris.insert(ephemeris.end(), elements.begin(), elements.end());
  ephemeris.insert(ephemeris.end(), epochs.begin(), epochs.end());
  std::string table = RunOrbitplotBinary(ephemeris, "").out;
  ASSERT_GE(run.out.size(), table.size());
  EXPECT_EQ(run.out.substr(run.out.size() - table.size()), table);
}

}  // namespace
