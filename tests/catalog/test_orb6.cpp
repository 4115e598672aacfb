// The Sixth Orbit Catalog read as observers download it: both real copies
// end to end, every field of one orbit in each layout, the units, the
// lines that cannot be used, the layouts told apart, the components split
// off the discoverer designation.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/csv_text.h"
#include "catalog/orb6.h"
#include "catalog/orb6_elements.h"
#include "support.h"

namespace {

// ORBITPLOT_SOURCE_DIR has to be a string set by the build, so that the tests find their data
// whatever directory they run from. The two paths below are built from kDataDir, and globals of
// one source file are initialised from top to bottom, so it must stay above them.
const std::string kDataDir = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/";
const std::string k2009 = kDataDir + "orb6orbits-2009.txt";
const std::string k2024 = kDataDir + "orb6-formatted-2024.txt";

// What one run of the parser yields, stored by value so that the tests can look at it after the
// parser is gone. Orbits and bad lines are kept apart, each list in the order in which the parser
// gave them.
struct Parsed {
  std::vector<Orb6Orbit> orbits;
  std::vector<Orb6BadLine> bad;
  Orb6Layout layout = Orb6Layout::kUnknown;
};

// Feeds `text` line by line, its lines as the file reader ends them.
Parsed ParseText(const std::string& text) {
  Parsed p;
  Orb6Parser parser;
  // Copies out what the parser holds at the moment it reports a result, since the next line fed
  // may replace it. Any other result, such as one for a header or blank line, adds nothing.
  auto take = [&](Orb6Parser::Result r) {
    if (r == Orb6Parser::Result::kOrbit) p.orbits.push_back(parser.orbit());
    if (r == Orb6Parser::Result::kBadLine) p.bad.push_back(parser.bad_line());
  };
  // In the two-line layout an orbit can be given out only once the line after its values has been
  // seen, because that line may carry its errors. Finish() must therefore follow the last line: a
  // text that ends on a line of values would otherwise lose its last orbit.
  for (std::string_view line : TextLines(text)) take(parser.Feed(line));
  take(parser.Finish());
  p.layout = parser.layout();
  return p;
}

Parsed ParseFile(const std::string& path) { return ParseText(ReadWholeFile(path)); }

// Looks an orbit up by its line number in the text, counted from 1; in the two-line layout that is
// the line of values, not the line of errors. The result points into `p`, so `p` must outlive it,
// and it is null when no orbit starts on that line, which callers check before they use it.
const Orb6Orbit* FindLine(const Parsed& p, int line) {
  for (const Orb6Orbit& o : p.orbits)
    if (o.line == line) return &o;
  return nullptr;
}

// --- both copies, end to end ----------------------------------------------------------------

// What becomes of an entry that is not an orbit as it stands.
enum Outcome {
  kBad,         // a bad line, with `reason`
  kIncomplete,  // an orbit without an element the catalogue writes '.': `reason` names the first
  kWarned,      // an orbit, with `reason` as its warning
};

// One entry of a copy that needs special mention. Rows with three values are bad lines, by the
// default outcome. The designation is compared for bad lines alone; in the other rows it just
// tells the reader which orbit is meant. Bad rows must stand in file order, because they are
// compared by position.
struct ExpectedBad {
  int line;
  const char* designation;
  const char* reason;
  Outcome outcome = kBad;
};

struct CopyCase {
  const char* name;
  std::string path;
  Orb6Layout layout;
  size_t entries;  // orbit lines (or pairs of lines) in the file
  std::vector<ExpectedBad> bad;
};

// googletest finds this function by its name and argument type and uses it to show the parameter
// in its messages; without it the struct would be shown as raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class Orb6Copy : public ::testing::TestWithParam<CopyCase> {};

// Every entry of the file is either an orbit or a bad line with its reason:
// none lost, none counted twice, and the bad ones are exactly these.
// An orbit that lacks an element is an orbit of the catalogue, marked with
// what it lacks; an unreadable formal error is a warning on its orbit.
TEST_P(Orb6Copy, EveryOrbitReadAndEveryBadLineReportedWithItsReason) {
  const CopyCase& c = GetParam();
  Parsed p = ParseFile(c.path);
  // The two lists together must account for the whole file, so an entry skipped in silence fails
  // here even if the table does not name it.
  EXPECT_EQ(p.orbits.size() + p.bad.size(), c.entries);
  std::vector<ExpectedBad> bad, kept;
  // Splits the table into the rows expected as bad lines and those expected as orbits, keeping the
  // order of the rows in both.
  for (const ExpectedBad& e : c.bad) (e.outcome == kBad ? bad : kept).push_back(e);
  EXPECT_EQ(p.orbits.size(), c.entries - bad.size());
  // Stops the test on a difference in size, because the loop below indexes both lists with the
  // same k.
  ASSERT_EQ(p.bad.size(), bad.size());
  for (size_t k = 0; k < bad.size(); ++k) {
    EXPECT_EQ(p.bad[k].line, bad[k].line) << k;
    EXPECT_EQ(p.bad[k].designation, bad[k].designation) << "line " << bad[k].line;
    EXPECT_EQ(p.bad[k].reason, bad[k].reason) << "line " << bad[k].line;
  }
  size_t incomplete = 0, warned = 0;
  for (const ExpectedBad& e : kept) {
    const Orb6Orbit* o = FindLine(p, e.line);
    ASSERT_NE(o, nullptr) << "line " << e.line;
    if (e.outcome == kIncomplete) {
      // rfind with position 0 tests whether the text starts with the reason. `missing` may go on
      // to name further elements, as in "semimajor axis a, time of periastron T", and the table
      // gives just the first.
      EXPECT_EQ(o->missing.rfind(e.reason, 0), 0u) << "line " << e.line << ": " << o->missing;
      EXPECT_EQ(o->warning, "") << "line " << e.line;
    } else {
      EXPECT_EQ(o->warning, e.reason) << "line " << e.line;
      EXPECT_TRUE(Orb6Complete(*o)) << "line " << e.line;
      // An unreadable error must leave the elements complete and itself become NaN. The check is
      // tied to the eccentricity because the one warned row concerns that error; a row about the
      // error of another element would need its own check.
      EXPECT_TRUE(std::isnan(o->eccentricity_error)) << "line " << e.line;
    }
  }
  // Counts over all orbits, not just the listed ones, so an orbit wrongly marked as incomplete or
  // warned fails even though no row names it. Each bool adds 0 or 1. The copy of 2009 should give
  // 9 and 0, that of 2024 46 and 1.
  for (const Orb6Orbit& o : p.orbits) {
    incomplete += !Orb6Complete(o);
    warned += !o.warning.empty();
  }
  size_t expected_incomplete = 0;
  for (const ExpectedBad& e : kept) expected_incomplete += e.outcome == kIncomplete;
  EXPECT_EQ(incomplete, expected_incomplete);
  EXPECT_EQ(warned, kept.size() - expected_incomplete);
  // Each complete orbit usable as it stands: the elements in range, the
  // units known; an incomplete one NaN where it lacks an element.
  int previous = 0;
  // Line numbers start at 1, so `previous` can start at 0. Strictly rising numbers show that the
  // orbits come in file order and that no line gave two of them.
  for (const Orb6Orbit& o : p.orbits) {
    SCOPED_TRACE("line " + std::to_string(o.line));
    EXPECT_GT(o.line, previous);
    previous = o.line;
    EXPECT_EQ(o.wds.size(), 10u) << o.wds;
    if (!Orb6Complete(o)) {
      // Compares two truths, so it fails both when an axis said to be missing holds a number and
      // when a NaN axis is not named as missing.
      EXPECT_EQ(std::isnan(o.axis), o.missing.find("semimajor axis a") != std::string::npos);
      EXPECT_EQ(std::isnan(o.inclination), o.missing.find("inclination i") != std::string::npos);
      // The range checks below would fail on an element that is NaN, since comparisons with NaN
      // are false.
      continue;
    }
    EXPECT_GT(o.period, 0);
    EXPECT_GT(o.axis, 0);
    // Zero, a circular orbit, is allowed and 1 is not. Written as a condition that must hold, the
    // check also fails on NaN.
    EXPECT_TRUE(o.eccentricity >= 0 && o.eccentricity < 1);
    // The same letter means different things in different fields: 'm' is minutes for a period,
    // milliarcseconds for an axis and a modified Julian date for a periastron. Each field is
    // therefore checked against its own set of letters.
    EXPECT_NE(std::string("mhdyc").find(o.period_unit), std::string::npos);
    EXPECT_NE(std::string("amMu").find(o.axis_unit), std::string::npos);
    EXPECT_NE(std::string("dmyc").find(o.periastron_unit), std::string::npos);
    EXPECT_TRUE(o.ra >= 0 && o.ra < 360 && o.dec >= -90 && o.dec <= 90);
    EXPECT_FALSE(o.reference.empty());
    EXPECT_TRUE(o.grade >= 0 && o.grade <= 9);
  }
}

// The counts follow from the rows: 11 of the 20 for 2009 are bad lines, and 4 of the 51 for 2024,
// which leaves 3794 - 4 = 3790 orbits there. A blank element makes a bad line, while '.' leaves an
// incomplete orbit: G 146-72 has its eccentricity blank in the first copy and is incomplete in the
// second. The case names become part of the test names, so they must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Copies, Orb6Copy,
    ::testing::Values(
        CopyCase{"text_version_2009", k2009, Orb6Layout::kOneLine, 2096, {
      {30, "00114+5850 SKW 1Aa,Ab SKW2005", "time of periastron T", kIncomplete},
      {31, "00114+5850 SKW 1Aa,Ab SKW2005", "time of periastron T", kIncomplete},
      {32, "00114+5850 SKW 1Aa,Ab SKW2005", "time of periastron T", kIncomplete},
      {33, "00114+5850 SKW 1Aa,Ab SKW2005", "time of periastron T", kIncomplete},
      {75, "00360+2959 STF 42AB Hop1967", "the eccentricity must be at least 0 and less than 1, got 16.36"},
      {238, "02124+3018 TZ Tri Krs1998", "period P", kIncomplete},
      {239, "02130+0851 MCA 5 HIP1997d", "the semimajor axis must be more than 0, got -4.52"},
      {271, "02291+6724 STF 262AB,C Hop1960b", "the eccentricity must be at least 0 and less than 1, got 48.1"},
      {315, "02556+2652 STF 326AB Hop1967", "the eccentricity must be at least 0 and less than 1, got 1"},
      {569, "05333+4449 GJ 1081 USN1988a", "no eccentricity e (blank)"},
      {828, "08447-5443 del Vel Aa,Ab Kel2007", "time of periastron T", kIncomplete},
      {899, "09468+7603 Ross 434 Ald1951", "time of periastron T", kIncomplete},
      {973, "10551+4714 G 146-72 USN1988a", "no eccentricity e (blank)"},
      {989, "11111+3027 STT 231AB Hop1960b", "period P", kIncomplete},
      {1069, "12266-6306 DUN 252AB Hop1960b", "the eccentricity must be at least 0 and less than 1, got 1.215"},
      {1274, "15078+3956 COU1271 Cou1999b", "no node Omega (blank)"},
      {1331, "15465+1957 COU 66 Cou1999b", "no node Omega (blank)"},
      {1459, "17177+1140 G 139-29 USN1988a", "no eccentricity e (blank)"},
      {1506, "17379+1836 Ci 18,2347 Bie1964", "inclination i", kIncomplete},
      {1843, "20591+0418 STF2737AB-C Zel1965", "the eccentricity must be at least 0 and less than 1, got 6.8"},
        }},
        CopyCase{"formatted_listing_2024", k2024, Orb6Layout::kTwoLine, 3794, {
      {345, "00335+4006 HO 3Aa1,Aa2 Tok2017a", "semimajor axis a", kIncomplete},
      {390, "00401+5014 V523 Cas Pbl2006", "semimajor axis a", kIncomplete},
      {525, "00567+6043 BU 1028A Gon2000", "inclination i", kIncomplete},
      {912, "01460+8005 GW Cep Pbl2006", "semimajor axis a", kIncomplete},
      {933, "01491+2956 2M 0149+29 USN2015", "node Omega", kIncomplete},
      {1083, "02091+4048 BX And Pbl2006", "semimajor axis a", kIncomplete},
      {1131, "02157+2503 COU 79A Mut2010e", "semimajor axis a", kIncomplete},
      {1152, "02168+4346 NLTT 7491 Hwd2010", "inclination i", kIncomplete},
      {1455, "02556+2652 STF 326AB Hop1967", "the eccentricity must be at least 0 and less than 1, got 1"},
      {1545, "03099-0654 TOK 188 Pbl2006", "node Omega", kIncomplete},
      {1575, "03128-0112 HJ 663Ba,Bb Sef2010a", "node Omega", kIncomplete},
      {1656, "03262+2950 ALP 10 USN2015", "node Omega", kIncomplete},
      {1830, "03482+2219 EQ Tau Pbl2006", "semimajor axis a", kIncomplete},
      {2493, "04521+0929 GJ 179 Hwd2010", "inclination i", kIncomplete},
      {2715, "05177+0721 BD+07 855 Hwd2010", "inclination i", kIncomplete},
      {3453, "06584-1300 HDS 969AB Tok2019c", "no unit for the time of periastron T (d m y c)"},
      {3711, "07346+3153 YY Gem Sgr2000", "node Omega", kIncomplete},
      {4608, "09468+7603 Ross 434 Ald1951", "time of periastron T", kIncomplete},
      {4692, "10017+1725 RUC 7 Pbl2006", "node Omega", kIncomplete},
      {4722, "10067+1754 MAB 2Aa,Ab MaB2016", "inclination i", kIncomplete},
      {4725, "10067+1754 BAG 23Aa,Ac MaB2016", "inclination i", kIncomplete},
      {5058, "10551+4714 G 146-72 USN1988a", "eccentricity e", kIncomplete},
      {5130, "11056-1105 TOK 221 Gon2000", "inclination i", kIncomplete},
      {5352, "11301+2958 AW UMa Pbl2006", "node Omega", kIncomplete},
      {5607, "12143+1149 AH Vir Pbl2006", "node Omega", kIncomplete},
      {5961, "13088+0513 CRJ 5 VSP2021a", "eccentricity e: '0.91    3' is not a number"},
      {6504, "14268-0511 LDS4465A Hwd2010", "inclination i", kIncomplete},
      {6549, "14350+0907 RUC 8 Pbl2006", "node Omega", kIncomplete},
      {6714, "14544-3409 WGK 1Aa,Ab WgK2016", "node Omega", kIncomplete},
      {6753, "14584-4443 STF1896B Des2011", "inclination i", kIncomplete},
      {6786, "15008+3508 TY Boo Pbl2006", "semimajor axis a", kIncomplete},
      {6831, "15082+3958 RUC 23A Pbl2006", "semimajor axis a", kIncomplete},
      {7239, "15567-4219 BIL 5 Lao2016", "period P", kIncomplete},
      {7653, "16555-0820 Gl 644Ba,Bb Sgr2000", "semimajor axis a", kIncomplete},
      {7656, "16557+3511 RUC 9 Pbl2006", "semimajor axis a", kIncomplete},
      {7773, "17074-3405 V455 Sco Fek2008", "longitude of periastron omega", kIncomplete},
      {7836, "17140+1621 HO 557A Pbl2006", "semimajor axis a", kIncomplete},
      {7887, "17177+1140 G 139-29 USN1988a", "eccentricity e", kIncomplete},
      {8103, "17379+1836 Ci 18,2347 Bie1964", "inclination i", kIncomplete},
      {8175, "17457-2900 Sgr A*,S0-38 Ghe2016", "semimajor axis a", kIncomplete},
      {8334, "17502+4424 SIG 3 Dup2017", "inclination i: '1  53.' is not a number"},
      {8385, "17568+0459 V566 Oph Pbl2006", "node Omega", kIncomplete},
      {9822, "20399+1115 CVN 17Aa1,2 Cvn2011", "inclination i", kIncomplete},
      {10494, "22034-5647 VLK 1Ba,Bb Mcg2009", "node Omega", kIncomplete},
      {10617, "22229+1619 BB Peg Pbl2006", "node Omega", kIncomplete},
      {10779, "22385-1519 Gl 866Aa,Ab Sgr2000", "semimajor axis a", kIncomplete},
      {10842, "22479-5705 B 2059 Tok2020e", "formal error of eccentricity e: '--.' is not a number; taken as not known", kWarned},
      {10890, "22536+3756 RUC 15 Pbl2006", "node Omega", kIncomplete},
      {10893, "22536+3756 RUC 15 Pbl2006", "node Omega", kIncomplete},
      {11079, "23116+3654 RUC 26A Pbl2006", "node Omega", kIncomplete},
      {11253, "23393+7738 gam Cep Aa,Ab Nhr2007", "inclination i", kIncomplete},
        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Orb6Layouts, ToldApartByTheirHeader) {
  // 2085 is the 2096 entries of this copy less its 11 bad lines; the 9 incomplete orbits are still
  // counted.
  EXPECT_EQ(ParseFile(k2009).orbits.size(), 2085u);
  Parsed p2009 = ParseText(ReadWholeFile(k2009));
  Parsed p2024 = ParseText(ReadWholeFile(k2024));
  EXPECT_EQ(p2009.layout, Orb6Layout::kOneLine);
  EXPECT_EQ(p2024.layout, Orb6Layout::kTwoLine);
}

// --- every field of one orbit ---------------------------------------------------------------

TEST(Orb6Fields, SiriusInTheFormattedListing) {
  Parsed p = ParseFile(k2024);
  const Orb6Orbit* o = FindLine(p, 3321);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ra_dec, "064508.92-164258.0");
  // Hours of right ascension become degrees by the factor 15: 6h 45m 8.92s is 6.752478 hours, or
  // about 101.28717 degrees. These two values are computed and so get a tolerance, while the
  // numbers read straight from the columns are compared exactly.
  EXPECT_NEAR(o->ra, (6 + 45 / 60.0 + 8.92 / 3600) * 15, 1e-9);
  // The minus sign covers the whole sum, so minutes and seconds move the value further south:
  // about -16.71611 degrees, not -16 plus a fraction.
  EXPECT_NEAR(o->dec, -(16 + 42 / 60.0 + 58.0 / 3600), 1e-9);
  EXPECT_EQ(o->wds, "06451-1643");
  EXPECT_EQ(o->discoverer, "AGC 1");
  EXPECT_EQ(o->components, "AB");
  EXPECT_EQ(Orb6Name(*o), "AGC 1AB");
  EXPECT_EQ(o->ads, "5423");
  EXPECT_EQ(o->hd, "48915");
  // This number, the second magnitude, the errors and the year of last observation stand on the
  // line below the values, so these checks also show that the two lines were joined.
  EXPECT_EQ(o->hip, "32349");
  EXPECT_EQ(o->magnitude1, -1.47);
  EXPECT_EQ(o->magnitude2, 8.44);
  EXPECT_EQ(o->period, 50.1284);
  EXPECT_EQ(o->period_unit, 'y');
  EXPECT_EQ(o->period_error, 0.0043);
  EXPECT_EQ(o->axis, 7.4957);
  EXPECT_EQ(o->axis_unit, 'a');
  EXPECT_EQ(o->axis_error, 0.0025);
  EXPECT_EQ(o->inclination, 136.336);
  EXPECT_EQ(o->inclination_error, 0.040);
  EXPECT_EQ(o->node, 45.400);
  // A blank flag is stored as a space, not as a zero character. The marks the parser accepts here
  // are '*' and 'q'.
  EXPECT_EQ(o->node_flag, ' ');
  EXPECT_EQ(o->node_error, 0.071);
  EXPECT_EQ(o->periastron, 1994.5715);
  EXPECT_EQ(o->periastron_unit, 'y');
  EXPECT_EQ(o->periastron_error, 0.0058);
  EXPECT_EQ(o->eccentricity, 0.59142);
  EXPECT_EQ(o->eccentricity_error, 0.00037);
  EXPECT_EQ(o->longitude, 149.161);
  EXPECT_EQ(o->longitude_flag, ' ');
  EXPECT_EQ(o->longitude_error, 0.075);
  EXPECT_EQ(o->equinox, "2000");
  EXPECT_EQ(o->last_observation, 2016);
  EXPECT_EQ(o->grade, 2);
  EXPECT_TRUE(o->note);
  EXPECT_EQ(o->reference, "BdH2017");
  // The listing has no column for a plot file, unlike the text version, so the field must stay
  // empty.
  EXPECT_EQ(o->plot_file, "");
}

// The same pair of stars in the other copy, but with a different published orbit, so the values
// are not meant to match those of the test above. This one also covers a flagged node, an equinox
// other than 2000 and errors left blank.
TEST(Orb6Fields, SiriusInTheTextVersion) {
  Parsed p = ParseFile(k2009);
  const Orb6Orbit* o = FindLine(p, 662);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Orb6Name(*o), "AGC 1AB");
  EXPECT_EQ(o->ads, "5423");
  EXPECT_EQ(o->hd, "48915");
  EXPECT_EQ(o->hip, "32349");
  EXPECT_EQ(o->magnitude1, -1.46);
  EXPECT_EQ(o->magnitude2, 8.5);
  EXPECT_EQ(o->period, 50.090);
  // An absent error is NaN, which is not equal even to itself, so it has to be tested with isnan
  // and cannot be compared with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(o->period_error));
  EXPECT_EQ(o->axis, 7.500);
  EXPECT_EQ(o->node, 44.57);
  EXPECT_EQ(o->node_flag, '*');
  EXPECT_EQ(o->periastron, 1894.130);
  EXPECT_EQ(o->eccentricity, 0.5923);
  EXPECT_EQ(o->longitude, 147.27);
  EXPECT_EQ(o->equinox, "1950");
  EXPECT_EQ(o->last_observation, 1960);
  EXPECT_EQ(o->grade, 2);
  EXPECT_TRUE(o->note);
  EXPECT_EQ(o->reference, "B__1960c");
}

// The errors of the text version, including one written a column early
// (its unit letter right against it: "d1082.").
TEST(Orb6Fields, ErrorsAndValuesThatStartAColumnEarly) {
  Parsed p = ParseFile(k2009);
  const Orb6Orbit* first = FindLine(p, 8);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->period, 499.7989);
  EXPECT_EQ(first->period_unit, 'd');
  EXPECT_EQ(first->period_error, 18.8466);
  EXPECT_EQ(first->axis, 14.31);
  EXPECT_EQ(first->axis_unit, 'm');
  EXPECT_EQ(first->periastron, 48397.3164);
  EXPECT_EQ(first->periastron_unit, 'd');
  EXPECT_EQ(first->periastron_error, 10.1805);
  EXPECT_TRUE(std::isnan(first->eccentricity_error));
  EXPECT_EQ(first->grade, 9);
  EXPECT_FALSE(Orb6HasThetaRho(*first));
  size_t early = 0;
  for (const Orb6Orbit& o : p.orbits) {
    // Goes back to the raw text of the orbit: o.line counts from 1 and the vector from 0.
    std::string line = SplitLines(ReadWholeFile(k2009))[static_cast<size_t>(o.line - 1)];
    // Index 92 is column 93, the unit of the period, and index 93 is the gap that is normally
    // blank before the error starts in column 95. A character in that gap means the error began a
    // column early and must still be read as a number. The size is tested first so that a short
    // line is not indexed past its end.
    if (line.size() > 93 && line[93] != ' ' && line[92] == 'd') {
      ++early;
      EXPECT_FALSE(std::isnan(o.period_error)) << o.line;
    }
    if (early > 3) break;
  }
  // Without this the test would pass even if the loop had met no such line and had checked
  // nothing.
  EXPECT_GT(early, 0u);
}

