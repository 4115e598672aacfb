// `orbitplot chart` through the real binary: each format written and
// readable by other programs, the options' mistakes refused before anything
// is written, and a file that is written whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"
#include "svg_texts.h"

namespace {

std::vector<std::string> Sirius(const std::string& out, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"chart", "--period", "50.1284", "--periastron", "1994.5715",
                                   "--eccentricity", "0.59142", "--axis", "7.4957", "--inclination",
                                   "136.336", "--node", "45.4", "--longitude", "149.161",
                                   "--out", out};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(ChartCommand, WritesEachFormatThatOtherProgramsRead) {
  std::string svg = TempPath("sirius.svg"), pdf = TempPath("Sirius.PDF"), png = TempPath("sirius.png");
  for (const std::string& out : {svg, pdf, png}) {
    RunResult run = RunOrbitplotBinary(Sirius(out, {"--epochs", "2000,J2010.5,2020-06-01"}), "");
    ASSERT_EQ(run.exit_code, 0) << out << ": " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
  std::string text = ReadWholeFile(svg);
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  EXPECT_NE(text.find(">Apparent orbit</text>"), std::string::npos);
  EXPECT_NE(text.find(">2010.5</text>"), std::string::npos);

  ASSERT_TRUE(ProgramInstalled("pdfinfo") && ProgramInstalled("pdftoppm"))
      << "poppler-utils (make deps installs the test group)";
  CommandResult info = Shell("pdfinfo '" + pdf + "'");
  EXPECT_EQ(info.status, 0);
  size_t pages = info.out.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info.out;
  EXPECT_EQ(std::stoi(info.out.substr(pages + 6)), 1) << info.out;
  EXPECT_NE(info.out.find("600 x 600 pts"), std::string::npos) << info.out;
  std::string page = TempPath("page");
  CommandResult rendered = Shell("pdftoppm -r 72 -png '" + pdf + "' '" + page + "'");
  ASSERT_EQ(rendered.status, 0);
  int w = 0, h = 0;
  std::vector<uint8_t> pixels = DecodePngRgb(page + "-1.png", &w, &h);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 600);
  // Something is drawn on the page: a good share of it is not white.
  size_t inked = 0;
  for (size_t k = 0; k < pixels.size(); k += 3)
    if (pixels[k] + pixels[k + 1] + pixels[k + 2] < 600) ++inked;
  EXPECT_GT(inked, 3000u);
  CommandResult words = Shell("pdftotext '" + pdf + "' -");
  EXPECT_NE(words.out.find("\xCF\x89 = 149.161\xC2\xB0"), std::string::npos) << words.out;

  pixels = DecodePngRgb(png, &w, &h);
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 600);
}

TEST(ChartCommand, SizeAndTitleAsAsked) {
  std::string png = TempPath("wide.png"), svg = TempPath("titled.svg");
  RunResult run = RunOrbitplotBinary(Sirius(png, {"--size", "800x300"}), "");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  int w = 0, h = 0;
  DecodePngRgb(png, &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 300);
  run = RunOrbitplotBinary(Sirius(svg, {"--title", "\xCE\xB1 CMa <AB>", "--size", "300X500"}), "");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::string text = ReadWholeFile(svg);
  EXPECT_NE(text.find("width=\"300pt\" height=\"500pt\""), std::string::npos);
  EXPECT_NE(text.find(">\xCE\xB1 CMa &lt;AB&gt;</text>"), std::string::npos);
}

TEST(ChartCommand, ElementsFromARowOfAnElementsFile) {
  std::string list = TempPath("orbits.csv"), svg = TempPath("row.svg");
  FILE* f = fopen(list.c_str(), "w");
  fputs("name,P,T,e,a,i,Omega,omega\nSirius AB,50.1284,1994.5715,0.59142,7.4957,136.336,45.4,149.161\n"
        "eta CrB,41.623,1934.008,0.2763,0.907,59.025,23.717,219.907\n", f);
  fclose(f);
  RunResult run = RunOrbitplotBinary({"chart", "--elements", list, "--star", "eta crb", "--out", svg}, "");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::string text = ReadWholeFile(svg);
  EXPECT_NE(text.find(">eta CrB</text>"), std::string::npos);
  EXPECT_NE(text.find(">P = 41.623 yr</text>"), std::string::npos);
}

