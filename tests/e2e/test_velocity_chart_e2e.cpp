// chart --rv through the real binary: the velocity curve of HIP 111170 from
// an elements file's row and from options, its SVG read back (texts, and a
// dot and a bar for each velocity in each panel), rows that cannot be used,
// and the mistakes refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.h"
#include "svg_texts.h"

namespace {

// Runs the built program once for each case and judges it by its exit code, its standard error and
// the file named after --out. Argument lists are put together with Join from shared pieces, so a
// case can leave out or replace just the options it is about. A finished SVG is checked twice: its
// texts by exact match, then its shapes by counting paths whose style matches the strings below.
// Those strings, colours and line widths included, have to change together with the drawing.
const std::string kHip = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/combined/hip111170/";

// The combined orbit fit --rv gives for HIP 111170, as options.
const std::vector<std::string> kOrbit = {"--period",      "1.73138",  "--periastron", "1965.4695",
                                         "--eccentricity", "0.36635", "--axis",       "0.0674",
                                         "--inclination", "66.59",    "--node",       "81.96",
                                         "--longitude",   "351.913"};
// Kept apart from kOrbit so that the refusal cases can give a complete orbit with missing or
// partial velocity options.
const std::vector<std::string> kVelocity = {"--k1", "11.095", "--k2", "20.763", "--gamma", "-9.564"};

// The expected line shows rounded values: 0.36635 becomes 0.3664, 351.913 becomes 351.91 and
// 11.095 becomes 11.1, without a trailing zero. The literal is broken before "9.56" because a hex
// escape takes in every hex digit that follows, so the 9 would otherwise become part of \x92. The
// minus is the typographic one, not the ASCII hyphen.
const char kElementsLine[] =
    "P = 1.73138 y   e = 0.3664   \xCF\x89 = 351.91\xC2\xB0   K1 = 11.1   K2 = 20.76   \xCE\xB3 = \xE2\x88\x92"
    "9.56 km/s";

// Styles of the drawing's shapes in cairo's SVG.
const std::string kPrimaryDot = "stroke:none;fill-rule:nonzero;fill:rgb(11%,31%,61%)";
// White inside with a coloured outline; the outline's colour is a string of its own, and both are
// passed together when dots are counted.
const std::string kSecondaryDot = "fill:rgb(100%,100%,100%);fill-opacity:1;stroke-width:1.1";
// Also occurs within kSecondaryBar, so on its own it cannot tell a dot from a bar.
const std::string kSecondaryColour = "stroke:rgb(85%,33%,0%)";
// Differs from kSecondaryBar in the stroke colour alone, which is what keeps the two stars' bars
// apart in the counts.
const std::string kPrimaryBar = "stroke-width:0.7;stroke-linecap:round;stroke-linejoin:round;stroke:rgb(11%,31%,61%)";
const std::string kSecondaryBar = "stroke-width:0.7;stroke-linecap:round;stroke-linejoin:round;stroke:rgb(85%,33%,0%)";

// Compares whole texts, not parts of them: a label with anything added to it does not count as
// found.
bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The SVG at `path` has `primary` and `secondary` velocities drawn, each
// as a dot with its bar in both panels, and a legend dot of each star
// drawn.
void ExpectVelocitiesDrawn(const std::string& path, int primary, int secondary) {
  const std::map<std::string, int> styles = SvgPathStyles(ReadWholeFile(path));
  // Two panels plus one legend dot: 139 velocities make 279 dots.
  EXPECT_EQ(CountPathsWith(styles, {kPrimaryDot}), 2 * primary + 1);
  EXPECT_EQ(CountPathsWith(styles, {kPrimaryBar}), 2 * primary);
  // The comparison adds 1 for the legend dot only when there are secondary velocities: 28 give 57
  // dots, 0 give none. Bars have no legend entry, so their counts are plain doubles.
  EXPECT_EQ(CountPathsWith(styles, {kSecondaryDot, kSecondaryColour}), 2 * secondary + (secondary > 0));
  EXPECT_EQ(CountPathsWith(styles, {kSecondaryBar}), 2 * secondary);
}

TEST(VelocityChartCommand, Hip111170FromARowAndFromOptions) {
  // Holds the same numbers as kOrbit and kVelocity, so one elements line is expected from both
  // sources.
  const std::string row = WriteTempFile(
      "hip111170-orbit.csv",
      "name,period,periastron,eccentricity,axis,inclination,node,longitude,K1,K2,gamma\n"
      "HIP 111170,1.73138,1965.4695,0.36635,0.0674,66.59,81.96,351.913,11.095,20.763,-9.564\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string title;
  };
  // One output per case, so that no case can pass on a drawing left by an earlier one.
  const std::string from_row = TempPath("hip-row.svg"), from_options = TempPath("hip-options.svg"),
                    from_in3 = TempPath("hip-in3.svg");
  // The expected title is the row's name, a general one when only options are given, or --title,
  // which wins over the row's name.
  const Case cases[] = {
      {"the row's K1, K2, gamma", {"chart", "--elements", row, "--rv", kHip + "rv.csv", "--out", from_row},
       "HIP 111170"},
      {"options", Join(Join({"chart", "--rv", kHip + "rv.csv", "--out", from_options}, kOrbit), kVelocity),
       "Radial velocities"},
      {"the velocity lines of the .in3 file",
       Join({"chart", "--elements", row, "--rv", kHip + "HIP111170.in3", "--out", from_in3, "--title", "t"}, {}),
       "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the argument after "--out"; every case must contain that option with a value, or the
    // index runs past the end.
    const std::string& out = c.args[std::find(c.args.begin(), c.args.end(), "--out") - c.args.begin() + 1];
    const RunResult r = RunOrbitplotBinary(c.args, "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    bool well_formed = false;
    const std::vector<std::string> texts = SvgTexts(ReadWholeFile(out), well_formed);
    ASSERT_TRUE(well_formed);
    EXPECT_TRUE(Has(texts, c.title));
    EXPECT_TRUE(Has(texts, kElementsLine));
    for (const char* text : {"radial velocity (km/s)", "O \xE2\x88\x92 C (km/s)", "orbital phase (0 at the periastron)",
                             "primary", "secondary", "\xCE\xB3, the systemic velocity"})
      EXPECT_TRUE(Has(texts, text)) << text;
    // The same counts hold for all three cases, so rv.csv and the .in3 file must yield equally
    // many velocities.
    ExpectVelocitiesDrawn(out, 139, 28);
  }
}

TEST(VelocityChartCommand, ASingleLinedOrbitInEachFormat) {
  // Velocities of the primary alone, against K1 and gamma alone.
  const std::string rv = WriteTempFile("sb1.csv",
                                       "epoch,rv1,rv1_err\n"
                                       "2001.0,12.5,0.5\n"
                                       "2001.4,-3.0,0.5\n"
                                       "2002.1,8.0,0.4\n");
  // Leaves out --k2, which is accepted as long as --k1 and --gamma are there.
  const std::vector<std::string> orbit = {"--period", "2", "--periastron", "2000", "--eccentricity", "0.2",
                                          "--axis",   "0.1", "--inclination", "50", "--node", "30",
                                          "--longitude", "100", "--k1", "9", "--gamma", "4"};
  // Only the output name's extension changes between runs, so it alone selects the format.
  for (const char* ext : {"svg", "pdf", "png"}) {
    SCOPED_TRACE(ext);
    const std::string out = TempPath(std::string("sb1.") + ext);
    const RunResult r = RunOrbitplotBinary(Join({"chart", "--rv", rv, "--out", out}, orbit), "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string bytes = ReadWholeFile(out);
    if (std::string(ext) == "pdf") {
      EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    }
    if (std::string(ext) == "png") {
      // The PNG signature starts with a non-letter byte, so the letters begin at index 1.
      EXPECT_EQ(bytes.substr(1, 3), "PNG");
    }
    if (std::string(ext) != "svg") continue;
    bool well_formed = false;
    const std::vector<std::string> texts = SvgTexts(bytes, well_formed);
    EXPECT_TRUE(Has(texts, "P = 2 y   e = 0.2   \xCF\x89 = 100\xC2\xB0   K1 = 9   \xCE\xB3 = 4 km/s"));
    EXPECT_FALSE(Has(texts, "secondary"));
    // Expects 7 primary dots and 6 bars, and no secondary shape, not even in the legend.
    ExpectVelocitiesDrawn(out, 3, 0);
  }
}

TEST(VelocityChartCommand, RowsThatCannotBeUsedAreReportedAndTheRestDrawn) {
  // Empty cells mean no velocity for that star and are no mistake; only 'fast' spoils its row.
  const std::string rv = WriteTempFile("some-bad.csv",
                                       "epoch,rv1,rv1_err,rv2,rv2_err\n"
                                       "1970.1,-3.4,1.1,,\n"
                                       "1970.2,fast,1.1,,\n"
                                       "1970.3,,,5.0,2.0\n");
  const std::string out = TempPath("some-bad.svg");
  const RunResult r = RunOrbitplotBinary(Join(Join({"chart", "--rv", rv, "--out", out}, kOrbit), kVelocity), "");
  // The exit code reports the skipped row even though the chart is written.
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.err, "orbitplot chart: " + rv + ":3: rv1: 'fast' is not a number; row skipped\n");
  ExpectVelocitiesDrawn(out, 1, 1);
}

TEST(VelocityChartCommand, MistakesAreRefusedBeforeAnythingIsWritten) {
  // Shared by all cases: none of them may create it.
  const std::string out = TempPath("never-velocities.svg");
  const std::string rv = kHip + "rv.csv";
  struct Case {
    std::vector<std::string> args;
    int code;
    // When empty, only the exit code and the absence of output are checked.
    std::string err;
  };
  const std::vector<std::string> chart = {"chart", "--out", out};
  // The '-1' case gives no --gamma either, yet expects the complaint about the value. The last
  // case skips kOrbit's first two entries, the period and its value, so that --period appears
  // once, as 0.
  const Case cases[] = {
      {Join(Join(chart, kOrbit), {"--rv", rv}), 2,
       "orbitplot chart: --rv needs the orbit's K1 and gamma: --k1, --gamma (and --k2), or an elements file's K1 "
       "column\n"},
      {Join(Join(chart, kOrbit), {"--k1", "11"}), 2, "orbitplot chart: --k1 gives the velocity curve: it needs --rv FILE\n"},
      {Join(Join(chart, kOrbit), {"--rv", rv, "--gamma", "3"}), 2,
       "orbitplot chart: --k2 and --gamma go with --k1: the orbit's velocity amplitudes and systemic velocity\n"},
      {Join(Join(chart, kOrbit), {"--rv", rv, "--k1", "-1"}), 2,
       "orbitplot chart: --k1: '-1' is not a number of at least 0 (km/s)\n"},
      {Join(Join(Join(chart, kOrbit), kVelocity), {"--rv", ""}), 2,
       "orbitplot chart: --rv needs a file name (or - for standard input)\n"},
      {Join(Join(Join(chart, kOrbit), kVelocity), {"--rv", rv, "--epochs", "2000"}), 2,
       "orbitplot chart: --epochs goes on the chart of the sky: not with --rv\n"},
      {Join(Join(Join(chart, kOrbit), kVelocity), {"--rv", rv, "--observations", kHip + "astrometry.csv"}), 2,
       "orbitplot chart: --observations goes on the chart of the sky: not with --rv\n"},
      {Join(chart, {"--elements", "-", "--rv", "-"}), 2,
       "orbitplot chart: --elements and --rv cannot both read standard input\n"},
      {Join(Join(Join(chart, kOrbit), kVelocity), {"--rv", kHip + "missing.csv"}), 2, ""},
      {Join(Join(Join(chart, {"--period", "0"}), std::vector<std::string>(kOrbit.begin() + 2, kOrbit.end())),
            Join(kVelocity, {"--rv", rv})),
       200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const RunResult r = RunOrbitplotBinary(c.args, "");
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    if (!c.err.empty()) {
      // Each usage message is followed by this hint, added here to keep the table short.
      EXPECT_EQ(r.err, c.err + "(orbitplot chart --help lists the options)\n");
    }
    EXPECT_EQ(ReadWholeFile(out), "");
  }
}

}  // namespace
