// --fix, --period-range and --allow-flip mean the same to fit and sample:
// the same words give the same held elements, range and flag, or the same
// problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/fit_cmd.h"
#include "app/commands/sample_cmd.h"

namespace {

// One command line that both commands accept, with what has to be stored for it. Members left out
// of a case keep their defaults, which stand for nothing held, no range given and no flip, so a
// case also checks that its words set nothing else.
struct ReadCase {
  std::vector<std::string> words;  // after --observations FILE
  ElementFlags fixed{};
  OrbitElements held;  // the held elements' values (others 0)
  Real period_min = 0, period_max = 0;
  bool allow_flip = false;
};

// One problem text serves both commands, because they have to refuse the words in the very same
// terms.
struct RefusedCase {
  std::vector<std::string> words;
  std::string problem;
};

// The observations file goes in front because sample refuses a line without one, and the words
// under test would then not be what decides the result.
std::vector<std::string> Args(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"--observations", "m.csv"};
  args.insert(args.end(), words.begin(), words.end());
  return args;
}

// The array starts at zero, so Held(kFitAxis, 0.25) is an axis of 0.25 with the six other elements
// at 0.
OrbitElements Held(int element, Real value) {
  ElementArray v{};
  v[element] = value;
  return FromArray(v);
}

// The flags start false, and a list of kFit indices turns some on; the order of the list does not
// matter.
ElementFlags Flags(std::initializer_list<int> elements) {
  ElementFlags f{};
  for (int k : elements) f[k] = true;
  return f;
}

TEST(SearchOptions, FitAndSampleReadThemAlike) {
  // Values are stored in years and arcseconds: 3652.5 days are 10 years, 250 mas are 0.25
  // arcseconds and 300 days are about 0.82 years. The eccentricity held at 0 has the same held
  // values as nothing held, so there it is the flag in fixed that tells the two apart.
  const std::vector<ReadCase> cases = {
      {{"--fix", "period=3652.5d"}, Flags({kFitPeriod}), Held(kFitPeriod, 3652.5 / 365.25)},
      {{"--fix", "axis=250mas"}, Flags({kFitAxis}), Held(kFitAxis, 0.25)},
      {{"--period-range", "300d:25y", "--allow-flip"}, {}, {}, 300 / 365.25, 25, true},
      {{"--fix", "eccentricity=0", "--period-range", "2:40"}, Flags({kFitEccentricity}), {}, 2, 40},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    FitOptions fit;
    SampleOptions sample;
    std::string problem;
    ASSERT_TRUE(ParseFitOptions(Args(c.words), fit, problem)) << problem;
    ASSERT_TRUE(ParseSampleOptions(Args(c.words), sample, problem)) << problem;
    // Fit keeps these options in settings and sample in search, both of type FitSettings, so one
    // set of checks covers the two.
    for (const FitSettings* s : {&fit.settings, &sample.search}) {
      EXPECT_EQ(s->fixed, c.fixed);
      EXPECT_DOUBLE_EQ(s->period_min, c.period_min);
      EXPECT_DOUBLE_EQ(s->period_max, c.period_max);
      EXPECT_EQ(s->allow_flip, c.allow_flip);
    }
    // Compared as arrays and exactly: the elements that are not held have to be 0, not just the
    // held one right.
    for (const OrbitElements* held : {&fit.fixed_values, &sample.fixed_values})
      EXPECT_EQ(ToArray(*held), ToArray(c.held));
  }
}

