// A command whose text cannot be written (a full disk) ends with exit code
// 4 and says so after its name, whichever command it is.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fit_data.h"
#include "posterior_checks.h"
#include "support.h"

namespace {

TEST(FullOutput, EveryCommandSaysItAndEndsWithFour) {
  const std::string source = ORBITPLOT_SOURCE_DIR;
  const std::string orbit =
      " --period 1.73 --periastron 1965.5 --eccentricity 0.35 --axis 0.067 --inclination 66 --node 82"
      " --longitude 352";
  const std::string short_arc =
      WriteTempFile("full-short-arc.csv", MeasurementsCsv(MakeMeasurements(LooseShortArcPlan(3))));
  struct Case {
    const char* command;
    std::string words;
  };
  const std::vector<Case> cases = {
      // A search about the record's orbit (14.9 years): over the whole range
      // it costs a minute of CPU under the sanitizers, for a table not written.
      {"fit", " --observations " + source + "/tests/data/measurements/hds1556.csv --period-range 8:30"},
      {"sample", " --observations " + short_arc + " --samples 200 --seed 7"},
      {"masses", orbit + " --parallax 39.19+-0.62"},
      {"residuals", orbit + " --k1 11 --gamma 0 --rv " + source + "/tests/data/combined/hip111170/rv.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string err_path = TempPath(std::string("full-") + c.command + ".txt");
    const std::string line =
        std::string(ORBITPLOT_BIN) + " " + c.command + c.words + " >/dev/full 2>" + err_path;
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    const std::string err = ReadWholeFile(err_path);
    EXPECT_NE(err.find(std::string("orbitplot ") + c.command + ": cannot write the output: No space left on device\n"),
              std::string::npos)
        << err;
  }
}

}  // namespace
