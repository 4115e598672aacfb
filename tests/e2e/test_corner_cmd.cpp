// orbitplot corner through the binary: the figure of a posterior file, its
// bad rows reported, the parameters it shows, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/commands/corner_cmd.h"
#include "support.h"

namespace {

// `count` samples: the period spread over two decades, the node across 0,
// the eccentricity held.
std::string PosteriorText(int count) {
  // The two log columns come after the seven elements, and the rows below must keep this order.
  std::string text = "period,periastron,eccentricity,axis,inclination,node,longitude,log_likelihood,log_prior\n";
  for (int k = 0; k < count; ++k) {
    // The middle of each of `count` equal steps, so u stays inside 0 to 1: for 50 samples it runs
    // from 0.01 to 0.99.
    const double u = (k + 0.5) / count;
    char row[200];
    // The period is 10 * 100^u, from 10 to 1000. The node is 350 + 20 * u, which passes 360 at u =
    // 0.5 and goes on from 0 to 10.
    std::snprintf(row, sizeof row, "%.6f,%.4f,0.3,%.5f,%.3f,%.3f,%.3f,-3,-2\n", 10 * std::pow(100.0, u),
                  2000 + 10 * u, 0.5 + 0.2 * std::sin(7.0 * k), 40 + 20 * std::cos(3.0 * k),
                  std::fmod(350 + 20 * u, 360.0), 100 + 50 * std::sin(5.0 * k));
    text += row;
  }
  return text;
}

// Calls CornerParametersOf directly, without the binary, so the values behind the figure can be
// checked and not only its picture.
TEST(CornerCommand, ParametersLeaveOutTheHeldAndUnwrapTheAngles) {
  std::vector<OrbitElements> samples;
  for (int k = 0; k < 200; ++k) {
    const double u = (k + 0.5) / 200;
    // The fields follow the order of the elements: period, periastron, eccentricity, axis,
    // inclination, node, longitude. Only the third is constant.
    samples.push_back({10 * std::pow(100.0, u), 2000 + u, 0.3, 0.5 + 0.01 * u, 40 + u, std::fmod(350 + 20 * u, 360.0),
                       100 + u});
  }
  const std::vector<CornerParameter> p = CornerParametersOf(samples);
  // Seven elements less the held one. The indexes below rely on this count and on the gap it
  // leaves: the axis moves up to 2 and the node to 4.
  ASSERT_EQ(p.size(), 6u) << "the eccentricity is held";
  EXPECT_EQ(p[0].name, "log\xE2\x82\x81\xE2\x82\x80 P (yr)");
  // The first u is 0.5 / 200 = 0.0025, and log10(10 * 100^u) = 1 + 2 * u = 1.005, so the values
  // are logarithms like the label.
  EXPECT_NEAR(p[0].values.front(), 1 + 2 * 0.0025, 1e-9);
  EXPECT_EQ(p[2].name, "a (\xE2\x80\xB3)") << "an axis within a factor of ten stays linear";
  EXPECT_EQ(p[4].name, "\xCE\xA9 (\xC2\xB0)");
  double low = 1e9, high = -1e9;
  for (double v : p[4].values) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // Unwrapped, the nodes span 20 * 199 / 200 = 19.9 degrees. Left in 0 to 360 they would span
  // nearly the full circle.
  EXPECT_LT(high - low, 21) << "the node across 0 is one piece";
}

TEST(CornerCommand, WritesTheFigureAndReportsTheBadRows) {
  std::string text = PosteriorText(600);
  // The row stops after the inclination, so the node is the first element missing from it.
  text.insert(text.find('\n') + 1, "10,2000,0.3,0.5,40\n");  // line 2
  const std::string posterior = WriteTempFile("corner-posterior.csv", text);
  for (const char* kind : {"svg", "png", "pdf"}) {
    const std::string out = TempPath(std::string("corner.") + kind);
    RunResult r = RunOrbitplotBinary({"corner", "--posterior", posterior, "--out", out, "--size", "500x500"}, "");
    // Code 5 tells of the skipped row; the figure is still drawn from the 600 good ones, as the
    // checks of the file show.
    EXPECT_EQ(r.exit_code, 5) << r.err;
    EXPECT_NE(r.err.find(posterior + ":2: node is missing (the row has 5 fields); row skipped"), std::string::npos)
        << r.err;
    const std::string bytes = ReadWholeFile(out);
    ASSERT_GT(bytes.size(), 1000u) << kind;
    if (std::string(kind) == "svg") {
      EXPECT_NE(bytes.find("Posterior of the elements"), std::string::npos);
      EXPECT_NE(bytes.find("log\xE2\x82\x81\xE2\x82\x80 P (yr)"), std::string::npos);
      // The brackets limit the search to a label that is exactly "e"; the bare letter occurs all
      // through an SVG file.
      EXPECT_EQ(bytes.find(">e<"), std::string::npos) << "the held eccentricity is not shown";
    }
    if (std::string(kind) == "png") {
      // A PNG file starts with a byte that is not text, and the three letters follow it.
      EXPECT_EQ(bytes.substr(1, 3), "PNG");
      int width = 0, height = 0;
      DecodePngRgb(out, &width, &height);
      EXPECT_EQ(width, 500);
      EXPECT_EQ(height, 500);
    }
    if (std::string(kind) == "pdf") {
      EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    }
  }
}

TEST(CornerCommand, RefusesWhatItCannotDraw) {
  const std::string posterior = WriteTempFile("corner-ok.csv", PosteriorText(50));
  // Two identical rows: they parse without complaint, but every element is held, so no parameter
  // is left to plot. The file also lacks the two log columns, so it shows that these may be
  // absent.
  const std::string one_value = WriteTempFile(
      "corner-one.csv", "period,periastron,eccentricity,axis,inclination,node,longitude\n5,2000,0.1,1,30,20,10\n"
                        "5,2000,0.1,1,30,20,10\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // The directory of `unwritable` is never created, so this run fails only when it writes its
  // file, which is code 4 and not the 2 of a bad command line.
  const std::string out = TempPath("corner-refused.svg"), jpg = TempPath("corner.jpg"),
                    unwritable = TempPath("no-such-dir") + "/x.svg";
  const Case cases[] = {
      {{"corner", "--out", out}, 2, "orbitplot corner: missing --posterior"},
      {{"corner", "--posterior", posterior}, 2, "orbitplot corner: missing --out"},
      {{"corner", "--posterior", posterior, "--out", jpg}, 2,
       "orbitplot corner: --out: '" + jpg + "' is not a chart file name"},
      {{"corner", "--posterior", posterior, "--out", out, "--size", "10x10"}, 2, "orbitplot corner: --size: '10x10'"},
      {{"corner", "--posterior", one_value, "--out", out}, 2,
       "orbitplot corner: " + one_value + ": the samples hold every element at one value; there is nothing to plot\n"},
      {{"corner", "--posterior", posterior, "--out", unwritable}, 4, "orbitplot corner: cannot write " + unwritable},
  };
  for (const Case& c : cases) {
    RunResult r = RunOrbitplotBinary(c.args, "");
    EXPECT_EQ(r.exit_code, c.code) << c.message << "\n" << r.err;
    // Only the beginning is compared, as long as the expected message, so some cases can stop
    // before the details.
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
  }
  // Three of the refused runs name this file, and none of them may leave anything in it.
  EXPECT_TRUE(ReadWholeFile(out).empty()) << "nothing written by a refused run";
}

// The README's corner plot is what its command draws.
TEST(CornerCommand, TheReadmeFigureIsWhatItsCommandDraws) {
  const std::string source = ORBITPLOT_SOURCE_DIR;
  int figures = 0;
  for (const std::string& line : SplitLines(ReadWholeFile(source + "/README.md"))) {
    // Only lines that begin with the command and write into docs/ count; other mentions in the
    // text are passed over.
    if (line.rfind("orbitplot corner ", 0) != 0 || line.find("--out docs/") == std::string::npos) continue;
    std::vector<std::string> args;
    std::string shown;
    // Starts after the program's name, which RunOrbitplotBinary supplies itself. Words are split
    // at single blanks without regard to quotes, so the README's command has to be written that
    // plainly.
    for (size_t at = std::string("orbitplot ").size(); at < line.size();) {
      size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      std::string word = line.substr(at, end - at);
      // The README's paths are relative to the source directory, and the test may run from
      // elsewhere.
      if (word.rfind("docs/", 0) == 0) word = source + "/" + word;
      args.push_back(word);
      at = end + 1;
    }
    for (size_t k = 0; k + 1 < args.size(); ++k)
      if (args[k] == "--out") {
        // Keeps the path of the README's own picture before the output is sent to a temporary
        // file; otherwise the run would overwrite the picture it is to be compared with.
        shown = args[k + 1];
        args[k + 1] = TempPath("readme-corner.png");
      }
    RunResult r = RunOrbitplotBinary(args, "");
    ASSERT_EQ(r.exit_code, 0) << line << "\n" << r.err;
    std::string why;
    for (size_t k = 0; k + 1 < args.size(); ++k) {
      if (args[k] == "--out") {
        EXPECT_TRUE(NearlySamePicture(args[k + 1], shown, why)) << shown << ": " << why;
      }
    }
    ++figures;
  }
  // Without this count the test would pass with nothing compared if the README's command were
  // reworded or removed.
  EXPECT_EQ(figures, 1);
}

}  // namespace