// The elements block rounds each element to the error the source gives,
// drawn or not: the catalogue's formal errors of Sirius B (BdH2017), and an
// elements file's errors, whose regions are drawn; a row without errors is
// written as given (above).
TEST(ChartCommand, TheBlockRoundsTheElementsToTheirErrors) {
  const std::string pm = " \xC2\xB1 ";
  std::string list = TempPath("errors.csv");
  FILE* f = fopen(list.c_str(), "w");
  fputs("name,P,T,e,a,i,Omega,omega,P_err,T_err,e_err,a_err,i_err,Omega_err,omega_err\n"
        "eta CrB,41.623,1934.008,0.2763,0.907,59.025,23.717,219.907,0.12,0.05,0.0031,0.004,0.2,0.3,0.9\n", f);
  fclose(f);
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> lines;
  } cases[] = {
      {{"chart", "--orb6", std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/orb6-formatted-2024.txt", "--star",
        "AGC 1"},
       {"P = 50.128" + pm + "0.004 yr", "e = 0.5914" + pm + "0.0004", "a = 7.4957" + pm + "0.0025\xE2\x80\xB3"}},
      {{"chart", "--elements", list, "--star", "eta CrB"},
       {"P = 41.62" + pm + "0.12 yr", "T = 1934.01" + pm + "0.05", "i = 59.03" + pm + "0.20\xC2\xB0"}},
  };
  for (const auto& c : cases) {
    std::string svg = TempPath("block.svg");
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"--out", svg});
    RunResult run = RunOrbitplotBinary(words, "");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string text = ReadWholeFile(svg);
    for (const std::string& line : c.lines)
      EXPECT_NE(text.find(">" + line + "</text>"), std::string::npos) << line;
  }
}

// More marks than a small frame has room for: the chart is written, and
// standard error says how many years were left off and what gives room.
TEST(ChartCommand, YearsLeftOffForWantOfRoomAreSaid) {
  std::string epochs;
  for (int k = 0; k < 200; ++k) epochs += (k ? "," : "") + std::to_string(1980 + 0.25 * k);
  std::string svg = TempPath("crowded.svg");
  RunResult run = RunOrbitplotBinary({"chart", "--period", "50.1284", "--periastron", "1994.5715", "--eccentricity",
                                      "0.59142", "--axis", "7.4957", "--inclination", "136.336", "--node", "45.4",
                                      "--longitude", "149.161", "--epochs", epochs, "--size", "200x200", "--out", svg},
                                     "");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("of the 200 marks left off: no room for them at 200x200 (a larger --size has room)"),
            std::string::npos)
      << run.err;
  RunResult roomy = RunOrbitplotBinary({"chart", "--period", "50.1284", "--periastron", "1994.5715", "--eccentricity",
                                        "0.59142", "--axis", "7.4957", "--inclination", "136.336", "--node", "45.4",
                                        "--longitude", "149.161", "--epochs", "2020,2021,2022", "--size", "200x200",
                                        "--out", svg},
                                       "");
  ASSERT_EQ(roomy.exit_code, 0) << roomy.err;
  EXPECT_EQ(roomy.err.find("left off"), std::string::npos) << roomy.err;
}

