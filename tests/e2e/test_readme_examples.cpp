// The README's ephemeris examples, run as printed: what the README shows as
// their output must be what the program writes, so that the examples cannot
// drift from the program.
//
// A fenced block whose first line is an `orbitplot ephemeris` command (lines
// may continue with a backslash) is run, and the next fenced block is its
// output. A block of `$ ` lines is a shell session: its first command is run,
// the lines without `$ ` are its output (standard output, then standard
// error), and the line after `$ echo $?` is its exit code; a CSV file it
// names is the fenced block before it. Each shown line must come out in its
// order; a line "..." stands for lines left out.
//
// A fenced block whose first line is an `orbitplot plot` command is run with
// nothing shown and must draw; the screen after it, when the next block is
// one, shows only status values the run drew.
//
// And the README's picture is what its answers file draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

std::vector<std::vector<std::string>> FencedBlocks(const std::string& markdown) {
  std::vector<std::vector<std::string>> blocks;
  bool inside = false;
  for (const std::string& line : SplitLines(markdown)) {
    if (line.rfind("```", 0) == 0) {
      if (!inside) blocks.emplace_back();
      inside = !inside;
      continue;
    }
    if (inside) blocks.back().push_back(line);
  }
  return blocks;
}

// The arguments after "orbitplot" of a command spread over lines ending in
// a backslash; an argument with blanks is quoted, as for the shell
// (--star "AGC 1").
std::vector<std::string> CommandArguments(const std::vector<std::string>& lines, size_t& used) {
  std::string command;
  used = 0;
  for (const std::string& line : lines) {
    ++used;
    std::string part = line;
    bool continues = !part.empty() && part.back() == '\\';
    if (continues) part.pop_back();
    command += part + " ";
    if (!continues) break;
  }
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (char c : command) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  if (!words.empty() && words[0] == "$") words.erase(words.begin());
  if (!words.empty()) words.erase(words.begin());  // "orbitplot"
  return words;
}

// Empty when every shown line comes out, in order; else the first missing.
std::string FirstLineNotWritten(const std::vector<std::string>& shown, const std::string& written) {
  std::vector<std::string> lines = SplitLines(written);
  size_t at = 0;
  for (const std::string& line : shown) {
    if (line == "...") continue;
    while (at < lines.size() && lines[at] != line) ++at;
    if (at == lines.size()) return line;
    ++at;
  }
  return "";
}

bool IsEphemerisCommand(const std::vector<std::string>& block) {
  return !block.empty() && (block[0].rfind("orbitplot ephemeris ", 0) == 0 ||
                            block[0].rfind("orbitplot residuals ", 0) == 0 ||
                            block[0].rfind("orbitplot catalog ", 0) == 0 ||
                            block[0].rfind("orbitplot fit ", 0) == 0 ||
                            block[0].rfind("orbitplot sample ", 0) == 0);
}

bool IsSession(const std::vector<std::string>& block) {
  return !block.empty() && block[0].rfind("$ orbitplot ephemeris ", 0) == 0;
}

// The repository's own files named as from its top (tests/data/orb6/..., docs/...),
// run from wherever the test runs; the output names them as the README does.
void FromTheTop(std::vector<std::string>& args) {
  for (std::string& arg : args)
    if (arg.rfind("tests/data/", 0) == 0 || arg.rfind("docs/", 0) == 0)
      arg = std::string(ORBITPLOT_SOURCE_DIR) + "/" + arg;
}

std::string AsFromTheTop(std::string written) {
  const std::string top = std::string(ORBITPLOT_SOURCE_DIR) + "/";
  for (size_t at; (at = written.find(top)) != std::string::npos;) written.erase(at, top.size());
  return written;
}

