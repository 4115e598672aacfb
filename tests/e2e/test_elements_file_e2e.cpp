// Elements files through ephemeris: standard input read like a file, its
// problems named as standard input, names written back escaped, and --star
// choosing the rows of one name.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// The line end is part of the constant, so rows can be appended to it directly; each row must give
// its values in this column order.
const char kHeader[] = "name,period,periastron,eccentricity,axis,inclination,node,longitude\n";

TEST(ElementsFromStandardInput, DashReadsAPipeLikeAFile) {
  // The second row gives its values with units and a Julian date, so the comparison covers those
  // forms as well as plain numbers.
  const std::string list = std::string(kHeader) + "A,10,2000,0.5,1,60,30,45\nB,3652.5d,JD2451545,0.2,250mas,95,10,20\n";
  const std::string path = TempPath("list.csv");
  // The temporary stream is closed at the end of this statement, so the whole list is on disk
  // before the program opens it.
  std::ofstream(path, std::ios::binary) << list;
  RunResult from_file = RunOrbitplotBinary({"ephemeris", "--elements", path, "--at", "2020"}, "");
  RunResult from_pipe =
      RunOrbitplotBinary({"ephemeris", "--elements", "-", "--at", "2020"}, list, InputKind::kPipe);
  ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
  EXPECT_EQ(from_pipe.exit_code, 0) << from_pipe.err;
  // The header and two rows; without this count, two outputs equally short of rows would pass the
  // comparison below.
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

TEST(ElementsFileNames, ControlBytesGoOutEscapedInQuotes) {
  const std::string path = TempPath("nul.csv");
  // The explicit length 3 keeps the NUL and the B; built from the bare literal, the string would
  // end after the A.
  std::ofstream(path, std::ios::binary) << kHeader << std::string("A\0B", 3) << ",10,2000,0.5,1,60,30,45\n";
  RunResult r = RunOrbitplotBinary({"ephemeris", "--elements", path, "--at", "2020"}, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[1].rfind("\"A\\u0000B\",2020,", 0), 0u) << lines[1];
  EXPECT_EQ(r.out.find('\0'), std::string::npos);
}

// --star on ephemeris picks the rows of one name from a list; a name not
// there is refused with the nearest.
TEST(ElementsFileStar, OnlyTheRowsOfThatName) {
  const std::string path = TempPath("list.csv");
  std::ofstream(path, std::ios::binary) << kHeader << "Castor AB,10,2000,0.5,1,60,30,45\n"
                                        << "Other,20,2000,0.2,2,60,30,45\n";
  // The blanks around the name and its lower case do not prevent the match, and the row keeps the
  // spelling of the list.
  RunResult r = RunOrbitplotBinary({"ephemeris", "--elements", path, "--star", " castor ab ", "--at", "2020"}, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[1].rfind("Castor AB,2020,", 0), 0u) << lines[1];
  RunResult none = RunOrbitplotBinary({"ephemeris", "--elements", path, "--star", "Castr AB", "--at", "2020"}, "");
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("no orbit named 'Castr AB' in " + path + "; did you mean 'Castor AB'?"),
            std::string::npos)
      << none.err;
}

}  // namespace
