// The observations reader: CSV with a header (names, aliases, separators,
// quoting), plain columns without one, the epoch and separation forms, the
// rows that cannot be used and the star chosen from a file of several.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/csv_text.h"
#include "catalog/epochs.h"
#include "catalog/observations.h"

namespace {

// ok and file_problem speak for the file as a whole, problems for single rows. A file with bad
// rows still has ok true, so tests of rows have to look at problems as well.
struct Parsed {
  bool ok = false;
  std::vector<Observation> rows;
  std::vector<std::string> problems;
  std::string file_problem;
};

// An empty star means that rows of every name are kept.
Parsed Parse(const std::string& text, const std::string& star = "") {
  Parsed p;
  p.ok = ParseObservationsText(text, star, p.rows, p.problems, p.file_problem);
  return p;
}

// Gives the year that ParseEpoch makes of the text. Tests that compare with it check that the
// reader hands on the right text, not the conversion itself.
Real Epoch(const char* text) {
  Real year = 0;
  std::string why;
  EXPECT_TRUE(ParseEpoch(text, year, why)) << text;
  return year;
}

TEST(Observations, HeaderWithEveryColumnInAnyOrderAndCase) {
  // The header mixes letter case and aliases (Date, PA and Sep for epoch, theta and rho) and has a
  // column the reader does not know, notes, which is passed over.
  Parsed p = Parse(
      "# measures of a test pair\n"
      "\n"
      "Star,REF,rho_err,Date,PA,Sep,Weight,method,theta_err,notes\n"
      "A B,\"Smith, 2001\",2mas,2001.5,123.4,560mas,2,speckle,0.3,anything\n"
      "A B,,,JD2451545.0,10,1.25,,,,\n");
  ASSERT_TRUE(p.ok) << p.file_problem;
  EXPECT_TRUE(p.problems.empty());
  ASSERT_EQ(p.rows.size(), 2u);
  const Observation& a = p.rows[0];
  EXPECT_EQ(a.line, 4);
  EXPECT_EQ(a.name, "A B");
  EXPECT_EQ(a.reference, "Smith, 2001");
  EXPECT_EQ(a.method, "speckle");
  EXPECT_DOUBLE_EQ(a.epoch, 2001.5);
  EXPECT_DOUBLE_EQ(a.theta, 123.4);
  // Separations are kept in arcseconds, so 560mas is 0.56, and the rho_err of 2mas below is 0.002.
  EXPECT_DOUBLE_EQ(a.rho, 0.56);
  EXPECT_DOUBLE_EQ(a.weight, 2);
  // The errors are optional values; the test stops here if one is missing, before they are
  // dereferenced.
  ASSERT_TRUE(a.theta_err && a.rho_err);
  EXPECT_DOUBLE_EQ(*a.theta_err, 0.3);
  EXPECT_DOUBLE_EQ(*a.rho_err, 0.002);
  const Observation& b = p.rows[1];
  EXPECT_EQ(b.line, 5);
  // JD 2451545.0 is the epoch J2000 by definition, so the two forms have to agree.
  EXPECT_DOUBLE_EQ(b.epoch, Epoch("J2000"));
  EXPECT_DOUBLE_EQ(b.weight, 1) << "an empty weight is 1";
  EXPECT_FALSE(b.theta_err || b.rho_err) << "empty errors are none";
}

// Plain columns as observers keep them: blanks or tabs, comments, blank
// lines, any line ends, and the words after rho left alone even when they
// look like column names.
TEST(Observations, PlainColumnsWithoutHeader) {
  Parsed p = Parse(
      "\xEF\xBB\xBF# epoch  theta  rho\r\n"
      "2001.5   123.4   0.56   speckle  t\r\n"
      "\t2002.25\t130\t560 mas\tpa sep\r\r"
      "\n"
      "2003-06-01 21:30  140.5  JD\n"
      "JD 2452800.5 141 0.6 # note\n");
  ASSERT_TRUE(p.ok) << p.file_problem;
  ASSERT_EQ(p.rows.size(), 3u);
  EXPECT_EQ(p.rows[0].line, 2);
  EXPECT_DOUBLE_EQ(p.rows[0].rho, 0.56);
  EXPECT_EQ(p.rows[1].line, 3);
  EXPECT_DOUBLE_EQ(p.rows[1].rho, 0.56) << "a unit written apart belongs to rho";
  ASSERT_EQ(p.problems.size(), 1u);
  EXPECT_EQ(p.problems[0], "5: rho: 'JD' is not a number, with or without a unit mas, arcsec or arcmin");
  EXPECT_EQ(p.rows[2].line, 6);
  EXPECT_DOUBLE_EQ(p.rows[2].epoch, Epoch("JD2452800.5"));
  EXPECT_DOUBLE_EQ(p.rows[2].theta, 141);
}

TEST(Observations, PlainColumnsSeparatedByCommasOrSemicolons) {
  // The same table twice with different separators. The fourth field has no meaning without a
  // header, and the second row may leave it out.
  for (const char* text : {"2001.5,123.4,0.56,x\n2002,1,2\n", "2001.5;123.4;0.56;x\n2002;1;2\n"}) {
    Parsed p = Parse(text);
    ASSERT_TRUE(p.ok) << text;
    ASSERT_EQ(p.rows.size(), 2u) << text;
    EXPECT_DOUBLE_EQ(p.rows[0].theta, 123.4) << text;
    EXPECT_DOUBLE_EQ(p.rows[1].rho, 2) << text;
  }
}

// Every epoch form the options take, in both layouts.
TEST(Observations, EpochsInEveryFormOfTheOptions) {
  const char* forms[] = {"2020.5", "B2020.5", "J2020.5", "JD2459000.5", "MJD59000",
                         "2020-06-01", "2020-06-01T21:30", "2020-06-01T21:30:15.5Z"};
  for (const char* form : forms) {
    // None of the forms holds a blank, so in plain columns each is a single field, as it is
    // between commas.
    Parsed plain = Parse(std::string(form) + " 10 1\n");
    Parsed csv = Parse(std::string("epoch,theta,rho\n") + form + ",10,1\n");
    ASSERT_EQ(plain.rows.size(), 1u) << form;
    ASSERT_EQ(csv.rows.size(), 1u) << form;
    EXPECT_DOUBLE_EQ(plain.rows[0].epoch, Epoch(form)) << form;
    EXPECT_DOUBLE_EQ(csv.rows[0].epoch, Epoch(form)) << form;
  }
  // A date and its time written apart in plain columns are one epoch.
  Parsed apart = Parse("2020-06-01 21:30 10 1\n");
  // Read as two columns, the time would stand where theta belongs and 10 would become rho.
  ASSERT_EQ(apart.rows.size(), 1u);
  EXPECT_DOUBLE_EQ(apart.rows[0].epoch, Epoch("2020-06-01T21:30"));
}

TEST(Observations, SeparationsInTheUnitsOfTheAxis) {
  struct Case {
    const char* rho;
    Real arcsec;
  };
  // A number without a unit is in arcseconds, half an arcminute is 30 of them, and a separation of
  // 0 is valid.
  const Case cases[] = {{"0.56", 0.56}, {"560mas", 0.56}, {"0.56arcsec", 0.56},
                        {"0.5arcmin", 30}, {"0", 0}, {"1e-3", 0.001}};
  for (const Case& c : cases) {
    Parsed p = Parse(std::string("epoch,theta,rho\n2000,1,") + c.rho + "\n");
    ASSERT_EQ(p.rows.size(), 1u) << c.rho << ": " << (p.problems.empty() ? "" : p.problems[0]);
    EXPECT_DOUBLE_EQ(p.rows[0].rho, c.arcsec) << c.rho;
  }
}

// A row that cannot be used says why, with its line; the others are kept.
TEST(Observations, BadRowsAreReportedAndTheOthersKept) {
  Parsed p = Parse(
      "epoch,theta,rho,weight,theta_err,rho_err\n"
      "2000,10,1\n"
      "2000.x,10,1\n"
      "2001,east,1\n"
      "2002,10,-0.5\n"
      "2003,10,5 parsec\n"
      "2004,10,1,-1\n"
      ",10,1\n"
      "2005,10,1,1,-2\n"
      "2006,10,1,1,1,-1mas\n"
      "2007,\"10,1\n"
      "2008,10,1e999\n"
      "2009,10,1,0\n");
  // Bad rows do not make the file fail; ok is false for a problem of the whole file, such as a
  // header without rho.
  ASSERT_TRUE(p.ok) << p.file_problem;
  // One problem for each bad row, in the order of the lines. rho_err is read as a separation, with
  // its unit, which is why its text speaks of a separation where that of theta_err speaks of an
  // error.
  const std::vector<std::string> expected = {
      "3: epoch: '2000.x' is not a year, JD, MJD, date (YYYY-MM-DD[THH:MM]) or now",
      "4: theta: 'east' is not a number",
      "5: rho: '-0.5' is negative; a separation is 0 or more",
      "6: rho: '5 parsec' is a number with an unknown unit 'parsec' (use mas, arcsec or arcmin)",
      "7: weight: '-1' is negative; a weight is 0 or more",
      "8: no epoch",
      "9: theta_err: '-2' is negative; an error is 0 or more",
      "10: rho_err: '-1mas' is negative; a separation is 0 or more",
      "11: a quoted field that is not closed, or text after its closing quote",
      "12: rho: '1e999' is out of range",
  };
  EXPECT_EQ(p.problems, expected);
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0].line, 2);
  EXPECT_EQ(p.rows[1].line, 13);
  EXPECT_EQ(p.rows[1].weight, 0) << "a weight of 0 is taken";
}