// --- units ----------------------------------------------------------------------------------

// One line of the text version: Sirius with the given P, a and T, each
// written from the first column of its field, and their unit letters.
std::string OneLine(const std::string& period, char period_unit, const std::string& axis,
                    char axis_unit, const std::string& periastron, char periastron_unit) {
  // 264 is the full width of the header below, up to the end of the plot file column, so all
  // fields exist and those not written stay blank.
  std::string line(264, ' ');
  // Takes columns counted from 1, as the header shows them, and overwrites as many characters as
  // the text has, which keeps the later columns in place. An empty text changes nothing, and this
  // is how a case gets a blank element.
  auto put = [&](int first, const std::string& text) { line.replace(first - 1, text.size(), text); };
  put(1, "064508.92-164258.0");
  put(20, "06451-1643");
  put(31, "AGC   1AB");
  put(82, period);
  // Units are set by index, one less than the column: 92 is column 93, right under the star that
  // ends PPPP.PPPPPP* in the header. Writing the unit after its value keeps it in place even when
  // the value fills its field.
  line[92] = period_unit;
  put(106, axis);
  line[114] = axis_unit;
  put(126, "136.336");
  put(144, "45.400");
  put(163, periastron);
  line[174] = periastron_unit;
  put(188, "0.59142");
  put(206, "149.161");
  put(224, "2000");
  put(234, "2");
  put(238, "BdH2017");
  return line;
}

