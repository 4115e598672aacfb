// Stars by the names observers use: the key names are compared in, and the
// tables read through it, on a small table and on the ones the program
// comes with.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/star_names.h"

namespace {

TEST(StarNameKey, WritesEveryFormOfANameAlike) {
  struct Case {
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {"Sirius", "sirius"},
      {"  SIRIUS ", "sirius"},
      {"alf CMa", "alf cma"},
      {"alpha CMa", "alf cma"},
      {"Alpha  cma", "alf cma"},
      {"α CMa", "alf cma"},
      {"Α CMa", "alf cma"},
      {"alp CMa", "alf cma"},
      {"tet01 Eri", "tet 1 eri"},
      {"tet1 Eri", "tet 1 eri"},
      {"theta 1 Eri", "tet 1 eri"},
      {"θ1 Eri", "tet 1 eri"},
      {"xi UMa", "ksi uma"},
      {"ξ UMa", "ksi uma"},
      {"70 Oph", "70 oph"},
      {"70Oph", "70 oph"},
      {"070 oph", "70 oph"},
      {"eta CrB", "eta crb"},
      {"V732 Vir", "v 732 vir"},
      {"Rigil-Kentaurus", "rigil kentaurus"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StarNameKey(c.text), c.key) << "'" << c.text << "'";
}

// A small table in each of the two forms the program reads.
StarNames SmallTables() {
  StarNames names;
  EXPECT_TRUE(names.BeginTable("name,hip,hd,bayer"));
  for (const char* row : {"Sirius,32349,48915,alf CMa", "Rigil Kentaurus,71683,128620,alf Cen",
                          "Toliman,71681,128621,alf Cen", "Absolutno,,,", "Sirrah,677,358,alf And"})
    EXPECT_TRUE(names.AddRow(row)) << row;
  EXPECT_TRUE(names.BeginTable("hip,hd,bayer,bayer_greek,flamsteed,con,designation,d3_name,iau_name,vmag"));
  for (const char* row : {"32349,48915,alf,α,9,CMa,9 alf CMa,Sirius,Sirius,-1.44",
                          "88601,165341,p,p,70,Oph,70 p Oph,,,4.03",
                          "13847,18622,tet01,θ1,,Eri,tet01 Eri,Acamar,Acamar,2.88",
                          "13844,18623,tet02,θ2,,Eri,tet02 Eri,,,4.4",
                          "75312,137107,eta,η,2,CrB,2 eta CrB,,,4.99"})
    EXPECT_TRUE(names.AddRow(row)) << row;
  return names;
}

std::string Hips(const std::vector<NamedStar>& stars) {
  std::string text;
  for (const NamedStar& s : stars) text += (text.empty() ? "" : " ") + s.hip;
  return text;
}

TEST(StarNames, FindsAStarByEachOfItsNamesOnce) {
  StarNames names = SmallTables();
  struct Case {
    const char* text;
    const char* hips;  // of the stars found, in the order of the tables
  };
  const Case cases[] = {
      {"Sirius", "32349"},       // in both tables: one star
      {"alpha CMa", "32349"},    {"9 CMa", "32349"},   {"9 alf CMa", "32349"},
      {"70 Oph", "88601"},       {"p Oph", "88601"},   {"eta CrB", "75312"},
      {"2 CrB", "75312"},        {"tet01 Eri", "13847"}, {"theta2 Eri", "13844"},
      {"Acamar", "13847"},
      // a letter without its number names each star of it
      {"tet Eri", "13847 13844"},
      // one designation of three stars
      {"alf Cen", "71683 71681"},
      {"Vega", ""},              {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Hips(names.Find(c.text)), c.hips) << "'" << c.text << "'";
  // The name as the table writes it, and its designation.
  std::vector<NamedStar> sirius = names.Find("SIRIUS");
  ASSERT_EQ(sirius.size(), 1u);
  EXPECT_EQ(sirius[0].name, "Sirius");
  EXPECT_EQ(sirius[0].designation, "alf CMa");
  EXPECT_EQ(sirius[0].hd, "48915");
  // A name of no numbers is still a name.
  ASSERT_EQ(names.Find("absolutno").size(), 1u);
  EXPECT_EQ(names.Find("absolutno")[0].hip, "");
}

TEST(StarNames, SuggestsTheNearestNamesForASlip) {
  StarNames names = SmallTables();
  struct Case {
    const char* text;
    std::vector<std::string> nearest;
  };
  const Case cases[] = {
      {"Siruis", {"Sirius"}},     // two letters swapped
      {"Sirus", {"Sirius"}},      // one missing
      {"Sirrah", {}},             // itself: nothing nearer to suggest
      {"Sirra", {"Sirrah"}},
      {"eta CrA", {"eta CrB"}},
      {"Betelgeuse", {}},         // nothing near
  };
  for (const Case& c : cases) EXPECT_EQ(names.Nearest(c.text, 3), c.nearest) << "'" << c.text << "'";
}

TEST(StarNames, RefusesTablesAndRowsItCannotRead) {
  StarNames names;
  EXPECT_FALSE(names.BeginTable("ra,dec,vmag"));  // names nothing
  EXPECT_FALSE(names.AddRow("Sirius,32349,48915,alf CMa"));  // no table begun that reads
  EXPECT_TRUE(names.BeginTable("name,hip,hd,bayer"));
  EXPECT_FALSE(names.AddRow("Sirius,32349"));                 // too few fields
  EXPECT_FALSE(names.AddRow("\"Sirius,32349,48915,alf CMa")); // an unclosed quote
  EXPECT_TRUE(names.AddRow("Vega,91262,172167,alf Lyr"));     // the next row is kept
  EXPECT_EQ(Hips(names.Find("alf Lyr")), "91262");
}

// The tables the program comes with: every row read, and the names of the
// README found.
TEST(StarNames, TheShippedTablesReadWhole) {
  StarNames names;
  int bad = 0, rows = 0;
  for (const char* file : {"names.csv", "bayer_flamsteed_hip.csv"}) {
    std::ifstream in(std::string(ORBITPLOT_SOURCE_DIR) + "/data/names/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    std::getline(in, line);
    ASSERT_TRUE(names.BeginTable(line)) << file;
    while (std::getline(in, line)) {
      ++rows;
      bad += !names.AddRow(line);
    }
  }
  EXPECT_EQ(rows, 451 + 3552);
  EXPECT_EQ(bad, 0);
  for (const char* name : {"Sirius", "alf CMa", "alpha CMa", "70 Oph", "eta CrB", "tet01 Eri", "xi UMa"})
    EXPECT_FALSE(names.Find(name).empty()) << name;
}

}  // namespace