TEST(Observations, HeadersThatCannotBeUsed) {
  struct Case {
    const char* text;
    const char* problem;
  };
  // The number in front is the header's own line, 2 where a comment precedes it. The second header
  // has all that is needed but names the epoch twice, as date is an alias of it; in the third,
  // distance is not an alias of rho.
  const Case cases[] = {
      {"# list\nepoch,theta\n2000,1\n",
       "2: the header lacks the column 'rho' (it needs epoch, theta and rho, or date, pa and sep)"},
      {"date,pa,sep,epoch\n", "1: the column 'epoch' appears twice in the header (as 'date' and as 'epoch')"},
      {"epoch  theta  distance\n",
       "1: the header lacks the column 'rho' (it needs epoch, theta and rho, or date, pa and sep)"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    EXPECT_FALSE(p.ok) << c.text;
    EXPECT_EQ(p.file_problem, c.problem) << c.text;
  }
}

TEST(Observations, HeaderOfBlanksOrSemicolons) {
  // Several blanks in a row are one separator, so the header and the rows need not line up.
  Parsed blanks = Parse("epoch   pa    sep   method\n2001.5  12.5  0.3   speckle\n");
  ASSERT_TRUE(blanks.ok) << blanks.file_problem;
  ASSERT_EQ(blanks.rows.size(), 1u);
  EXPECT_EQ(blanks.rows[0].method, "speckle");
  EXPECT_DOUBLE_EQ(blanks.rows[0].theta, 12.5);

  // With semicolons as the separator the commas stay inside their fields, so 2001,5 reaches the
  // reader whole and is refused. The quotes in the second row keep the semicolon of its reference
  // from splitting it.
  Parsed semicolons = Parse("epoch;theta;rho;reference\n2001,5;12,5;0,3;x\n2001.5;12.5;0.3;\"a; b\"\n");
  ASSERT_TRUE(semicolons.ok);
  ASSERT_EQ(semicolons.problems.size(), 1u) << "a decimal comma is not a number";
  ASSERT_EQ(semicolons.rows.size(), 1u);
  EXPECT_EQ(semicolons.rows[0].reference, "a; b");
}

// From a file of several pairs, the rows of the star chosen.
TEST(Observations, OnlyTheRowsOfTheChosenStar) {
  const std::string text =
      "name,epoch,theta,rho\n"
      "Sirius,2000,10,1\n"
      "  sirius ,2001,11,1\n"
      "Procyon,2002,12,1\n"
      "Procyon,bad,12,1\n"
      "Sirius,2003,13,1\n";
  Parsed chosen = Parse(text, "SIRIUS");
  ASSERT_EQ(chosen.rows.size(), 3u);
  EXPECT_EQ(chosen.rows[1].line, 3);
  EXPECT_EQ(chosen.rows[2].line, 6);
  EXPECT_TRUE(chosen.problems.empty()) << "another star's bad row is not this star's problem";
  Parsed all = Parse(text);
  EXPECT_EQ(all.rows.size(), 4u);
  EXPECT_EQ(all.problems.size(), 1u);
  // A file without names: the star chooses nothing away.
  EXPECT_EQ(Parse("2000 10 1\n2001 11 1\n", "Sirius").rows.size(), 2u);
}

TEST(Observations, WarnsOfAJulianDateWithoutItsJd) {
  // The reader is called directly because the warning comes with the line's result, and Parsed has
  // no place for it. The line still counts as an observation: a warning does not drop it.
  ObservationReader reader;
  Observation o;
  ObservationLine line = reader.Read("2459000.5 10 1", 1, o);
  EXPECT_EQ(line.kind, ObservationLineKind::kObservation);
  EXPECT_EQ(line.warning, "epoch: 2459000.5 is taken as a year; write JD2459000.5 for a Julian date");
}

TEST(Observations, LinesAfterABadHeaderAreAllRefused) {
  ObservationReader reader;
  Observation o;
  EXPECT_EQ(reader.Read("epoch,theta", 1, o).kind, ObservationLineKind::kFileProblem);
  ObservationLine later = reader.Read("2000,1,1", 2, o);
  EXPECT_EQ(later.kind, ObservationLineKind::kFileProblem);
  EXPECT_EQ(later.problem_line, 1);
}

// An .inp file: keyword lines (some marked unused), comment lines starting
// with C, then measures with one sigma in arcseconds; the flag is the method
// and the word after it the reference.
TEST(Observations, InpFileOfKeywordsCommentsAndMeasures) {
  ObservationReader reader;
  const std::string text =
      "Object:   FIN379   \n"
      "RA:       2.4412\n"
      "Parallax: 21.6763  0.2928   # milli-arcseconds\n"
      "P          6.703\n"
      "W           4.6 \n"
      "w          368.9 \n"
      "*K1       00\n"
      "C     CHISQ    Sig_V1\n"
      "C\n"
      "\n"
      "1963.0500    142.70   0.114000  0.05   I1 Fin1963a 26J  0\n"
      "C  2008.1 10 0.1 0.002 I1 commented out\n"
      "  2009.6709    122.2    0.0645    -0.002  I1\n"
      "2010.0   10.0   0   0.01\n"
      "2011.0   10.0   0.1\n"
      "2012.0   10.0   0.1  wide  I1\n";
  std::vector<Observation> rows;
  std::vector<std::string> problems;
  std::vector<std::string_view> lines = TextLines(text);
  // Lines go in one by one, in file order and numbered from 1. The order matters, since what came
  // before decides how a line of numbers is read.
  for (size_t k = 0; k < lines.size(); ++k) {
    Observation o;
    ObservationLine line = reader.Read(lines[k], static_cast<int>(k + 1), o);
    if (line.kind == ObservationLineKind::kObservation) rows.push_back(o);
    if (line.kind == ObservationLineKind::kProblem)
      problems.push_back(std::to_string(k + 1) + ": " + line.problem);
    ASSERT_NE(line.kind, ObservationLineKind::kFileProblem) << line.problem;
  }
  EXPECT_TRUE(reader.Layout().inp);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].line, 11);
  EXPECT_DOUBLE_EQ(rows[0].epoch, 1963.05);
  EXPECT_DOUBLE_EQ(rows[0].theta, 142.7);
  EXPECT_DOUBLE_EQ(rows[0].rho, 0.114);
  ASSERT_TRUE(rows[0].rho_err && rows[0].theta_err);
  EXPECT_DOUBLE_EQ(*rows[0].rho_err, 0.05);
  // The one sigma serves both directions. Across the line to the companion it is turned into an
  // angle by dividing by rho: 0.05 / 0.114 is 0.4386 radians, about 25.1 degrees.
  EXPECT_NEAR(*rows[0].theta_err, 0.05 / 0.114 * 180 / M_PI, 1e-12);
  EXPECT_EQ(rows[0].method, "I1");
  EXPECT_EQ(rows[0].reference, "Fin1963a");
  EXPECT_DOUBLE_EQ(rows[0].weight, 1);
  EXPECT_EQ(rows[1].line, 13) << "a C line among the measures is a comment";
  EXPECT_DOUBLE_EQ(rows[1].weight, 0) << "a negative sigma keeps the measure out of the fit";
  // The sign acts on the weight alone; the size of sigma is still kept as the error.
  EXPECT_DOUBLE_EQ(*rows[1].rho_err, 0.002);
  EXPECT_DOUBLE_EQ(*rows[2].theta_err, 180) << "at rho 0 the angle is not known at all";
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "15: no sigma (an .inp measure is epoch theta rho sigma flag)",
                          "16: sigma: 'wide' is not a number"}));

  // Keywords are kept in file order, with or without a colon after the name. The C lines are not
  // among them, and the star before K1 becomes the unused flag instead of part of the name.
  const auto& keys = reader.Keywords();
  ASSERT_EQ(keys.size(), 7u);
  EXPECT_EQ(keys[0].name, "Object");
  EXPECT_EQ(keys[0].value, "FIN379");
  EXPECT_EQ(keys[2].value, "21.6763  0.2928") << "a # comment is not part of the value";
  EXPECT_EQ(keys[4].name, "W");
  EXPECT_EQ(keys[5].name, "w") << "the node and the periastron differ by their case";
  EXPECT_EQ(keys[6].name, "K1");
  EXPECT_TRUE(keys[6].unused);
  EXPECT_EQ(keys[6].line, 7);
}

