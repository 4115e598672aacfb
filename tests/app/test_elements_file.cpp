// Elements files as observers keep them: the header's names, the separator,
// the line ends, and warnings of a row.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/sources/elements_file.h"
#include "orbit/elements.h"
#include "support.h"

namespace {

// Feeds elements lists to ParseElementsText as strings and checks what comes back. A fault in the
// header fails the whole text, with a line number and a problem, and is read through ProblemOf; a
// fault in a row stays in that row's `problem`, and the rows around it still parse, which RowsOf
// relies on. The header decides both the order of the columns and the separator for every row
// below it. Most tests are tables of small texts, each with the rows or the message expected of
// it.
const char kHeader[] = "name,period,periastron,eccentricity,axis,inclination,node,longitude\n";

// The rows of `text`, which must parse as a whole.
std::vector<ElementsFileRow> RowsOf(const std::string& text) {
  // A failed parse is recorded but does not stop the caller, so callers assert the number of rows
  // before they index them.
  std::vector<ElementsFileRow> rows;
  std::string problem;
  // -1 is no line of a text, so a line number the parser did not set stands out in the message.
  long long line = -1;
  EXPECT_TRUE(ParseElementsText(text, rows, problem, line)) << problem << " at line " << line;
  return rows;
}

// The problem of `text` as a whole, "LINE: problem".
std::string ProblemOf(const std::string& text) {
  std::vector<ElementsFileRow> rows;
  std::string problem;
  long long line = -1;
  EXPECT_FALSE(ParseElementsText(text, rows, problem, line)) << text;
  // For a header on the first line this gives, for example, "1: the column 'period' appears twice
  // in the header".
  return std::to_string(line) + ": " + problem;
}

// The worked orbit: P = 10, T = 2000, e = 0.5, a = 1, i = 60, node 30,
// longitude 45; node and longitude differ, so that a swap shows.
void ExpectWorkedOrbit(const ElementsFileRow& row, const std::string& context) {
  EXPECT_EQ(row.problem, "") << context;
  EXPECT_EQ(row.name, "A") << context;
  const OrbitElements& el = row.elements;
  EXPECT_EQ(el.period, 10) << context;
  EXPECT_EQ(el.periastron, 2000) << context;
  EXPECT_EQ(el.eccentricity, 0.5) << context;
  EXPECT_EQ(el.axis, 1) << context;
  EXPECT_EQ(el.inclination, 60) << context;
  EXPECT_EQ(el.node, 30) << context << ": node";
  EXPECT_EQ(el.longitude, 45) << context << ": longitude";
}

// The fields of `row` stand in the order of `header`.
struct HeaderCase {
  const char* header;
  const char* row;
};

// Case matters only for the first letter of omega: "OMEGA" is the node and "oMEGA" the longitude.
// Elsewhere it is ignored, so "W" is the longitude as "w" is, and "E" the eccentricity. The
// reversed headers show that fields are found by name and not by place, and the last case that an
// unknown column such as "T2" is passed over and not taken for "T".
TEST(ElementsFileHeader, ShortFormsAndOmegaByTheCaseOfItsFirstLetter) {
  const HeaderCase cases[] = {
      {"star,P,T,e,a,i,Omega,omega", "A,10,2000,0.5,1,60,30,45"},
      {"STAR,p,t,E,A,I,OMEGA,W", "A,10,2000,0.5,1,60,30,45"},
      {"Star,P,T,e,a,i,\u03a9,\u03c9", "A,10,2000,0.5,1,60,30,45"},
      {"omega,Omega,i,a,e,T,P,star", "45,30,60,1,0.5,2000,10,A"},
      {"oMEGA,Node,i,a,e,T,P,Name", "45,30,60,1,0.5,2000,10,A"},
      {"\u03c9,\u03a9,i,a,e,T,P,star", "45,30,60,1,0.5,2000,10,A"},
      {"name,Period,PERIASTRON,e,Axis,i,node,w,T2", "A,10,2000,0.5,1,60,30,45,ignored"},
  };
  for (const HeaderCase& c : cases) {
    std::vector<ElementsFileRow> rows = RowsOf(std::string(c.header) + "\n" + c.row + "\n");
    ASSERT_EQ(rows.size(), 1u) << c.header;
    ExpectWorkedOrbit(rows[0], c.header);
  }
}

// `problem` starts with the line number, as ProblemOf writes it. It is the whole message in one
// test and only its beginning in another.
struct HeaderProblemCase {
  const char* header;
  const char* problem;
};

// The message gives the column's full name, then the two spellings in the order the header has
// them. When both are spelled alike, as with "P" and "P", the part in parentheses is left out; "p"
// and "P" count as two spellings. A repeated column is reported ahead of a missing one.
TEST(ElementsFileHeader, AColumnNamedTwiceInAnySpellingIsAProblem) {
  const HeaderProblemCase cases[] = {
      {"name,P,period,T,e,a,i,Omega,omega",
       "1: the column 'period' appears twice in the header (as 'P' and as 'period')"},
      {"name,p,T,e,a,P,i,Omega,omega",
       "1: the column 'period' appears twice in the header (as 'p' and as 'P')"},
      {"name,P,T,e,a,i,Omega,node,omega",
       "1: the column 'node' appears twice in the header (as 'Omega' and as 'node')"},
      {"name,P,T,e,a,i,\u03a9,OMEGA,omega",
       "1: the column 'node' appears twice in the header (as '\u03a9' and as 'OMEGA')"},
      {"name,P,T,e,a,i,Omega,omega,w",
       "1: the column 'longitude' appears twice in the header (as 'omega' and as 'w')"},
      {"name,P,T,e,a,i,Omega,\u03c9,longitude",
       "1: the column 'longitude' appears twice in the header (as '\u03c9' and as 'longitude')"},
      {"star,P,T,e,a,i,Omega,omega,name",
       "1: the column 'name' appears twice in the header (as 'star' and as 'name')"},
      {"name,P,T,e,a,i,Omega,omega,P", "1: the column 'period' appears twice in the header"},
      // Both omegas, and the node as well, but no longitude.
      {"name,P,T,e,a,i,Omega,\u03a9",
       "1: the column 'node' appears twice in the header (as 'Omega' and as '\u03a9')"},
      {"name,P,T,e,a,i,OMEGA", "1: the header lacks the column 'longitude' (it needs "
                               "name,period,periastron,eccentricity,axis,inclination,node,longitude)"},
  };
  for (const HeaderProblemCase& c : cases)
    EXPECT_EQ(ProblemOf(std::string(c.header) + "\n"), c.problem) << c.header;
}

// A row with a problem has an empty entry in `names`, which is not compared.
struct SeparatorCase {
  const char* name;
  std::string text;
  std::vector<std::string> names;     // of the rows, in order
  std::vector<std::string> problems;  // of the rows, in order
};

// The separator is the first, with the comma tried before the others, that yields all the needed
// columns. A comma inside "notes, in short" splits that header but finds no column, so the
// semicolon is used. Rows are not judged anew: under a comma header "A;10;2000" is one field, and
// the row has no period. Blanks around a field are dropped, a doubled quote inside quotes stands
// for one, and two tabs in a row enclose an empty field, so row D lacks its periastron instead of
// shifting the rest.
TEST(ElementsFileSeparator, CommaSemicolonOrTabAsTheHeaderHasIt) {
  const SeparatorCase cases[] = {
      {"semicolons, quoted with them",
       "name;period;periastron;eccentricity;axis;inclination;node;longitude\n"
       "\"alf Cen; AB\";10;2000;0.5;1;60;30;45\n"
       "alf Cen, AB;10;2000;0.5;1;60;30;45\n"
       "\"say \"\"hi\"\"\" ; 10 ;2000;0.5;1;60;30;45\n",
       {"alf Cen; AB", "alf Cen, AB", "say \"hi\""},
       {"", "", ""}},
      {"tabs: an empty field is not swallowed",
       "name\tperiod\tperiastron\teccentricity\taxis\tinclination\tnode\tlongitude\n"
       "\"a\tb\"\t10\t2000\t0.5\t1\t60\t30\t45\n"
       " C \t 10 \t2000\t0.5\t1\t60\t30\t45\n"
       "D\t10\t\t0.5\t1\t60\t30\t45\n",
       {"a\tb", "C", ""},
       {"", "", "no periastron"}},
      {"a comma in the header that does not split it",
       "name;period;periastron;eccentricity;axis;inclination;node;longitude;notes, in short\n"
       "A;10;2000;0.5;1;60;30;45;x, y\n",
       {"A"},
       {""}},
      {"a comma only inside quotes",
       "name;period;periastron;eccentricity;axis;inclination;node;longitude;\"notes, in short\"\n"
       "A;10;2000;0.5;1;60;30;45;\"x, y\"\n",
       {"A"},
       {""}},
      {"the comma first when both split",
       "name,period,periastron,eccentricity,axis,inclination,node,longitude,a;b\n"
       "A,10,2000,0.5,1,60,30,45,c;d\n",
       {"A"},
       {""}},
      {"rows split as the header is",
       std::string(kHeader) + "A;10;2000;0.5;1;60;30;45\nA,10,2000,0.5,1,60,30,45\n",
       {"", "A"},
       {"no period", ""}},
  };
  for (const SeparatorCase& c : cases) {
    std::vector<ElementsFileRow> rows = RowsOf(c.text);
    ASSERT_EQ(rows.size(), c.names.size()) << c.name;
    for (size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k].problem, c.problems[k]) << c.name << ", row " << k;
      if (rows[k].problem.empty()) {
        EXPECT_EQ(rows[k].name, c.names[k]) << c.name << ", row " << k;
        EXPECT_EQ(rows[k].elements.node, 30) << c.name << ", row " << k;
        EXPECT_EQ(rows[k].elements.longitude, 45) << c.name << ", row " << k;
      }
    }
  }
}

