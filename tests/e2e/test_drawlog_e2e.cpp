// The graphics layer through the real binary: the draw log's format, the
// screenshot, the display choice and the "not initialized" stop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/framebuffer.h"
#include "support.h"

namespace {

// A short run with marks erased after each pass: P 10, T 2000, e 0.5, a 1,
// i 60, node 30, omega 45, 1990 to 1991 by 0.25, no delay.
std::string ShortRunAnswers(const std::string& clear = "y") {
  return AnswerLines({"10", "2000", "0.5", "1", "60", "30", "45", "1990", "0.25", "1991", "0",
                      clear, "Test \"Star\"", "1"});
}

const char kInitGraphLine[] =
    "InitGraph driver=9 mode=2 maxx=639 maxy=479 xasp=10000 yasp=10000";
const char kNotInitializedLine[] = "BGI Error: Graphics not initialized (use InitGraph)";

// Decodes a JSON string written by the draw log (the escapes it uses).
bool DecodeJson(const std::string& json, std::string* bytes) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return false;
  bytes->clear();
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    char c = json[i];
    if (c != '\\') {
      if (c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
      *bytes += c;
      continue;
    }
    if (++i + 1 >= json.size()) return false;  // a backslash just before the closing quote
    char e = json[i];
    if (e == '"' || e == '\\' || e == '/') {
      *bytes += e;
    } else if (e == 'u' && i + 4 < json.size() && json.compare(i + 1, 2, "00") == 0) {
      *bytes += static_cast<char>(std::stoi(json.substr(i + 3, 2), nullptr, 16));
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

// Replays a draw log onto a framebuffer by the raster rules; false (with
// *problem) at the first line that is not in the log's grammar or whose
// colour is not the one set last.
bool Replay(const std::string& log, Framebuffer* fb, std::string* problem) {
  static const std::regex kInit(
      R"(InitGraph driver=-?\d+ mode=\d+ maxx=\d+ maxy=\d+ xasp=\d+ yasp=\d+)");
  static const std::regex kSetColor(R"(SetColor (-?\d+))");
  static const std::regex kLine(R"(Line (-?\d+) (-?\d+) (-?\d+) (-?\d+) c=(\d+))");
  static const std::regex kCircle(R"(Circle (-?\d+) (-?\d+) (\d+) c=(\d+))");
  static const std::regex kText(R"re(OutTextXY (-?\d+) (-?\d+) c=(\d+) (".*"))re");
  static const std::regex kDelay(R"(Delay \d+)");
  int colour = 15;
  int number = 0;
  for (const std::string& line : SplitLines(log)) {
    ++number;
    std::smatch m;
    auto bad = [&](const std::string& why) {
      *problem = "line " + std::to_string(number) + " \"" + line + "\": " + why;
      return false;
    };
    auto colour_ok = [&](const std::string& text) { return std::stoi(text) == colour; };
    if (std::regex_match(line, kInit) || std::regex_match(line, kDelay) || line == "CloseGraph") {
      continue;
    } else if (std::regex_match(line, m, kSetColor)) {
      int c = std::stoi(m[1]);
      if (c >= 0 && c <= 15) colour = c;
    } else if (std::regex_match(line, m, kLine)) {
      if (!colour_ok(m[5])) return bad("colour is not the one set");
      DrawLine(*fb, std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
               static_cast<uint8_t>(colour));
    } else if (std::regex_match(line, m, kCircle)) {
      if (!colour_ok(m[4])) return bad("colour is not the one set");
      int r = std::stoi(m[3]);
      DrawEllipse(*fb, std::stoi(m[1]), std::stoi(m[2]), r, r, static_cast<uint8_t>(colour));
    } else if (std::regex_match(line, m, kText)) {
      std::string text;
      if (!colour_ok(m[3])) return bad("colour is not the one set");
      if (!DecodeJson(m[4], &text)) return bad("text is not a JSON string");
      DrawText(*fb, std::stoi(m[1]), std::stoi(m[2]), text, static_cast<uint8_t>(colour));
    } else {
      return bad("not a draw log line");
    }
  }
  return true;
}

std::string LastLine(const std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  return lines.empty() ? "" : lines.back();
}

// A headless scripted run: the log opens and closes graphics, every line is
// in the grammar with the colour set last, and replaying it gives exactly
// the picture the screenshot holds.
TEST(DrawLogRun, LogAndScreenshotOfAScriptedRun) {
  for (std::string clear : {"y", "n"}) {
    std::string log_path = TempPath("draw.log"), png_path = TempPath("screen.png");
    RunResult run = RunOrbitplotBinary(
        {"--display=none", "--draw-log", log_path, "--screenshot", png_path},
        ShortRunAnswers(clear));
    ASSERT_EQ(run.exit_code, 0) << "clear " << clear << "\n" << run.out << run.err;
    std::string log = ReadWholeFile(log_path);
    std::vector<std::string> lines = SplitLines(log);
    ASSERT_GE(lines.size(), 2u) << log;
    EXPECT_EQ(lines.front(), kInitGraphLine);
    EXPECT_EQ(lines.back(), "CloseGraph");
    EXPECT_NE(log.find(R"(c=15 "TEST \"STAR\"")"), std::string::npos)
        << "the name, in capitals, as a JSON string\n" << log;
    EXPECT_NE(log.find("\nDelay 0\n"), std::string::npos) << log;

    Framebuffer replayed;
    std::string problem;
    ASSERT_TRUE(Replay(log, &replayed, &problem)) << problem;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb = DecodePngRgb(png_path, &width, &height);
    ASSERT_FALSE(rgb.empty()) << "the screenshot does not decode";
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    int differing = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb& want = kPalette[replayed.At(x, y)];
        const uint8_t* got = &rgb[(y * width + x) * 3];
        if (got[0] != want.r || got[1] != want.g || got[2] != want.b) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "clear " << clear << ": pixels of the screenshot unlike the log";
    EXPECT_GT(replayed.CountNot(0), 0) << "the run drew nothing";
  }
}

// No display forced, no desktop, standard output not a terminal: no display
// starts, and the title (the first drawing call) ends the run, with a word
// on standard error of why and what to do.
// The log of the failed run shows through a pipe; a regular file is not
// written at all.
TEST(DrawLogRun, NoDisplayMeansGraphicsNotInitialized) {
  PipedLogRun piped = RunWithPipedDrawLog({}, ShortRunAnswers());
  RunResult& run = piped.run;
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out), kNotInitializedLine) << run.out;
  ASSERT_GE(run.out.size(), 1u);
  EXPECT_EQ(run.out.back(), '\n');
  EXPECT_EQ(piped.log, "InitGraph driver=-2 mode=0 maxx=639 maxy=479 xasp=10000 yasp=10000\n")
      << "nothing is drawn";
  // Standard error says why and what to do, before the library's line.
  EXPECT_EQ(run.err,
            "orbitplot: no display for the plot: no desktop (DISPLAY and WAYLAND_DISPLAY are not set) "
            "and standard output is not a terminal. --display=none runs without one, with "
            "--screenshot FILE.png, --record FILE.gif or --draw-log FILE to keep what it draws.\n");

  std::string log_path = TempPath("draw.log");
  RunResult to_file = RunOrbitplotBinary({"--draw-log", log_path}, ShortRunAnswers());
  EXPECT_EQ(to_file.exit_code, 1) << to_file.out << to_file.err;
  EXPECT_NE(access(log_path.c_str(), F_OK), 0) << "the log of a failed run was left";
  EXPECT_EQ(TemporariesOf(log_path), std::vector<std::string>());
}

// A display asked for by name that cannot start is a message and exit 1.
TEST(DrawLogRun, AForcedDisplayThatCannotStart) {
  struct Case {
    const char* name;
    const char* option;
  };
  for (const Case& c : {Case{"terminal", "--display=terminal"}, Case{"window", "--display=window"}}) {
    RunResult run = RunOrbitplotBinary({c.option}, ShortRunAnswers());
    EXPECT_EQ(run.exit_code, 1) << c.name << "\n" << run.err;
    std::string prefix = std::string("orbitplot: cannot open the ") + c.name + " display: ";
    EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << c.name << ": " << run.err;
    EXPECT_EQ(run.out.find(kNotInitializedLine), std::string::npos) << c.name;
  }
}

TEST(DrawLogRun, FilesThatCannotBeWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
    bool before_dialogue;
  };
  const std::string missing = "/nonexistent-dir/screen.png";
  std::vector<Case> cases = {
      {"screenshot_in_missing_directory", {"--display=none", "--screenshot", missing},
       "orbitplot: cannot write " + missing + ": No such file or directory\n", true},
  };
  if (access("/dev/full", W_OK) == 0) {
    std::string full_picture = TempPath("full.png");
    if (symlink("/dev/full", full_picture.c_str()) == 0)
      cases.push_back({"screenshot_on_full_disk", {"--display=none", "--screenshot", full_picture},
                       "orbitplot: cannot write " + full_picture + ": No space left on device\n",
                       false});
    cases.push_back({"draw_log_on_full_disk", {"--display=none", "--draw-log", "/dev/full"},
                     "orbitplot: cannot write /dev/full: No space left on device\n", false});
  }
  for (const Case& c : cases) {
    RunResult run = RunOrbitplotBinary(c.args, ShortRunAnswers());
    EXPECT_EQ(run.exit_code, 4) << c.name << "\n" << run.err;
    EXPECT_EQ(run.err, c.message) << c.name;
    EXPECT_EQ(run.out.find("What is the period") == std::string::npos, c.before_dialogue)
        << c.name;
  }
}

}  // namespace

