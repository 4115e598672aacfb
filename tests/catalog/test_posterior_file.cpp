// The reader of posterior files: the header's columns, each bad row with
// its line and reason, the good rows kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/posterior_file.h"

namespace {

// Names all ten columns in the order that the rows below are written in. Only seven of them are
// required: log_likelihood, log_prior and converged are not in the list a refused header gets
// back.
const char kHeader[] = "period,periastron,eccentricity,axis,inclination,node,longitude,log_likelihood,log_prior,converged\n";

TEST(PosteriorFile, KeepsGoodRowsAndReportsEachBadOneWithItsReason) {
  struct Case {
    const char* row;  // after kHeader, as line 2
    const char* problem;  // empty: taken
  };
  // The limits are tried from both sides: a period must be above 0, an eccentricity may be 0 but
  // not 1, and an axis may be 0 but not negative. The row of six fields ends at the node, so the
  // problem names longitude, the first column it lacks, and not the later ones.
  const Case cases[] = {
      {"14.8,2010.5,0.3,0.25,60,120,300,-5,-3,1", ""},
      {"14.8,2010.5,0,0,60,120,300,-5,-3,0", ""},  // circular, a zero axis: a sample
      {"0,2010.5,0.3,0.25,60,120,300,-5,-3,1", "2: period: 0 is not above 0"},
      {"-3,2010.5,0.3,0.25,60,120,300,-5,-3,1", "2: period: -3 is not above 0"},
      {"14.8,2010.5,1,0.25,60,120,300,-5,-3,1", "2: eccentricity: 1 is not in [0, 1)"},
      {"14.8,2010.5,-0.1,0.25,60,120,300,-5,-3,1", "2: eccentricity: -0.1 is not in [0, 1)"},
      {"14.8,2010.5,0.3,-0.25,60,120,300,-5,-3,1", "2: axis: -0.25 is below 0"},
      {"14.8,x,0.3,0.25,60,120,300,-5,-3,1", "2: periastron: 'x' is not a number"},
      {"14.8,2010.5,0.3,0.25,60,,300,-5,-3,1", "2: node: '' is empty"},
      {"14.8,2010.5,0.3,0.25,60,1e999,300,-5,-3,1", "2: node: '1e999' is out of range"},
      {"14.8,2010.5,0.3,0.25,60,120", "2: longitude is missing (the row has 6 fields)"},
      {"14.8,2010.5,0.3,0.25,60,120,300,-5,-3,yes", "2: converged: 'yes' is not 1 or 0"},
      {"14.8,\"2010.5,0.3,0.25,60,120,300,-5,-3,1", "2: a quoted field that is not closed, or text after its closing quote"},
  };
  for (const Case& c : cases) {
    std::vector<PosteriorRow> rows;
    std::vector<std::string> problems;
    std::string file_problem;
    // A bad row does not make the parse fail: the result is true as long as the header can be
    // used, and what is wrong with a row goes to problems, not to file_problem.
    ASSERT_TRUE(ParsePosteriorText(std::string(kHeader) + c.row + "\n", rows, problems, file_problem)) << c.row;
    if (*c.problem == 0) {
      ASSERT_EQ(rows.size(), 1u) << c.row;
      // The message after << is evaluated only when the check fails, so problems[0] is read only
      // when problems has an element.
      EXPECT_TRUE(problems.empty()) << c.row << ": " << problems[0];
      EXPECT_EQ(rows[0].line, 2);
    } else {
      EXPECT_TRUE(rows.empty()) << c.row;
      ASSERT_EQ(problems.size(), 1u) << c.row;
      EXPECT_EQ(problems[0], c.problem) << c.row;
    }
  }
}

TEST(PosteriorFile, ReadsTheValuesInTheHeadersOrderAndTheConvergedFlag) {
  const std::string text =
      "# orbitplot sample\n"
      "\xEF\xBB\xBF"  // not at the start: a bad row, not a mark
      "Longitude;NODE;inclination;axis;eccentricity;periastron;period;mass\n"
      "300;120;60;0.25;0.3;2010.5;14.8;2.1\n"
      "\n"
      "10;20;30;1.5;0.5;1990;50;3\n";
  std::vector<PosteriorRow> rows;
  std::vector<std::string> problems;
  std::string file_problem;
  // The byte-order mark before the header is part of a line past the first:
  // the header's first name is then not "longitude".
  ASSERT_FALSE(ParsePosteriorText(text, rows, problems, file_problem));
  EXPECT_EQ(file_problem.substr(0, 2), "2:");
  rows.clear();
  problems.clear();
  ASSERT_TRUE(ParsePosteriorText("\xEF\xBB\xBF" + text.substr(text.find("Longitude")), rows, problems, file_problem))
      << file_problem;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(problems.empty());
  const OrbitElements& a = rows[0].elements;
  EXPECT_EQ(a.period, 14.8);
  EXPECT_EQ(a.periastron, 2010.5);
  EXPECT_EQ(a.eccentricity, 0.3);
  EXPECT_EQ(a.axis, 0.25);
  EXPECT_EQ(a.inclination, 60);
  EXPECT_EQ(a.node, 120);
  EXPECT_EQ(a.longitude, 300);
  EXPECT_TRUE(rows[0].converged) << "no converged column: taken as converged";
  EXPECT_EQ(rows[1].line, 4);
  EXPECT_EQ(rows[1].elements.period, 50);

  rows.clear();
  ASSERT_TRUE(ParsePosteriorText(std::string(kHeader) + "14.8,2010.5,0.3,0.25,60,120,300,-5,-3,0\n", rows, problems,
                                 file_problem));
  ASSERT_EQ(rows.size(), 1u);
  // A 0 in the converged column does not drop the row; it only clears the flag.
  EXPECT_FALSE(rows[0].converged);
}

TEST(PosteriorFile, RefusesAHeaderItCannotUseAndEveryLineAfterIt) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"epoch,theta,rho\n2000,10,1\n",
       "1: the header does not name period, periastron, eccentricity, axis, inclination, node, longitude (a "
       "posterior file has the columns orbitplot sample --out writes)"},
      {"\n# comment\nperiod,periastron,eccentricity,axis,inclination,node\n",
       "3: the header does not name longitude (a posterior file has the columns orbitplot sample --out writes)"},
      {"period,period,periastron,eccentricity,axis,inclination,node,longitude\n", "1: the header names period twice"},
      {"period,\"periastron,eccentricity\n", "1: the header has a quoted field that is not closed"},
  };
  for (const Case& c : cases) {
    std::vector<PosteriorRow> rows;
    std::vector<std::string> problems;
    std::string file_problem;
    // An EXPECT, unlike an ASSERT, lets the remaining cases run after a failure.
    EXPECT_FALSE(ParsePosteriorText(c.text, rows, problems, file_problem)) << c.text;
    EXPECT_EQ(file_problem, c.problem);
    EXPECT_TRUE(rows.empty());
  }
}

}  // namespace