// A name from an elements file may hold any bytes: drawn with each bad byte
// and control replaced, in an SVG that an XML parser reads; and in a PDF and
// a PNG, which cairo refused to draw (an internal error) for bytes that are
// not UTF-8.
TEST(ChartCommand, AHostileNameIsDrawnAsValidText) {
  const std::string list = TempPath("hostile.csv");
  const std::string name = std::string("A\0B", 3) + "\xFF <&> \x1B[2J\xC0\xAF]]>";
  const std::string r = "\xEF\xBF\xBD";
  const std::string drawn = "A" + r + "B" + r + " <&> " + r + "[2J" + r + r + "]]>";
  {
    FILE* f = fopen(list.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string text = "name,P,T,e,a,i,Omega,omega\n\"" + name +
                       "\",50.1284,1994.5715,0.59142,7.4957,136.336,45.4,149.161\n";
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  for (const char* ext : {"svg", "pdf", "png"}) {
    const std::string out = TempPath(std::string("hostile.") + ext);
    RunResult run = RunOrbitplotBinary({"chart", "--elements", list, "--out", out}, "");
    ASSERT_EQ(run.exit_code, 0) << ext << ": " << run.err;
    if (std::string(ext) != "svg") continue;
    bool well_formed = false;
    std::vector<std::string> texts = SvgTexts(ReadWholeFile(out), well_formed);
    ASSERT_TRUE(well_formed) << ReadWholeFile(out);
    int titles = 0;
    for (const std::string& t : texts) titles += t == drawn;
    EXPECT_EQ(titles, 2);  // the <title> and the title drawn
  }
}

// --observations: the measurements drawn with their O - C lines, the
// quadrant case apart (red) by the rule of the residuals; a bad row is
// reported and the chart still written (exit 5); a file that cannot be read
// leaves no chart.
TEST(ChartCommand, ObservationsDrawnWithTheirOMinusCLines) {
  const std::string observations = std::string(ORBITPLOT_SOURCE_DIR) + "/docs/sirius-observations.csv";
  // Red pixels, as the chart draws a quadrant case (0.78, 0.16, 0.16) and
  // its antialiased edges (green and blue alike, so not the orange of the
  // epochs' marks): nothing else of the figure is red.
  auto red_pixels = [](const std::string& png) {
    int w = 0, h = 0;
    std::vector<uint8_t> p = DecodePngRgb(png, &w, &h);
    size_t red = 0;
    for (size_t k = 0; k + 2 < p.size(); k += 3)
      if (p[k] > p[k + 1] + 40 && std::abs(p[k + 1] - p[k + 2]) < 20) ++red;
    return red;
  };
  std::string svg = TempPath("measured.svg"), png = TempPath("measured.png"), bare = TempPath("bare.png");
  for (const std::string& out : {svg, png}) {
    RunResult run = RunOrbitplotBinary(Sirius(out, {"--observations", observations}), "");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  std::string text = ReadWholeFile(svg);
  EXPECT_NE(text.find(">measure, O \xE2\x88\x92 C</text>"), std::string::npos);
  EXPECT_NE(text.find(">quadrant flagged</text>"), std::string::npos) << "the reading of 1948.2 is turned by 180 degrees";
  ASSERT_EQ(RunOrbitplotBinary(Sirius(bare), "").exit_code, 0);
  EXPECT_EQ(red_pixels(bare), 0u);
  EXPECT_GT(red_pixels(png), 100u) << "the quadrant case's line across the primary and its circle";

  // Measurements that fit: no quadrant case, the legend says none; from
  // standard input, with a row that cannot be used.
  std::string fitting = TempPath("fitting.svg");
  RunResult run = RunOrbitplotBinary(Sirius(fitting, {"--observations", "-"}),
                                     "epoch,theta,rho\n1960.4,89.5,8.88\n1972.9,62.0,11.39\n1983.1,x,9.17\n");
  EXPECT_EQ(run.exit_code, 5) << run.err;
  EXPECT_NE(run.err.find("orbitplot chart: standard input:4: theta"), std::string::npos) << run.err;
  text = ReadWholeFile(fitting);
  EXPECT_NE(text.find(">measure, O \xE2\x88\x92 C</text>"), std::string::npos);
  EXPECT_EQ(text.find(">quadrant flagged</text>"), std::string::npos);

  std::string never = TempPath("never-measured.svg");
  run = RunOrbitplotBinary(Sirius(never, {"--observations", TempPath("no-such.csv")}), "");
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find("orbitplot chart: cannot read "), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(never));
}

// Every mistake: its message, exit code 2, and no file.
TEST(ChartCommand, MistakesAreRefusedBeforeAnythingIsWritten) {
  std::string svg = TempPath("never.svg"), jpg = TempPath("chart.jpg");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {Sirius(jpg), "orbitplot chart: --out: '" + jpg + "' is not a chart file name: it must end in .svg, .pdf or .png"},
      {Sirius(TempPath("chart")), "is not a chart file name"},
      {Sirius(svg, {"--size", "600"}), "--size: '600' is not a size WIDTHxHEIGHT of whole numbers from 200 to 4096 (600x600)"},
      {Sirius(svg, {"--size", "100x600"}), "--size: '100x600' is not a size"},
      {Sirius(svg, {"--size", "600x-5"}), "is not a size"},
      {Sirius(svg, {"--epochs", "2000,,2010"}), "--epochs: '2000,,2010' is not a list of epochs"},
      {Sirius(svg, {"--epochs", "2000,soon"}), "--epochs: 'soon' is "},
      {{"chart", "--period", "50", "--out", svg}, "missing --periastron"},
      {{"chart", "--period", "50.1284", "--periastron", "1994.5715", "--eccentricity", "0.59142",
        "--axis", "7.4957", "--inclination", "136.336", "--node", "45.4", "--longitude", "149.161"},
       "missing --out FILE"},
      {Sirius(svg, {"--star", "Sirius"}), "--star needs --elements FILE"},
      {Sirius(svg, {"--uncertainty"}), "--uncertainty needs --orb6 FILE"},
      {Sirius(svg, {"--axis-err", "0.1", "--samples", "1"}), "--samples: '1' is outside 2 to 1000000"},
      {Sirius(svg, {"--axis-err", "-0.1"}), "--axis-err: '-0.1' is negative"},
      {Sirius(svg, {"--title", "bad\xFF"}), "--title must be UTF-8 text without control characters"},
      {Sirius(svg, {"--title", "two\nlines"}), "--title must be UTF-8 text without control characters"},
  };
  for (const auto& c : cases) {
    RunResult run = RunOrbitplotBinary(c.args, "");
    EXPECT_EQ(run.exit_code, 2) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("orbitplot chart --help"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(Exists(svg));
  EXPECT_FALSE(Exists(jpg));
}

// Run-time errors of the orbit, as the other commands report them; the old
// file stays as it was.
TEST(ChartCommand, AnOrbitThatCannotBeDrawnLeavesTheOldFile) {
  std::string svg = TempPath("kept.svg");
  ASSERT_EQ(RunOrbitplotBinary(Sirius(svg), "").exit_code, 0);
  std::string before = ReadWholeFile(svg);
  std::vector<std::string> zero_period = Sirius(svg);
  zero_period[2] = "0";
  RunResult run = RunOrbitplotBinary(zero_period, "");
  EXPECT_EQ(run.exit_code, 200);
  EXPECT_NE(run.err.find("orbitplot chart: run-time error 200 (division by zero): the period is 0"),
            std::string::npos) << run.err;
  std::vector<std::string> parabola = Sirius(svg);
  parabola[6] = "1";
  run = RunOrbitplotBinary(parabola, "");
  EXPECT_EQ(run.exit_code, 207);
  EXPECT_NE(run.err.find("Runtime error 207"), std::string::npos) << run.err;
  EXPECT_EQ(ReadWholeFile(svg), before);
}

TEST(ChartCommand, AFileThatCannotBeWrittenIsExitFourWithNothingLeft) {
  std::string dir = TempPath("locked");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const struct {
    std::string out;
    std::string message;
  } cases[] = {
      {dir + "/missing/chart.svg", "No such file or directory"},
      {"/proc/chart.png", "cannot write /proc/chart.png: "},
  };
  for (const auto& c : cases) {
    RunResult run = RunOrbitplotBinary(Sirius(c.out), "");
    EXPECT_EQ(run.exit_code, 4) << c.out << ": " << run.err;
    EXPECT_NE(run.err.find("orbitplot chart: cannot write " + c.out + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // A directory by the name: the temporary beside it is removed again.
  std::string taken = dir + "/taken.svg";
  ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
  RunResult run = RunOrbitplotBinary(Sirius(taken), "");
  EXPECT_EQ(run.exit_code, 4) << run.err;
  CommandResult left = Shell("ls -A '" + dir + "'");
  EXPECT_EQ(left.out, "taken.svg\n");
}

// Without DejaVu Sans the figure would be set in whatever face fontconfig
// finds: refused, and said so.
TEST(ChartCommand, TheFontMissingIsSaid) {
  std::string conf = TempPath("fonts.conf");
  FILE* f = fopen(conf.c_str(), "w");
  fputs("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" , f);
  fputs(TempPath("fontcache").c_str(), f);
  fputs("</cachedir></fontconfig>\n", f);
  fclose(f);
  std::string svg = TempPath("nofont.svg");
  RunResult run = RunOrbitplotBinary(Sirius(svg), "", InputKind::kFile, 30, {"FONTCONFIG_FILE=" + conf});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("orbitplot chart: the font DejaVu Sans is not installed (Debian: fonts-dejavu-core"),
            std::string::npos) << run.err;
  EXPECT_FALSE(Exists(svg));
}

// The README's charts are what their commands draw: the same texts in the
// same places, and a PNG beside an SVG the same picture.
TEST(ChartCommand, TheReadmeChartIsWhatItsCommandDraws) {
  const std::string source = ORBITPLOT_SOURCE_DIR;
  std::vector<std::string> lines = SplitLines(ReadWholeFile(source + "/README.md"));
  std::vector<std::string> commands;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rfind("orbitplot chart ", 0) != 0) continue;
    std::string command;
    for (; k < lines.size(); ++k) {
      std::string line = lines[k];
      bool continues = !line.empty() && line.back() == '\\';
      if (continues) line.pop_back();
      command += line + " ";
      if (!continues) break;
    }
    // The synopsis of the command line writes no file of the docs.
    if (command.find("--out docs/") != std::string::npos) commands.push_back(command);
  }
  // The chart of Sirius, and the one of the uncertainty.
  ASSERT_GE(commands.size(), 2u);
  auto layer = [](const std::string& svg) {
    size_t from = svg.find("<g id=\"text\"");
    return from == std::string::npos ? std::string() : svg.substr(from);
  };
  for (std::string command : commands) {
    const std::string out_option = "--out docs/";
    size_t out = command.find(out_option);
    ASSERT_NE(out, std::string::npos) << "the README's chart command: " << command;
    size_t name_end = command.find(".svg", out);
    ASSERT_NE(name_end, std::string::npos) << "the README's chart command writes no SVG: " << command;
    const std::string name = command.substr(out + out_option.size(), name_end - out - out_option.size());
    const std::string docs_out = out_option + name + ".svg";
    command.replace(0, std::string("orbitplot").size(), ORBITPLOT_BIN);
    for (const char* kind : {"svg", "png"}) {
      std::string shown = source + "/docs/" + name + "." + kind;
      struct stat st;
      if (std::string(kind) == "png" && stat(shown.c_str(), &st) != 0) continue;  // an SVG alone
      std::string made = TempPath(name + "." + kind);
      std::string run = command;
      run.replace(run.find(docs_out), docs_out.size(), "--out '" + made + "'");
      // The README's other files are named from the top of the source tree.
      for (const std::string from : {" docs/", " tests/data/"}) {
        const std::string to = " " + source + "/" + from.substr(1);
        for (size_t at = 0; (at = run.find(from, at)) != std::string::npos; at += to.size())
          run.replace(at, from.size(), to);
      }
      ASSERT_EQ(Shell(run).status, 0) << run;
      if (std::string(kind) == "svg") {
        std::string layer_made = layer(ReadWholeFile(made));
        EXPECT_FALSE(layer_made.empty());
        EXPECT_EQ(layer_made, layer(ReadWholeFile(shown))) << "docs/" << name << ".svg is not what the README's command draws";
      } else {
        std::string why;
        EXPECT_TRUE(NearlySamePicture(made, shown, why))
            << "docs/" << name << ".png is not what the README's command draws: " << why;
      }
    }
  }
}

// A posterior file drawn by the program: its best sample, and its bad rows
// reported.
TEST(ChartPosterior, TheBinaryDrawsTheBestSampleAndReportsTheBadRows) {
  std::string text = "period,periastron,eccentricity,axis,inclination,node,longitude,log_likelihood,log_prior\n";
  for (int k = 0; k < 30; ++k) {
    // Row 13 (line 14) has the highest density: a period of 23.4 years.
    const bool best = k == 12;
    text += std::string(best ? "23.4" : "20") + ",2005,0.3," + std::to_string(1.1 + 0.01 * k) + ",40,10,80," +
            (best ? "-1" : "-9") + ",-2\n";
    if (k == 20) text += "20,2005,0.3,1.2,40,10\n";
  }
  const std::string posterior = WriteTempFile("chart-posterior.csv", text);
  const std::string out = TempPath("chart-posterior.svg");
  RunResult r = RunOrbitplotBinary({"chart", "--posterior", posterior, "--out", out, "--epochs", "2010"}, "");
  EXPECT_EQ(r.exit_code, 5) << r.err;
  EXPECT_NE(r.err.find(posterior + ":23: longitude is missing (the row has 6 fields); row skipped"), std::string::npos)
      << r.err;
  bool well_formed = false;
  const std::vector<std::string> texts = SvgTexts(ReadWholeFile(out), well_formed);
  ASSERT_TRUE(well_formed);
  auto has = [&](const std::string& want) {
    for (const std::string& t : texts)
      if (t.find(want) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("the best of 30 samples"));
  EXPECT_TRUE(has("30 orbits of the posterior"));
  EXPECT_TRUE(has("P = 23"));
  EXPECT_TRUE(has("68 % region"));

  RunResult refused = RunOrbitplotBinary({"chart", "--posterior", posterior, "--out", out, "--node", "3"}, "");
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err.substr(0, 90),
            std::string("orbitplot chart: --node cannot be used with --posterior (the posterior's samples give the "
                        "elements)\n")
                .substr(0, 90));
}

}  // namespace
