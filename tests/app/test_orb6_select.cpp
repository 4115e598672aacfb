// Choosing a star of the catalogue by any of its names, and the one orbit
// when several match: a table of IDs against the real 2024 copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sources/orb6_source.h"
#include "catalog/orb6_select.h"

namespace {

const std::string k2024 = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/orb6-formatted-2024.txt";

struct SelectCase {
  const char* name;
  const char* star;
  const char* reference;  // --ref, "" for none
  int line;               // of the orbit taken
  const char* taken;      // its name and reference
  int matches;            // 1: no note; more: the note says how many others
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class Orb6Select : public ::testing::TestWithParam<SelectCase> {};

TEST_P(Orb6Select, TakesTheOrbitTheRulesSay) {
  const SelectCase& c = GetParam();
  Orb6Orbit chosen;
  std::string problem;
  std::vector<std::string> notes;
  ASSERT_TRUE(ChooseOrb6Orbit(k2024, c.star, c.reference, chosen, problem, notes)) << problem;
  EXPECT_EQ(chosen.line, c.line) << c.star;
  EXPECT_EQ(Orb6Name(chosen) + " " + chosen.reference, c.taken) << c.star;
  if (c.matches == 1) {
    EXPECT_TRUE(notes.empty()) << notes[0];
  } else {
    ASSERT_EQ(notes.size(), 1u);
    const int others = c.matches - 1;
    EXPECT_EQ(notes[0].find("'" + std::string(c.star) + "' matches " + std::to_string(c.matches) +
                            " orbits; using " + Orb6Name(chosen) + " " + chosen.wds + " " +
                            chosen.reference + " (grade " + std::to_string(chosen.grade) + ", line " +
                            std::to_string(c.line) + ")"),
              0u)
        << notes[0];
    EXPECT_NE(notes[0].find(std::to_string(others) + (others == 1 ? " other " : " others ")),
              std::string::npos)
        << notes[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ids, Orb6Select,
    ::testing::Values(
        // The WDS designation, with or without WDS and J, blanks and case not significant.
        SelectCase{"wds", "06451-1643", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"wds_prefixed", "WDS 06451-1643", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"wds_j", "WDS J06451-1643", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"j_alone_lower_case", "j06451-1643", "", 3321, "AGC 1AB BdH2017", 1},
        // The discoverer, with or without components.
        SelectCase{"discoverer", "AGC 1", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"discoverer_squeezed_lower", "agc1", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"discoverer_components", "AGC 1AB", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"discoverer_components_spaced", " agc 1 ab ", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"component_letter", "STF1821 B", "", 6408, "STF1821B Kiy2017b", 1},
        // Catalogue numbers, the blank optional.
        SelectCase{"hd", "HD 48915", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"hd_no_blank", "hd48915", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"hip", "HIP 32349", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"hip_no_blank", "HIP32349", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"ads", "ADS 5423", "", 3321, "AGC 1AB BdH2017", 1},
        SelectCase{"ads_no_blank", "ads5423", "", 3321, "AGC 1AB BdH2017", 1},
        // An HD number without its letter is every component's; with it, one.
        SelectCase{"hd_number_of_two_components", "HD 100831", "", 5394, "STF1553 Kiy2018a", 2},
        SelectCase{"hd_number_with_its_letter", "HD 100831B", "", 5397, "STF1553B Kiy2018a", 1},
        // Several orbits of one pair: the best grade, then the newest reference.
        SelectCase{"newest_of_equal_grades", "STT 547AB", "", 60, "STT 547AB Pko2020b", 2},
        SelectCase{"best_grade_before_newest", "HDS1414", "", 4602, "HDS1414 Tok2018b", 2},
        SelectCase{"grade_5_before_grade_9", "STF1821", "", 6411, "STF1821AB Izm2019", 3},
        SelectCase{"without_components_every_pair", "STT 547", "", 60, "STT 547AB Pko2020b", 3},
        // Equal grade and reference: the first in the file.
        SelectCase{"ties_keep_the_first", "SKW 1", "", 120, "SKW 1Aa,Ab SKW2005", 4},
        // --ref picks one; the exact code before the same letters in another case.
        SelectCase{"ref", "STT 547", "Pop1996b", 57, "STT 547AB Pop1996b", 1},
        SelectCase{"ref_in_another_case", "STT 547", "pop1996B", 57, "STT 547AB Pop1996b", 1},
        SelectCase{"ref_exact_case_first", "A 2700", "TOK2023b", 11337, "A 2700Aa,Ab TOK2023b", 1},
        SelectCase{"ref_any_case_both", "A 2700", "tok2023b", 11340, "A 2700 Tok2023b", 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  const char* star;
  const char* reference;
  const char* problem;
  const char* note;  // a line of standard error before it, "" for none
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Orb6Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Orb6Refusal, SaysWhatThereIs) {
  const RefusalCase& c = GetParam();
  Orb6Orbit chosen;
  std::string problem;
  std::vector<std::string> notes;
  EXPECT_FALSE(ChooseOrb6Orbit(k2024, c.star, c.reference, chosen, problem, notes));
  std::string expected = c.problem;
  if (size_t at = expected.find("FILE"); at != std::string::npos) expected.replace(at, 4, k2024);
  EXPECT_EQ(problem, expected);
  if (*c.note) {
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], k2024 + c.note);
  } else {
    EXPECT_TRUE(notes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ids, Orb6Refusal,
    ::testing::Values(
        RefusalCase{"nearest_designations", "AGC 2", "",
                    "no orbit of 'AGC 2' in FILE; the nearest: AC 2AB (03184-0056), AGC 1AB "
                    "(06451-1643), AGC 4 (12268-0011)",
                    ""},
        // A number: the nearest numbers of its catalogue.
        RefusalCase{"a_number_that_is_not_there", "HIP 32394", "",
                    "no orbit of 'HIP 32394' in FILE; the nearest: HIP 32397 (V505 Mon 06458+0230), "
                    "HIP 32894 (CD-29 3557 06512-2935), HIP 3269 (WRH 28 00416+2438)",
                    ""},
        RefusalCase{"reference_not_there", "STT 547", "Xyz2000",
                    "no orbit of 'STT 547' in FILE has the reference 'Xyz2000'; its references: "
                    "Pop1996b Pko2020b Kiy2001",
                    ""},
        RefusalCase{"only_a_line_that_cannot_be_used", "HDS 969", "",
                    "no usable orbit of 'HDS 969' in FILE (its lines are reported above)",
                    ":3453: 06584-1300 HDS 969AB Tok2019c: no unit for the time of periastron T (d m "
                    "y c); line skipped"},
        RefusalCase{"empty", "  ", "",
                    "--star needs a designation: 06451-1643, AGC 1, HD 48915, HIP 32349 or ADS 5423",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule itself, on orbits that differ in one thing each.
TEST(Orb6Preference, GradeThenReferenceYearThenLetter) {
  auto orbit = [](int grade, const char* reference) {
    Orb6Orbit o;
    o.grade = grade;
    o.reference = reference;
    return o;
  };
  EXPECT_TRUE(Orb6Preferred(orbit(1, "Abc1900"), orbit(2, "Abc2020")));
  EXPECT_TRUE(Orb6Preferred(orbit(5, "Abc1900"), orbit(6, "Abc2020")));
  EXPECT_TRUE(Orb6Preferred(orbit(9, "Abc1900"), orbit(0, "Abc2020")));  // no grade last
  EXPECT_TRUE(Orb6Preferred(orbit(3, "Abc2020"), orbit(3, "Abc2019z")));
  EXPECT_TRUE(Orb6Preferred(orbit(3, "Tok2023b"), orbit(3, "Tok2023a")));
  EXPECT_TRUE(Orb6Preferred(orbit(3, "Tok2023a"), orbit(3, "Tok2023")));
  EXPECT_FALSE(Orb6Preferred(orbit(3, "Tok2023a"), orbit(3, "Tok2023a")));
}

}  // namespace