// The line the bad cases start from: it parses as it stands, so a case that changes one thing in
// it fails for that reason alone. Each call returns a new string that the caller may edit.
std::string SiriusLine() { return OneLine("50.1284", 'y', "7.4957", 'a', "1994.5715", 'y'); }

// Goes first in the texts built here, so that the layout is settled before the orbit line comes.
// It is wrapped in std::string where it is used because two character pointers cannot be joined
// with +.
const char kOneLineHeader[] =
    "RA,Dec (J2000).... WDS....... DD............ ADS.. HD.... HIP... *V1.11**V2.22*  PPPP.PPPPPP* "
    "eee.eeeeee AAA.AAAAA* ee.eeeee III.IIII eee.eeee NNN.NNNN* eee.eeee TTTTT.TTTTTT* eee.eeeeee "
    "E.EEEEEE e.eeeeee OOO.OOOO eee.eeee EQNX LAST G N REF..... PNGFILE...........\n";

struct UnitCase {
  const char* period;
  char period_unit;
  const char* axis;
  char axis_unit;
  const char* periastron;
  char periastron_unit;
  // Expected results worked out by hand. 876.6 h is 36.525 days, or 0.1 year; 5259.6 minutes is
  // 3.6525 days, or 0.01 year; 0.125 arcminute is 7.5 arcseconds. For the periastron, 51545.0 'd'
  // leaves 2400000 off the Julian date and 51544.5 'm' leaves 2400000.5 off, so both are JD
  // 2451545.0.
  Real years, arcsec, besselian;
};