// Under the sanitizers a fit's search over the whole range costs minutes of
// CPU (FIN 379 with flips about eight): there a search the README shows runs
// over the periods within a factor 1.5 of the one it finds, and the lines
// that describe the search itself (its start, range, grid and steps, the
// other minima and the orbit as options to the last digit) are not compared.
// The plain build runs and compares the whole.
bool NarrowedUnderTheSanitizers(std::vector<std::string>& args, std::vector<std::string>& shown) {
#ifdef ORBITPLOT_SANITIZED
  if (args.empty() || args[0] != "fit") return false;
  for (const std::string& arg : args)
    if (arg == "--period" || arg == "--orb6" || arg == "--elements" || arg == "--period-range") return false;
  double period = 0;
  for (const std::string& line : shown)
    if (line.rfind("period ", 0) == 0) period = std::stod(line.substr(7));
  if (!(period > 0)) return false;
  args.insert(args.end(), {"--period-range", std::to_string(period / 1.5) + ":" + std::to_string(period * 1.5)});
  std::vector<std::string> kept;
  bool options = false;
  for (const std::string& line : shown) {
    bool search = options;
    for (const char* prefix : {"start ", "periods searched ", "note ", "result ", "another minimum ", "as options:"})
      search = search || line.rfind(prefix, 0) == 0;
    options = line == "as options:";
    if (!search) kept.push_back(line);
  }
  shown = kept;
  return true;
#else
  (void)args;
  (void)shown;
  return false;
#endif
}

TEST(ReadmeExamples, EphemerisOutputIsWhatTheProgramWrites) {
  const auto blocks = FencedBlocks(ReadWholeFile(std::string(ORBITPLOT_SOURCE_DIR) + "/README.md"));
  int examples = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const auto& block = blocks[b];
    if (IsEphemerisCommand(block) && b + 1 < blocks.size()) {
      size_t used;
      std::vector<std::string> args = CommandArguments(block, used);
      FromTheTop(args);
      std::vector<std::string> shown = blocks[b + 1];
      NarrowedUnderTheSanitizers(args, shown);
      // The fit's search scans every period a record allows: on a loaded
      // machine it takes far longer than 30 s.
      RunResult r = RunOrbitplotBinary(args, "", InputKind::kFile, 600);
      EXPECT_EQ(r.exit_code, 0) << block[0] << "\n" << r.err;
      EXPECT_EQ(FirstLineNotWritten(shown, AsFromTheTop(r.out)), "")
          << "not written by: " << block[0] << "\n" << r.out;
      ++examples;
      ++b;
    } else if (IsSession(block)) {
      size_t used;
      std::vector<std::string> args = CommandArguments(block, used);
      // The file the session names is the block before it.
      for (std::string& arg : args) {
        if (arg.size() > 4 && arg.substr(arg.size() - 4) == ".csv") {
          std::string path = TempPath(arg);
          std::ofstream file(path);
          for (const std::string& line : blocks[b - 1]) file << line << "\n";
          arg = path;
        }
      }
      std::vector<std::string> shown;
      int exit_code = 0;
      for (size_t k = used; k < block.size(); ++k) {
        if (block[k] == "$ echo $?" && k + 1 < block.size()) {
          exit_code = std::stoi(block[++k]);
        } else if (block[k].rfind("$ ", 0) != 0) {
          shown.push_back(block[k]);
        }
      }
      FromTheTop(args);
      RunResult r = RunOrbitplotBinary(args, "");
      EXPECT_EQ(r.exit_code, exit_code) << block[0] << "\n" << r.err;
      // Names of the temporary file in the messages read as the README's.
      std::string written = AsFromTheTop(r.out + r.err);
      for (const std::string& arg : args) {
        if (arg.find('/') == std::string::npos) continue;
        std::string name = arg.substr(arg.rfind('-') + 1);
        for (size_t at; (at = written.find(arg)) != std::string::npos;)
          written.replace(at, arg.size(), name);
      }
      EXPECT_EQ(FirstLineNotWritten(shown, written), "")
          << "not written by: " << block[0] << "\n" << written;
      ++examples;
    }
  }
  // The table, η CrB, Sirius, the observing list, the catalogue's three and
  // the residuals and the fit of ξ UMa.
  EXPECT_GE(examples, 9);
}

bool IsPlotCommand(const std::vector<std::string>& block) {
  return !block.empty() && block[0].rfind("orbitplot plot ", 0) == 0;
}

// The texts the draw log's OutTextXY lines write, without their blanks
// around.
std::vector<std::string> DrawnTexts(const std::string& log) {
  std::vector<std::string> texts;
  for (const std::string& line : SplitLines(log)) {
    if (line.rfind("OutTextXY ", 0) != 0) continue;
    size_t open = line.find('"'), close = line.rfind('"');
    if (open == std::string::npos || close <= open) continue;
    std::string text = line.substr(open + 1, close - open - 1);
    size_t begin = text.find_first_not_of(' ');
    texts.push_back(begin == std::string::npos ? "" : text.substr(begin));
  }
  return texts;
}