namespace {

// Piped lines are read whole: blanks before a number, however many, are
// passed over as on a short line, and no reply shifts onto the next question.
TEST(DrawLogRun, LongPipedLinesGiveTheSameRunAsShortOnes) {
  const std::vector<std::string> replies = {"10", "2000", "0.5", "1", "60", "30", "45", "1990",
                                            "0.25", "1991", "0", "y", "Test Star", "1"};
  auto run_with_blanks = [&](size_t blanks, InputKind kind) {
    std::vector<std::string> padded = replies;
    for (size_t q = 0; q < padded.size(); ++q)
      if (q != 11 && q != 12) padded[q] = std::string(blanks, ' ') + padded[q];  // number replies
    std::string log_path = TempPath("run.log");
    RunResult run = RunOrbitplotBinary({"--display=none", "--draw-log", log_path},
                                       AnswerLines(padded), kind);
    return std::make_pair(run, ReadWholeFile(log_path));
  };
  auto [plain, plain_log] = run_with_blanks(0, InputKind::kFile);
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  for (size_t blanks : {size_t{126}, size_t{200}, size_t{100000}}) {
    for (InputKind kind : {InputKind::kFile, InputKind::kPipe}) {
      auto [run, log] = run_with_blanks(blanks, kind);
      EXPECT_EQ(run.exit_code, 0) << blanks << " blanks: " << run.err;
      EXPECT_EQ(run.out, plain.out) << blanks << " blanks";
      EXPECT_EQ(log, plain_log) << blanks << " blanks";
    }
  }
}

}  // namespace