class Orb6Units : public ::testing::TestWithParam<UnitCase> {};

TEST_P(Orb6Units, ConvertToTheProgramsUnits) {
  const UnitCase& c = GetParam();
  Parsed p = ParseText(std::string(kOneLineHeader) + OneLine(c.period, c.period_unit, c.axis, c.axis_unit, c.periastron,
                                                             c.periastron_unit) + "\n");
  // Shows why the line was refused if no orbit came out. The test for an empty list is needed
  // because the parser may have reported neither an orbit nor a bad line.
  ASSERT_EQ(p.orbits.size(), 1u) << (p.bad.empty() ? "" : p.bad[0].reason);
  OrbitElements el = Orb6Elements(p.orbits[0]);
  // The tolerance for period and axis grows with the value, as rounding in a multiplication does.
  // The one for the periastron is absolute, a millionth of a year or about half a minute, which
  // leaves room for the seven decimals of the expected date.
  EXPECT_NEAR(el.period, c.years, 1e-12 * c.years) << c.period;
  EXPECT_NEAR(el.axis, c.arcsec, 1e-12 * c.arcsec) << c.axis;
  EXPECT_NEAR(el.periastron, c.besselian, 1e-6) << c.periastron;
}

// 1 day = 1/365.25 year; JD 2451545.0 = B2000.0012775; T in centuries.
INSTANTIATE_TEST_SUITE_P(
    Letters, Orb6Units,
    ::testing::Values(
        UnitCase{"50.1284", 'y', "7.4957", 'a', "1994.5715", 'y', 50.1284, 7.4957, 1994.5715},
        UnitCase{"365.25", 'd', "7495.7", 'm', "51545.0", 'd', 1.0, 7.4957, 2000.0012775},
        UnitCase{"876.6", 'h', "0.125", 'M', "51544.5", 'm', 0.1, 7.5, 2000.0012775},
        UnitCase{"5259.6", 'm', "7495700.", 'u', "19.945715", 'c', 0.01, 7.4957, 1994.5715},
        UnitCase{"0.501284", 'c', "7.4957", 'a', "1994.5715", 'y', 50.1284, 7.4957, 1994.5715}));