TEST(ReadmeExamples, PlotExamplesRunAndTheirScreensShowWhatTheyDraw) {
  const auto blocks = FencedBlocks(ReadWholeFile(std::string(ORBITPLOT_SOURCE_DIR) + "/README.md"));
  int examples = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    if (!IsPlotCommand(blocks[b])) continue;
    size_t used;
    std::vector<std::string> args = CommandArguments(blocks[b], used);
    FromTheTop(args);
    std::string log = TempPath("plot.log");
    args.insert(args.end(), {"--display=none", "--draw-log", log});
    RunResult r = RunOrbitplotBinary(args, "");
    ASSERT_EQ(r.exit_code, 0) << blocks[b][0] << "\n" << r.err;
    std::string drawn = ReadWholeFile(log);
    EXPECT_GT(CountLinesStartingWith(drawn, "Delay "), 0) << blocks[b][0];
    ++examples;
    if (b + 1 == blocks.size() || blocks[b + 1].empty() ||
        blocks[b + 1][0].find("BINARY STAR SIMULATION OF") == std::string::npos)
      continue;
    // The screen: each label followed by its value on the same row.
    std::vector<std::string> texts = DrawnTexts(drawn);
    int values = 0;
    for (const std::string& row : blocks[b + 1]) {
      for (const char* label : {"YEAR ", "THETA (DEG.) ", "RHO (ARCSECS) ", "APP. ECCENTRICITY "}) {
        size_t at = row.find(label);
        if (at == std::string::npos) continue;
        std::string value = row.substr(at + std::string(label).size());
        value = value.substr(0, value.find(' '));
        EXPECT_NE(std::find(texts.begin(), texts.end(), value), texts.end())
            << label << value << " is on the README's screen but not drawn by " << blocks[b][0];
        ++values;
      }
    }
    EXPECT_EQ(values, 4) << "the README's screen shows the year, theta, rho and the eccentricity";
  }
  EXPECT_GE(examples, 1);
}

TEST(ReadmeExamples, ThePictureIsWhatItsAnswersDraw) {
  const std::string docs = std::string(ORBITPLOT_SOURCE_DIR) + "/docs/";
  std::string drawn = TempPath("orbit.png");
  RunResult r = RunOrbitplotBinary({"--display=none", "--screenshot", drawn},
                                   ReadWholeFile(docs + "sample-answers.txt"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int want_width = 0, want_height = 0, got_width = 0, got_height = 0;
  std::vector<uint8_t> want = DecodePngRgb(docs + "orbit.png", &want_width, &want_height);
  std::vector<uint8_t> got = DecodePngRgb(drawn, &got_width, &got_height);
  ASSERT_FALSE(want.empty() || got.empty());
  EXPECT_EQ(got_width, want_width);
  EXPECT_EQ(got_height, want_height);
  EXPECT_TRUE(got == want) << "docs/orbit.png is not what docs/sample-answers.txt draws";
}

// The residuals section's picture is what its plot command draws.
TEST(ReadmeExamples, TheResidualsPictureIsWhatItsCommandDraws) {
  const auto blocks = FencedBlocks(ReadWholeFile(std::string(ORBITPLOT_SOURCE_DIR) + "/README.md"));
  std::vector<std::string> args;
  for (const auto& block : blocks) {
    if (block.empty() || block[0].rfind("orbitplot plot ", 0) != 0) continue;
    size_t used;
    args = CommandArguments(block, used);
    if (std::find(args.begin(), args.end(), "--observations") != args.end()) break;
    args.clear();
  }
  ASSERT_FALSE(args.empty()) << "no plot command with --observations in the README";
  FromTheTop(args);
  std::string drawn = TempPath("residuals.png");
  args.insert(args.end(), {"--delay", "0", "--display=none", "--screenshot", drawn});
  RunResult r = RunOrbitplotBinary(args, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int want_width = 0, want_height = 0, got_width = 0, got_height = 0;
  std::vector<uint8_t> want =
      DecodePngRgb(std::string(ORBITPLOT_SOURCE_DIR) + "/docs/residuals.png", &want_width, &want_height);
  std::vector<uint8_t> got = DecodePngRgb(drawn, &got_width, &got_height);
  ASSERT_FALSE(want.empty() || got.empty());
  EXPECT_EQ(got_width, want_width);
  EXPECT_EQ(got_height, want_height);
  EXPECT_TRUE(got == want) << "docs/residuals.png is not what the README's plot command draws";
}

}  // namespace