// When no separator gives a full header, the message is about the split at the first one present,
// and names the first column missing from it. "name;period" is split at the semicolon, which finds
// both names, so the periastron is missed.
TEST(ElementsFileSeparator, AHeaderNoSeparatorSplitsNamesTheFirstItHolds) {
  const HeaderProblemCase cases[] = {
      {"name;period", "1: the header lacks the column 'periastron'"},
      {"name\tperiod\tperiastron", "1: the header lacks the column 'eccentricity'"},
      // Split at the comma first: "name;period" is no column's name.
      {"name;period,x;periastron", "1: the header lacks the column 'name'"},
      {"name period periastron", "1: the header lacks the column 'name'"},
      {"\"name;period", "1: the header row has a quoted field that is not closed, or text after its "
                        "closing quote"},
  };
  for (const HeaderProblemCase& c : cases) {
    const std::string problem = ProblemOf(std::string(c.header) + "\n");
    // Tests for a prefix, since the message goes on with the list of columns needed.
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.header << ": " << problem;
  }
}

// `lines` counts from 1 and includes comments and blank lines, though these give no row.
struct LineEndCase {
  const char* name;
  std::string text;
  std::vector<int> lines;  // of the rows
  std::vector<std::string> names;
};

TEST(ElementsFileLines, LfCrLfAndCrAloneAreCountedAlike) {
  // The same list, lines 1 to 6: a comment, the header, a row, a blank
  // line, a row with a problem and a row.
  const std::string kLines[] = {"# list", std::string(kHeader, sizeof kHeader - 2),
                                "A,10,2000,0.5,1,60,30,45", "", "B,10,2000,0.5,1,sixty,30,45",
                                "C,10,2000,0.5,1,60,30,45"};
  // Takes one line end for each of the six lines. The last may be empty, as in the mixed case,
  // where row C ends with the text.
  auto joined = [&](const std::vector<std::string>& ends) {
    std::string text;
    for (size_t k = 0; k < 6; ++k) text += kLines[k] + ends[k];
    return text;
  };
  const LineEndCase cases[] = {
      {"LF", joined({"\n", "\n", "\n", "\n", "\n", "\n"}), {3, 5, 6}, {"A", "", "C"}},
      {"CR LF", joined({"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n"}), {3, 5, 6}, {"A", "", "C"}},
      {"CR", joined({"\r", "\r", "\r", "\r", "\r", "\r"}), {3, 5, 6}, {"A", "", "C"}},
      {"mixed", joined({"\r", "\r\n", "\n", "\r", "\r\n", ""}), {3, 5, 6}, {"A", "", "C"}},
      // LF then CR is two line ends, with an empty line between.
      {"LF CR", joined({"\n\r", "\n", "\n", "\n", "\n", "\n"}), {4, 6, 7}, {"A", "", "C"}},
  };
  for (const LineEndCase& c : cases) {
    std::vector<ElementsFileRow> rows = RowsOf(c.text);
    ASSERT_EQ(rows.size(), c.lines.size()) << c.name;
    for (size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k].line, c.lines[k]) << c.name << ", row " << k;
      EXPECT_EQ(rows[k].name, c.names[k]) << c.name << ", row " << k;
    }
    EXPECT_EQ(rows[1].problem, "inclination: 'sixty' is not a number") << c.name;
    // The longitude is the last field, so a CR left on the line would end up in it.
    EXPECT_EQ(rows[2].elements.longitude, 45) << c.name << ": a line end left on the last field";
  }
  EXPECT_EQ(ProblemOf("# a\r# b\r\rname,period\r").substr(0, 3), "4: ");
  EXPECT_EQ(ProblemOf("\r\n\n\rname,period").substr(0, 3), "4: ");
}

// The number is kept as typed and not converted, so the row is usable and the warning is the only
// sign that a Julian date may have been meant. The JD prefix makes the meaning plain, and no
// warning follows.
TEST(ElementsFileWarnings, ALargeBareYearIsTakenAndSaidSo) {
  std::vector<ElementsFileRow> rows = RowsOf(std::string(kHeader) +
                                             "A,10,2460000.5,0.5,1,60,30,45\n"
                                             "B,10,JD2460000.5,0.5,1,60,30,45\n"
                                             "C,10,2460000.5,0.5,1,sixty,30,45\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].problem, "");
  EXPECT_EQ(rows[0].elements.periastron, 2460000.5);
  EXPECT_EQ(rows[0].warnings, std::vector<std::string>{
                                  "periastron: 2460000.5 is taken as a year; write JD2460000.5 for a Julian date"});
  EXPECT_EQ(rows[1].problem, "");
  EXPECT_TRUE(rows[1].warnings.empty());
  // A row skipped for its problem has no warnings besides.
  EXPECT_NE(rows[2].problem, "");
  EXPECT_TRUE(rows[2].warnings.empty());
}

}  // namespace