// --- lines that cannot be used ----------------------------------------------------------------

struct BadCase {
  const char* name;
  std::string line;
  const char* reason;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class Orb6BadLines : public ::testing::TestWithParam<BadCase> {};

// An element written '.' is one the catalogue does not know: the orbit is
// kept, marked with what it lacks (its unit may be left blank), and is
// not computable.
TEST(Orb6Incomplete, AnElementNotKnownMarksTheOrbit) {
  struct Case {
    const char* name;
    std::string line;
    const char* missing;
  };
  // The last row lacks nothing and serves as the control: its list must be empty and Orb6Complete
  // must hold.
  const Case cases[] = {
      {"period", OneLine(".", 'y', "7.4957", 'a', "1994.5715", 'y'), "period P"},
      {"axis_without_unit", OneLine("50.1284", 'y', ".", ' ', "1994.5715", 'y'), "semimajor axis a"},
      {"axis_with_unit", OneLine("50.1284", 'y', ".", 'm', "1994.5715", 'y'), "semimajor axis a"},
      {"axis_and_periastron", OneLine("50.1284", 'y', ".", ' ', ".", ' '),
       "semimajor axis a, time of periastron T"},
      {"complete", OneLine("50.1284", 'y', "7.4957", 'a', "1994.5715", 'y'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = ParseText(std::string(kOneLineHeader) + c.line + "\n");
    // The text after << is evaluated only when the assertion fails, and then the list is not
    // empty, so p.bad[0] exists.
    ASSERT_EQ(p.bad.size(), 0u) << p.bad[0].reason;
    ASSERT_EQ(p.orbits.size(), 1u);
    // The whole text is compared here, not just its start, which fixes the order of the names and
    // the ", " between them.
    EXPECT_EQ(p.orbits[0].missing, c.missing);
    EXPECT_EQ(Orb6Complete(p.orbits[0]), std::string(c.missing).empty());
  }
}

TEST_P(Orb6BadLines, AreReportedWithTheirReasonAndTheOthersKept) {
  const BadCase& c = GetParam();
  const std::string good = SiriusLine();
  Parsed p = ParseText(std::string(kOneLineHeader) + good + "\n" + c.line + "\n" + good + "\n");
  EXPECT_EQ(p.orbits.size(), 2u);
  ASSERT_EQ(p.bad.size(), 1u);
  EXPECT_EQ(p.bad[0].line, 3);
  // Put together from the position, the name and the reference, so a case must leave those columns
  // of the line as they are.
  EXPECT_EQ(p.bad[0].designation, "06451-1643 AGC 1AB BdH2017");
  EXPECT_EQ(p.bad[0].reason, c.reason);
}

// One fault for each case. A blank element is refused, unlike one written '.', and an element
// written '.' may leave its unit blank but may not carry an unknown letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, Orb6BadLines,
    ::testing::Values(
        BadCase{"unknown_period_unit", OneLine("50.1284", 'x', "7.4957", 'a', "1994.5715", 'y'),
                "unknown unit 'x' for the period P (m h d y c)"},
        BadCase{"no_axis_unit", OneLine("50.1284", 'y', "7.4957", ' ', "1994.5715", 'y'),
                "no unit for the semimajor axis a (a m M u)"},
        BadCase{"unknown_periastron_unit", OneLine("50.1284", 'y', "7.4957", 'a', "1994.5715", 'j'),
                "unknown unit 'j' for the time of periastron T (d m y c)"},
        BadCase{"not_a_number", OneLine("50.12a4", 'y', "7.4957", 'a', "1994.5715", 'y'),
                "period P: '50.12a4' is not a number"},
        BadCase{"two_points", OneLine("50.1.84", 'y', "7.4957", 'a', "1994.5715", 'y'),
                "period P: '50.1.84' is not a number"},
        BadCase{"blank_element", OneLine("", 'y', "7.4957", 'a', "1994.5715", 'y'),
                "no period P (blank)"},
        BadCase{"unit_of_an_element_not_known", OneLine("50.1284", 'y', ".", 'x', "1994.5715", 'y'),
                "unknown unit 'x' for the semimajor axis a (a m M u)"},
        BadCase{"eccentricity_out_of_range",
                [] {
                  std::string l = SiriusLine();
                  // Index 187 is column 188, where the eccentricity starts. The spaces pad the new
                  // text to the seven characters of "0.59142"; without them the old digits would
                  // remain and the field would read 1.29142.
                  l.replace(187, 7, "1.2    ");
                  return l;
                }(),
                "the eccentricity must be at least 0 and less than 1, got 1.2"},
        BadCase{"stray_character_between_fields",
                [] {
                  std::string l = SiriusLine();
                  // Starts at index 124, the gap before the inclination in column 126. The parser
                  // must take the stray digit as part of the field and refuse it; reading from
                  // column 126 alone would give a plausible but wrong 36.336.
                  l.replace(124, 9, "1  36.336");  // a digit left over before the field
                  return l;
                }(),
                "inclination i: '1  36.336' is not a number"},
        BadCase{"unknown_node_flag",
                [] {
                  std::string l = SiriusLine();
                  // Column 152, just after the digits of the node.
                  l[151] = 'x';
                  return l;
                }(),
                "unknown flag 'x' for the node Omega (* q)"},
        BadCase{"bad_grade",
                [] {
                  std::string l = SiriusLine();
                  l[233] = 'A';
                  return l;
                }(),
                "the grade 'A' is not 1 to 9"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the listing's lines --------------------------------------------------------------------

const char kListingHeader[] =
    "RA,Dec (J2000).... WDS....... DD............ HD....   V1...* ppppp.pppppp*  aaa.aaaaa*  iii.iiii  "
    "OOO.OOOO*  TTTTT.TTTTTT*  e.eeeeee  ooo.oooo  EQNX  G N P E  REF.....\r\n"
    "                              ADS .....      HIP...   V2...*      +/-          +/-        +/-   "
    "    +/-          +/-          +/-       +/-     LAST                   \r\n";

std::string SiriusListing() {
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(k2024));
  return lines[3320] + "\n" + lines[3321] + "\n" + lines[3322] + "\n";
}

// Lines picked out of the listing (no header; first lines without their
// errors, as grep finds them) are still orbits; their errors are unknown.
TEST(Orb6Listing, LinesPickedOutWithoutHeaderOrErrors) {
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(k2024));
  // Two lines of values in a row, with the errors of the first left out. The second has to close
  // the first orbit instead of being read as its errors, and its own orbit comes from Finish().
  Parsed alone = ParseText(lines[3320] + "\n" + lines[3323] + "\n");
  EXPECT_EQ(alone.layout, Orb6Layout::kTwoLine);
  ASSERT_EQ(alone.orbits.size(), 2u);
  EXPECT_EQ(alone.orbits[0].reference, "BdH2017");
  // Lines are numbered within the text that was fed, not by their place in the file they came
  // from.
  EXPECT_EQ(alone.orbits[0].line, 1);
  EXPECT_TRUE(std::isnan(alone.orbits[0].period_error));
  EXPECT_EQ(alone.orbits[0].hip, "");
  EXPECT_EQ(alone.orbits[1].line, 2);

  Parsed whole = ParseText(std::string(kListingHeader) + SiriusListing());
  ASSERT_EQ(whole.orbits.size(), 1u);
  EXPECT_EQ(whole.orbits[0].line, 3);
  EXPECT_EQ(whole.orbits[0].period_error, 0.0043);
  EXPECT_EQ(whole.orbits[0].hip, "32349");
}

TEST(Orb6Listing, TextVersionWithoutHeaderIsToldByItsLength) {
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(k2009));
  Parsed p = ParseText(lines[661] + "\n");
  EXPECT_EQ(p.layout, Orb6Layout::kOneLine);
  ASSERT_EQ(p.orbits.size(), 1u);
  EXPECT_EQ(p.orbits[0].reference, "B__1960c");
}

TEST(Orb6Listing, ErrorsWithoutTheirValuesAreABadLine) {
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(k2024));
  Parsed p = ParseText(std::string(kListingHeader) + "\n" + lines[3321] + "\n" + SiriusListing());
  ASSERT_EQ(p.bad.size(), 1u);
  EXPECT_EQ(p.bad[0].line, 4);
  EXPECT_EQ(p.bad[0].reason, "formal errors without the line of values above them");
  EXPECT_EQ(p.orbits.size(), 1u);
}

// A file of anything else holds no orbit and no layout.
TEST(Orb6Listing, OtherTextIsNoCatalogue) {
  Parsed p = ParseText("name,period,periastron\nA,10,2000\n");
  EXPECT_EQ(p.layout, Orb6Layout::kUnknown);
  EXPECT_TRUE(p.orbits.empty());
  // While no layout is recognised, lines are passed over and not reported, so a file of another
  // kind does not produce a bad line for each of its rows.
  EXPECT_TRUE(p.bad.empty());
}

// --- designations ---------------------------------------------------------------------------

struct SplitCase {
  const char* field;  // columns 31-44
  const char* discoverer;
  const char* components;
  const char* name;
};

class Orb6Designations : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Orb6Designations, ComponentsSplitOffTheDiscoverer) {
  const SplitCase& c = GetParam();
  std::string line = SiriusLine();
  // Pads the field with spaces to its 14 columns; a shorter text would pull all later columns to
  // the left. A case longer than 14 characters must not be added, because the unsigned subtraction
  // would wrap round to a huge count.
  line.replace(30, 14, std::string(c.field) + std::string(14 - std::string(c.field).size(), ' '));
  Parsed p = ParseText(std::string(kOneLineHeader) + line + "\n");
  ASSERT_EQ(p.orbits.size(), 1u);
  EXPECT_EQ(p.orbits[0].discoverer, c.discoverer) << c.field;
  EXPECT_EQ(p.orbits[0].components, c.components) << c.field;
  EXPECT_EQ(Orb6Name(p.orbits[0]), c.name) << c.field;
}