// What makes an .inp file is its content: a header that starts with a
// letter that is also an element's name stays a header, and plain columns
// stay plain columns.
TEST(Observations, InpRecognisedByItsContentOnly) {
  struct Case {
    const char* text;
    bool inp;
    size_t rows;
  };
  const Case cases[] = {
      {"t pa sep\n2000 10 1\n", false, 1},
      {"T,theta,rho\n2000,10,1\n", false, 1},
      {"e epoch theta rho\n1 2000 10 1\n", false, 1},
      {"2000 10 1 0.01 I1\n", false, 1},
      {"T 2008.84\n2000 10 1 0.01 I1\n", true, 1},
      {"C a comment first\n2000 10 1 0.01\n", true, 1},
      {"# made by hand\nDec: -25.30\n2000 10 1 0.01\n", true, 1},
  };
  for (const Case& c : cases) {
    ObservationReader reader;
    size_t rows = 0;
    std::vector<std::string_view> lines = TextLines(c.text);
    for (size_t k = 0; k < lines.size(); ++k) {
      Observation o;
      // The comparison adds 1 for an observation and 0 for any other kind of line.
      rows += reader.Read(lines[k], static_cast<int>(k + 1), o).kind == ObservationLineKind::kObservation;
    }
    EXPECT_EQ(reader.Layout().inp, c.inp) << c.text;
    EXPECT_EQ(rows, c.rows) << c.text;
  }
}

