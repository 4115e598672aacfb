// Which rows are of the chosen star: the names given for it and, for a
// catalogue orbit, each of its designations; nothing chosen takes all.
#include <gtest/gtest.h>

#include <string>

#include "catalog/csv_text.h"
#include "catalog/orb6.h"
#include "catalog/star_rule.h"
#include "support.h"

namespace {

// Sirius as the 2024 catalogue lists it: WDS 06451-1643, AGC 1AB, ADS 5423,
// HD 48915, HIP 32349.
Orb6Orbit Sirius() {
  const std::string text =
      ReadWholeFile(std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/orb6-formatted-2024.txt");
  Orb6Parser parser;
  // The order of the tests matters: orbit() is looked at only after Feed has answered kOrbit for
  // the line. The components are compared too, because one WDS number can cover several pairs.
  for (std::string_view line : TextLines(text))
    if (parser.Feed(line) == Orb6Parser::Result::kOrbit && parser.orbit().wds == "06451-1643" &&
        parser.orbit().components == "AB")
      return parser.orbit();
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and an
  // empty orbit handed back.
  ADD_FAILURE() << "no Sirius AB in the catalogue";
  return {};
}

TEST(StarRule, ARowIsTheStarsWhenItsNameIsOneTheStarGoesBy) {
  StarRule none;
  StarRule named;
  named.AddName("  Sirius ");
  StarRule catalogue;
  catalogue.AddName("AGC 1");
  catalogue.AddOrbit(Sirius());
  // One row is tried against all three rules. Case and outer blanks do not count, but a number
  // must match whole: HD 48916 is not HD 48915. The catalogue rule refuses "Sirius", since it was
  // given no table of proper names.
  const struct {
    const char* row;
    bool by_none, by_name, by_catalogue;
  } cases[] = {
      {"Sirius", true, true, false},
      {" SIRIUS\t", true, true, false},
      {"Procyon", true, false, false},
      {"", true, false, false},
      {"AGC 1", true, false, true},
      {"agc 1ab", true, false, true},
      {"AGC 1AB", true, false, true},
      {"06451-1643", true, false, true},
      {"WDS 06451-1643", true, false, true},
      {"HD 48915", true, false, true},
      {"HIP 32349", true, false, true},
      {"ADS 5423", true, false, true},
      {"HD 48916", true, false, false},
      {"AGC 2", true, false, false},
  };
  EXPECT_FALSE(none.Chosen());
  EXPECT_FALSE(none.Test()) << "no test: every row";
  for (const auto& c : cases) {
    EXPECT_EQ(none.Takes(c.row), c.by_none) << "'" << c.row << "', nothing chosen";
    EXPECT_EQ(named.Takes(c.row), c.by_name) << "'" << c.row << "', --star Sirius";
    EXPECT_EQ(catalogue.Takes(c.row), c.by_catalogue) << "'" << c.row << "', the catalogue's AGC 1";
    // The rule with nothing chosen is left out here because its Test() is empty, as checked above.
    EXPECT_EQ(catalogue.Test()(c.row), c.by_catalogue) << "'" << c.row << "' through the test";
  }
  // The outer blanks are gone but the case is kept. For the catalogue rule the text is the name
  // that was added, without the orbit's designations.
  EXPECT_EQ(named.Text(), "Sirius");
  EXPECT_EQ(catalogue.Text(), "AGC 1");
}

// With the names tables, the names people use reach the orbit by its HIP
// or HD number, and only those of that star.
TEST(StarRule, NamesOfTheTablesReachTheOrbitByItsNumbers) {
  StarNames names;
  ASSERT_TRUE(names.BeginTable("name,hip,hd"));
  // The third row has no HIP number and shares only the HD number of Sirius, so it can be reached
  // through HD alone.
  for (const char* row : {"Sirius,32349,48915", "Procyon,37279,61421", "Wrong HD,,48915"})
    ASSERT_TRUE(names.AddRow(row));
  StarRule rule;
  rule.AddName("AGC 1");
  rule.AddOrbit(Sirius(), &names);
  for (const char* row : {"Sirius", "SIRIUS", "Wrong HD", "AGC 1AB"}) EXPECT_TRUE(rule.Takes(row)) << row;
  // "Sirius B" shows that a name has to match whole and not just at its start.
  for (const char* row : {"Procyon", "Sirius B", "Vega"}) EXPECT_FALSE(rule.Takes(row)) << row;
  StarRule without;
  without.AddOrbit(Sirius());
  EXPECT_FALSE(without.Takes("Sirius")) << "no tables, no proper names";
}

TEST(StarRule, NoRowsSaysWhichStarsThereAre) {
  StarRule rule;
  rule.AddName("AGC 1");
  OtherStarNames others;
  // The four calls leave three stars: the two spellings of Procyon count once, under the first
  // spelling, and the blank name is listed as "no name".
  for (const char* name : {"Procyon", " procyon ", "Vega", "  "}) NoteOtherStar(name, others);
  EXPECT_EQ(NoRowsOfStarText(rule, others),
            "no measurements of 'AGC 1' among the 3 stars of the observations (no name, 'Procyon', "
            "'Vega'); none taken");
  OtherStarNames one;
  NoteOtherStar("Sirius", one);
  EXPECT_EQ(NoRowsOfStarText(rule, one),
            "no measurements of 'AGC 1' among the 1 star of the observations ('Sirius'); none taken");
  OtherStarNames many;
  // Ten more names than the limit are offered. The set stops growing at the limit, so the text can
  // only say "more than" and end its list with dots.
  for (size_t k = 0; k < kMaxOtherStarNames + 10; ++k) NoteOtherStar("S" + std::to_string(k), many);
  EXPECT_EQ(many.size(), kMaxOtherStarNames);
  const std::string text = NoRowsOfStarText(rule, many);
  EXPECT_NE(text.find("among the more than 1000 stars"), std::string::npos) << text;
  EXPECT_NE(text.find(", ...); none taken"), std::string::npos) << text;
}

}  // namespace