// In these rows the components are joined straight on to a discoverer that ends in a digit, as in
// HD 202206AB, and set off by a space after one that ends in a letter, so "zet2AqrAa,P" becomes
// "zet2Aqr Aa,P". "Sgr A*,S2" stays whole although it has a comma. With an empty field the name
// falls back to the position.
INSTANTIATE_TEST_SUITE_P(
    Fields, Orb6Designations,
    ::testing::Values(SplitCase{"AGC   1AB", "AGC 1", "AB", "AGC 1AB"},
                      SplitCase{"STF1821Ba,Bb", "STF1821", "Ba,Bb", "STF1821Ba,Bb"},
                      SplitCase{"STF2737AB-C", "STF2737", "AB-C", "STF2737AB-C"},
                      SplitCase{"zet2AqrAa,P", "zet2Aqr", "Aa,P", "zet2Aqr Aa,P"},
                      SplitCase{"del Vel Aa,Ab", "del Vel", "Aa,Ab", "del Vel Aa,Ab"},
                      SplitCase{"HD 202206AB", "HD 202206", "AB", "HD 202206AB"},
                      SplitCase{"GJ 699Aa1,P", "GJ 699", "Aa1,P", "GJ 699Aa1,P"},
                      SplitCase{"V819 Her Ba,Bb", "V819 Her", "Ba,Bb", "V819 Her Ba,Bb"},
                      SplitCase{"BD+34 5002", "BD+34 5002", "", "BD+34 5002"},
                      SplitCase{"NLTT 58182", "NLTT 58182", "", "NLTT 58182"},
                      SplitCase{"Sgr A*,S2", "Sgr A*,S2", "", "Sgr A*,S2"},
                      SplitCase{"", "", "", "06451-1643"}));

