// A line over 1 MiB in each kind of file a command reads whole (the
// observations, the velocities, a posterior's samples): one bad row, said
// with its line in the same words whichever the file, the rows around it
// used, and exit 5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string kLong = std::string((1 << 20) + 1, '9');
const std::string kHip = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/combined/hip111170/";
const std::vector<std::string> kSirius = {"--period",      "50.1284", "--periastron", "1994.5715", "--eccentricity",
                                          "0.5923",        "--axis",  "7.4957",       "--inclination", "136.53",
                                          "--node",        "44.57",   "--longitude",  "149.1"};
const std::vector<std::string> kHipStart = {"--period", "1.73",  "--periastron", "1965.5", "--eccentricity", "0.35",
                                            "--axis",   "0.067", "--inclination", "66",    "--node",         "82",
                                            "--longitude", "352"};

// `text` with the long line put in as line `line` (from 1).
std::string WithLongLine(const std::string& text, int line) {
  size_t at = 0;
  for (int k = 1; k < line; ++k) at = text.find('\n', at) + 1;
  return text.substr(0, at) + kLong + "\n" + text.substr(at);
}

std::string PosteriorText() {
  std::string text = "period,periastron,eccentricity,axis,inclination,node,longitude,log_likelihood,log_prior,converged\n";
  for (int k = 0; k < 40; ++k) text += "20,2005,0.3,1.2,40,10,80,-4,-2,1\n";
  return text;
}

TEST(LongLines, ALineOverOneMebibyteIsOneBadRowInEveryReader) {
  struct Case {
    const char* name;
    std::string text;  // the file, the long line in it at `line`
    int line;
    std::vector<std::string> args;  // the file's path follows
    std::string command;            // as the message names it
    std::string output;             // a line of the output that shows the other rows used, if it has one
  };
  const std::vector<Case> cases = {
      {"observations, chart", "epoch,theta,rho\n2010.5,89.5,8.96\n2013,81,10\n2014,80,10\n", 3,
       Join(Join({"chart"}, kSirius), {"--out", TempPath("long-lines.svg"), "--observations"}), "chart", ""},
      {"observations, plot", "2010.5 89.5 8.96\n2013 81 10\n2014 80 10\n", 1,
       Join(Join({"plot", "--display", "none", "--table", "--from", "2010", "--to", "2011"}, kSirius),
            {"--observations"}),
       "plot", ""},
      {"velocities, fit --rv", ReadWholeFile(kHip + "rv.csv"), 5, Join(Join({"fit"}, kHipStart), {"--rv"}), "fit",
       "velocities                139 of the primary, 28 of the secondary"},
      {"posterior, ephemeris", PosteriorText(), 7, {"ephemeris", "--at", "2010", "--posterior"}, "ephemeris",
       ", 40 samples\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTempFile("long-lines.csv", WithLongLine(c.text, c.line));
    const RunResult r = RunOrbitplotBinary(Join(c.args, {path}), "", InputKind::kFile, 120);
    EXPECT_EQ(r.err, "orbitplot " + c.command + ": " + path + ":" + std::to_string(c.line) +
                         ": the line is longer than 1 MiB; row skipped\n");
    if (c.command != "plot") {
      EXPECT_EQ(r.exit_code, 5) << r.out;
    }
    if (!c.output.empty()) {
      EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out.substr(0, 3000);
    }
  }
}

}  // namespace
