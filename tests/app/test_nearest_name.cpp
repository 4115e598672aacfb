// The nearest-name rule of the command line, on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/command_line.h"

namespace {

TEST(NearestName, ASlipOrAPrefixFindsTheOptionAndFarNamesNothing) {
  const std::vector<std::string> names = {"--period", "--periastron", "--eccentricity", "--axis",
                                          "--at", "--from", "--to", "--csv", "--node"};
  const struct {
    const char* typed;
    const char* nearest;
  } cases[] = {
      {"--perod", "--period"},          // a letter missing
      {"--perriod", "--period"},        // a letter added
      {"--pariod", "--period"},         // a letter changed
      {"--peirod", "--period"},         // two swapped
      {"--ecc", "--eccentricity"},      // the start of one option
      {"--per", ""},                    // the start of two
      {"--csb", "--csv"},               // short names: one letter off
      {"--xyz", ""},                    // short names: no further
      {"--colour", ""},
      {"--periastrom", "--periastron"},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestName(c.typed, names), c.nearest) << c.typed;
}

}  // namespace
