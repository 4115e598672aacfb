// Elements files as observers keep them: the header's names, the separator,
// the line ends, standard input, names written back, and warnings of a row.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/elements_file.h"
#include "support.h"

namespace {

// Runs the real binary's ephemeris command on small lists built here and judges it by exit code
// and both output streams. The same list goes in once as a named file and once through a pipe as
// "-", and a faulty one shows how problems are located.
const char kHeader[] = "name,period,periastron,eccentricity,axis,inclination,node,longitude\n";

// --- standard input ---------------------------------------------------------------------------

TEST(ElementsFromStandardInput, DashReadsAPipeLikeAFile) {
  const std::string list = std::string(kHeader) + "A,10,2000,0.5,1,60,30,45\nB,3652.5d,JD2451545,0.2,250mas,95,10,20\n";
  const std::string path = TempPath("list.csv");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the child opens it.
  std::ofstream(path, std::ios::binary) << list;
  RunResult from_file = RunOrbitplotBinary({"ephemeris", "--elements", path, "--at", "2020"}, "");
  RunResult from_pipe =
      RunOrbitplotBinary({"ephemeris", "--elements", "-", "--at", "2020"}, list, InputKind::kPipe);
  ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
  EXPECT_EQ(from_pipe.exit_code, 0) << from_pipe.err;
  // Two orbits give three lines; without this count, two empty outputs would pass the comparison
  // below.
  EXPECT_EQ(SplitLines(from_pipe.out).size(), 3u) << from_pipe.out;
  EXPECT_EQ(from_pipe.out, from_file.out);
}

TEST(ElementsFromStandardInput, ProblemsNameStandardInput) {
  RunResult r = RunOrbitplotBinary({"ephemeris", "--elements", "-", "--at", "2020"},
                                   "# no list\n\nname,period\n", InputKind::kPipe);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("orbitplot ephemeris: standard input:3: the header lacks the column 'periastron'"),
            std::string::npos)
      << r.err;
}

}  // namespace
