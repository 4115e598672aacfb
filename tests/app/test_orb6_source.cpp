// The catalogue read from a file for the commands: the same orbits and bad
// lines whatever its line ends, and the problems of a whole file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/sources/orb6_source.h"
#include "support.h"

namespace {

const std::string kDataDir = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/";

// What the reader handed on, a line each: "LINE orbit WDS REF" or
// "LINE bad DESIGNATION: REASON".
std::vector<std::string> ReadAll(const std::string& path) {
  std::vector<std::string> seen;
  std::string problem;
  bool ok = ReadOrb6File(
      path,
      [&](const Orb6Orbit& o) {
        seen.push_back(std::to_string(o.line) + " orbit " + o.wds + " " + o.reference);
        return true;
      },
      [&](const Orb6BadLine& bad, const Orb6Orbit&) {
        seen.push_back(std::to_string(bad.line) + " bad " + bad.designation + ": " + bad.reason);
      },
      problem);
  EXPECT_TRUE(ok) << problem;
  return seen;
}

std::string Written(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The formatted copy has CR LF line ends: with LF alone, and without the
// last line's end, it gives the very same orbits and bad lines.
TEST(Orb6File, LineEndsDoNotChangeWhatIsRead) {
  const std::string crlf = ReadWholeFile(kDataDir + "orb6-formatted-2024.txt");
  ASSERT_NE(crlf.find("\r\n"), std::string::npos);
  std::string lf;
  for (char c : crlf)
    if (c != '\r') lf += c;
  ASSERT_EQ(lf.back(), '\n');
  const std::vector<std::string> expected = ReadAll(kDataDir + "orb6-formatted-2024.txt");
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_EQ(ReadAll(Written("orb6-lf.txt", lf)), expected);
  EXPECT_EQ(ReadAll(Written("orb6-open.txt", lf.substr(0, lf.size() - 1))), expected);
}

TEST(Orb6File, ProblemsOfTheWholeFile) {
  std::string problem;
  auto none = [](const Orb6Orbit&) { return true; };
  auto ignore = [](const Orb6BadLine&, const Orb6Orbit&) {};
  EXPECT_FALSE(ReadOrb6File(kDataDir + "absent.txt", none, ignore, problem));
  EXPECT_EQ(problem, "cannot read " + kDataDir + "absent.txt: No such file or directory");
  const std::string path = Written("list.csv", "name,period\nA,10\n");
  EXPECT_FALSE(ReadOrb6File(path, none, ignore, problem));
  EXPECT_EQ(problem, path + ": not an ORB6 file (no header row naming its fields, no orbit line)");
}

}  // namespace