TEST(SearchOptions, FitAndSampleRefuseThemAlike) {
  // Some cases mark the edge of what is accepted. An eccentricity of 1 is refused where 0 is
  // taken, a range given as 50:10 is not swapped into order, and a bare node fails here because
  // Args gives no starting orbit to supply its value.
  const std::vector<RefusedCase> cases = {
      {{"--fix", "colour=3"},
       "--fix: 'colour' is not an element (period, periastron, eccentricity, axis, inclination, node or "
       "longitude)"},
      {{"--fix", "node=1", "--fix", "node=2"}, "--fix: node is held twice"},
      {{"--fix", "node"}, "--fix node needs a value (node=VALUE) when there is no starting orbit to take it from"},
      {{"--fix", "eccentricity=1"}, "--fix: the eccentricity must be at least 0 and less than 1, got 1"},
      {{"--fix", "period=20", "--period-range", "10:40"},
       "--period-range cannot be used with --fix period: the period is held"},
      {{"--period-range", "50:10"},
       "--period-range: the shortest period, 50, is above the longest, 10 (write MIN:MAX)"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    FitOptions fit;
    SampleOptions sample;
    // Two strings, so that a text left by fit cannot pass for one that sample failed to write.
    std::string fit_problem, sample_problem;
    EXPECT_FALSE(ParseFitOptions(Args(c.words), fit, fit_problem));
    EXPECT_FALSE(ParseSampleOptions(Args(c.words), sample, sample_problem));
    EXPECT_EQ(fit_problem, c.problem);
    EXPECT_EQ(sample_problem, c.problem);
  }
}

// The files of the measurements and the velocities: sample needs the
// measurements, fit can start from velocities alone.
TEST(SearchOptions, TheMeasurementFilesAreReadAlike) {
  // Two problem texts here, since the commands differ in what they need: with no words at all, fit
  // also offers --rv while sample names --observations alone.
  struct Case {
    std::vector<std::string> words;
    std::string fit_problem, sample_problem;
  };
  const std::string both = "--rv and --observations cannot both be standard input";
  for (const Case& c : std::vector<Case>{
           {{}, "missing --observations FILE (or --rv FILE)", "missing --observations FILE"},
           {{"--observations", ""}, "--observations needs a file name", "--observations needs a file name"},
           {{"--rv", ""}, "--rv needs a file name", "--rv needs a file name"},
           {{"--observations", "-", "--rv", "-"}, both, both},
           {{"--rv", "v.csv"},
            "velocities alone need a starting orbit (the seven options, --elements FILE or --orb6 FILE): they say "
            "nothing of a, i and the node, and a search needs positions",
            "missing --observations FILE"},
       }) {
    FitOptions fit;
    SampleOptions sample;
    std::string fit_problem, sample_problem;
    // The words go in without Args, whose --observations m.csv would hide the missing file that is
    // being tested.
    EXPECT_FALSE(ParseFitOptions(c.words, fit, fit_problem));
    EXPECT_FALSE(ParseSampleOptions(c.words, sample, sample_problem));
    EXPECT_EQ(fit_problem, c.fit_problem);
    EXPECT_EQ(sample_problem, c.sample_problem);
  }
}

// With a starting orbit (fit alone), --fix NAME holds the element at the
// start's value, a held value replaces the start's, and there is no search
// for --period-range to narrow.
TEST(SearchOptions, AStartingOrbitGivesTheHeldValuesAndLeavesNoSearch) {
  // The node of 30 and the eccentricity of 0.5 matter below: one is taken over from here, the
  // other replaced.
  const std::vector<std::string> start = {"--period", "40", "--periastron", "2000", "--eccentricity", "0.5",
                                          "--axis", "1", "--inclination", "60", "--node", "30",
                                          "--longitude", "90"};
  // The words are taken by value because the start is inserted ahead of them; Args then puts the
  // observations file before both.
  auto parse = [&](std::vector<std::string> words, FitOptions& options, std::string& problem) {
    words.insert(words.begin(), start.begin(), start.end());
    return ParseFitOptions(Args(words), options, problem);
  };
  FitOptions options;
  std::string problem;
  ASSERT_TRUE(parse({"--fix", "node", "--fix", "eccentricity=0.25"}, options, problem)) << problem;
  EXPECT_EQ(options.settings.fixed, Flags({kFitNode, kFitEccentricity}));
  EXPECT_EQ(options.fixed_values.node, 30);
  EXPECT_EQ(options.fixed_values.eccentricity, 0.25);
  // The held 0.25 is written into the start too, in place of its 0.5, so the start agrees with
  // what is held; the period, not held, stays at 40.
  EXPECT_EQ(options.start.eccentricity, 0.25);
  EXPECT_EQ(options.start.period, 40);

  // The options still hold the first call's results, which does no harm: from here on nothing but
  // the return value and the problem is looked at.
  EXPECT_FALSE(parse({"--period-range", "2:40"}, options, problem));
  EXPECT_EQ(problem, "--period-range narrows the search: it has no use with a starting orbit");
}

}  // namespace