// The shared records kept both ways hold the same measures.
TEST(Observations, InpRecordsReadAsTheirCsvConversions) {
  // A file that cannot be opened gives an empty text here and no message of its own; the checks
  // below then stop the test, as there are no rows to compare.
  auto read = [](const std::string& name) {
    std::ifstream in(std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/measurements/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str());
  };
  for (const char* star : {"fin379", "hds1556"}) {
    Parsed inp = read(std::string(star) + ".inp");
    Parsed csv = read(std::string(star) + ".csv");
    ASSERT_TRUE(inp.ok && csv.ok) << star;
    // The text after the check is evaluated just when it fails, so front() is called with at least
    // one problem in the list.
    EXPECT_TRUE(inp.problems.empty()) << star << ": " << inp.problems.front();
    // The sizes have to agree before the loop, which uses one index for both lists.
    ASSERT_EQ(inp.rows.size(), csv.rows.size()) << star;
    ASSERT_FALSE(inp.rows.empty());
    for (size_t k = 0; k < inp.rows.size(); ++k) {
      const Observation& a = inp.rows[k];
      const Observation& b = csv.rows[k];
      // Epoch, theta and rho have to be the same doubles, with no tolerance, since they are plain
      // numbers in both layouts. The errors get a tolerance because theta_err is worked out from
      // sigma and rho in the .inp file but written out in the .csv.
      EXPECT_EQ(a.epoch, b.epoch) << star << " row " << k;
      EXPECT_EQ(a.theta, b.theta) << star << " row " << k;
      EXPECT_EQ(a.rho, b.rho) << star << " row " << k;
      EXPECT_NEAR(*a.rho_err, *b.rho_err, 1e-12) << star << " row " << k;
      // The conversions round theta_err to six figures.
      EXPECT_NEAR(*a.theta_err, *b.theta_err, 1e-5 * *b.theta_err) << star << " row " << k;
    }
  }
}

}  // namespace