// --- the equinox ----------------------------------------------------------------------------

struct EquinoxCase {
  const char* column;
  Real year;
  bool taken;
};

class Orb6Equinoxes : public ::testing::TestWithParam<EquinoxCase> {};

// The latest year allowed is passed in as 2026 and not taken from the clock, so the results do not
// change as time passes.
TEST_P(Orb6Equinoxes, AYearFrom1800ToNowElse2000WithAProblem) {
  const EquinoxCase& c = GetParam();
  Orb6Orbit o;
  o.equinox = c.column;
  // Starts at a value that is no valid answer, so the check below shows that the function sets the
  // year even when it returns false and falls back to 2000.
  Real year = -1;
  std::string problem;
  EXPECT_EQ(Orb6Equinox(o, 2026, year, problem), c.taken) << c.column;
  EXPECT_EQ(year, c.year) << c.column;
  if (!c.taken) {
    EXPECT_EQ(problem, std::string("the equinox '") + c.column +
                           "' is not a year from 1800 to 2026; 2000 is used");
  }
}

// Both ends of the range are included: 1800 and 2026 are taken, 1799 is not. A blank column counts
// as 2000 and is no problem, while "19x0" is refused as a whole and not read as 19.
INSTANTIATE_TEST_SUITE_P(Columns, Orb6Equinoxes,
                         ::testing::Values(EquinoxCase{"", 2000, true}, EquinoxCase{"1950", 1950, true},
                                           EquinoxCase{"1900", 1900, true}, EquinoxCase{"1800", 1800, true},
                                           EquinoxCase{"2026", 2026, true}, EquinoxCase{"2222", 2000, false},
                                           EquinoxCase{"4567", 2000, false}, EquinoxCase{"1799", 2000, false},
                                           EquinoxCase{"19x0", 2000, false}));

TEST(Orb6References, YearAndLetter) {
  // Starts at neither 0 nor a letter, so the check for 0 shows that the function clears it when
  // the year has no letter after it. A reference without a year gives 0.
  char letter = 1;
  EXPECT_EQ(Orb6ReferenceYear("BdH2017", &letter), 2017);
  EXPECT_EQ(letter, 0);
  EXPECT_EQ(Orb6ReferenceYear("Tok2023a", &letter), 2023);
  EXPECT_EQ(letter, 'a');
  EXPECT_EQ(Orb6ReferenceYear("B__1960c", &letter), 1960);
  EXPECT_EQ(Orb6ReferenceYear("Hop", &letter), 0);
}

}  // namespace
