// The terminal display: whole runs of the program inside tmux, where the
// pane's text, its screen (normal or alternate), the cursor and the
// terminal's modes can be read from outside; and the escape stream a
// sixel-capable terminal gets, read from a pseudo-terminal.
//
// The tmux tests skip when tmux is not installed.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/output/format.h"
#include "platform/gif_recorder.h"
#include "orbit/ephemeris.h"
#include "platform/display.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;

// Quotes a word for sh.
std::string Quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Polls `ready` every 50 ms for up to `seconds`.
bool WaitUntil(const std::function<bool()>& ready, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return ready();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// One tmux server of its own (its own socket) with one pane that runs the
// program and then records its exit code and waits, so that the pane's
// state after the run can be read.
class TmuxPane {
 public:
  // `locale` is the LANG the program runs with. With `job_control` the pane's
  // shell runs it as a foreground job of its own, as an interactive shell
  // does, so that a stop signal really stops it. A non-empty `input` is the
  // file its standard input comes from (else the pane's terminal); with
  // `no_controlling_terminal` it runs in a session of its own, as a batch
  // job does, its output still on the pane.
  TmuxPane(const std::vector<std::string>& args, int cols, int rows,
           const std::string& locale = "C.UTF-8", bool job_control = false,
           const std::string& input = "", bool no_controlling_terminal = false) {
    socket_ = TempPath("tmux.sock");
    rc_path_ = TempPath("rc");
    std::string program = "env -u LC_ALL -u LC_CTYPE LANG=" + Quote(locale) + " " +
                          (no_controlling_terminal ? "setsid -w " : "") + Quote(ORBITPLOT_BIN);
    for (const auto& a : args) program += " " + Quote(a);
    if (!input.empty()) program += " < " + Quote(input);
    std::string run = program + "; echo $? > " + Quote(rc_path_);
    std::string script = (job_control ? "set -m; (" + run + ")" : run) + "; exec sleep 600";
    // Ctrl-C typed at a program that leaves the terminal's signals on goes
    // to the whole foreground group: the pane's shell lives on, as an
    // interactive one would (the program sets its own handler).
    if (!input.empty()) script = "trap '' INT; " + script;
    Tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " +
         std::to_string(rows) + " -s run " + Quote("sh -c " + Quote(script)));
    tty_ = Trim(Tmux("display -p -t run '#{pane_tty}'").out);
  }
  ~TmuxPane() { Tmux("kill-server"); }

  bool Started() const { return !tty_.empty(); }

  CommandResult Tmux(const std::string& command) const {
    return Shell("tmux -S " + Quote(socket_) + " " + command);
  }

  // The pane's text, one line a row.
  std::string Text() const { return Tmux("capture-pane -p -t run").out; }
  bool AlternateScreen() const { return Trim(Tmux("display -p -t run '#{alternate_on}'").out) == "1"; }
  bool CursorShown() const { return Trim(Tmux("display -p -t run '#{cursor_flag}'").out) == "1"; }
  // The pane terminal's modes as `stty -a` prints them.
  std::string Modes() const { return Shell("stty -a -F " + Quote(tty_)).out; }

  // Types a line as a user would: the characters, then Enter.
  void TypeLine(const std::string& line) const {
    if (!line.empty()) Tmux("send-keys -t run -l " + Quote(line));
    Tmux("send-keys -t run Enter");
  }
  void SendKey(const std::string& key) const { Tmux("send-keys -t run " + key); }

  // The program's exit code once the pane recorded it; nullopt if it did
  // not end within `seconds`.
  std::optional<int> ExitCode(double seconds) const {
    if (!WaitUntil([&] { return !ReadWholeFile(rc_path_).empty(); }, seconds)) return std::nullopt;
    return std::atoi(ReadWholeFile(rc_path_).c_str());
  }

  // The pane's shell process runs the program; its group gets signals.
  std::string PanePid() const { return Trim(Tmux("display -p -t run '#{pane_pid}'").out); }

  // The program's process id, 0 while there is none: the pane's shell leads
  // the session the program runs in.
  pid_t ProgramPid() const {
    return std::atoi(Shell("pgrep -x -s " + PanePid() + " orbitplot").out.c_str());
  }

  // The program's state letter from /proc ('T' when stopped), or 0.
  char ProgramState() const {
    pid_t pid = ProgramPid();
    if (pid <= 0) return 0;
    std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
  }

 private:
  static std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  std::string socket_, rc_path_, tty_;
};

bool HasMode(const std::string& modes, const std::string& mode) {
  // stty prints a mode as a word, "-mode" when it is off.
  std::string text = " " + modes + " ";
  for (char& c : text)
    if (c == '\n' || c == ';') c = ' ';
  return text.find(" " + mode + " ") != std::string::npos;
}

// Cells that show a picture symbol (braille, blocks, box drawing): the
// pane's text is UTF-8, and these all start with the byte 0xE2.
int PictureCells(const std::string& text) {
  int n = 0;
  for (unsigned char c : text) n += c == 0xE2;
  return n;
}

std::vector<std::string> Answers(const std::string& axis, const std::string& first,
                                 const std::string& step, const std::string& last,
                                 const std::string& delay_ms) {
  return {"10", "2000", "0.5", axis, "60", "30", "45", first, step, last, delay_ms, "n",
          "Test Star", "1"};
}

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TerminalDisplayBuilt()) GTEST_SKIP() << "this build has no terminal display";
    if (!ProgramInstalled("tmux")) GTEST_SKIP() << "tmux is not installed";
  }

  // Starts the program in a pane and answers the questions once the console
  // has put the terminal in raw mode.
  std::unique_ptr<TmuxPane> Start(const std::vector<std::string>& args,
                                  const std::vector<std::string>& answers, int cols = 160,
                                  int rows = 50, const std::string& locale = "C.UTF-8",
                                  bool job_control = false) {
    auto pane = std::make_unique<TmuxPane>(args, cols, rows, locale, job_control);
    EXPECT_TRUE(pane->Started()) << "tmux did not start";
    if (!pane->Started()) return nullptr;
    EXPECT_TRUE(WaitUntil([&] { return HasMode(pane->Modes(), "-icanon"); }, 10))
        << "the console never put the terminal in raw mode";
    for (const auto& a : answers) pane->TypeLine(a);
    return pane;
  }

  // The pane is back as it was: normal screen, cursor shown, line mode with
  // echo.
  static void ExpectTerminalGivenBack(const TmuxPane& pane, const char* how) {
    EXPECT_FALSE(pane.AlternateScreen()) << how << ": still on the alternate screen";
    EXPECT_TRUE(pane.CursorShown()) << how << ": the cursor is hidden";
    std::string modes = pane.Modes();
    EXPECT_TRUE(HasMode(modes, "icanon")) << how << ": " << modes;
    EXPECT_TRUE(HasMode(modes, "echo")) << how << ": " << modes;
    EXPECT_TRUE(HasMode(modes, "isig")) << how << ": " << modes;
  }
};

TEST_F(TerminalRun, ShowsThePictureWithReadableTextsThenGivesTheTerminalBack) {
  std::string png = TempPath("final.png");
  auto pane = Start({"--display=terminal", "--screenshot", png},
                    Answers("2.5", "1990", "0.25", "1991", "0"));
  ASSERT_TRUE(pane);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(png); }, 20)) << pane->Text();
  ASSERT_TRUE(WaitUntil([&] { return pane->Text().find("arc seconds") != std::string::npos; }, 5));
  std::string screen = pane->Text();
  std::fprintf(stderr, "The pane during the final wait:\n%s\n", screen.c_str());
  EXPECT_TRUE(pane->AlternateScreen());
  EXPECT_FALSE(pane->CursorShown());
  for (const char* text : {"BINARY STAR SIMULATION OF", "TEST STAR", "YEAR", "THETA (DEG.)",
                           "RHO (ARCSECS)", "APP. ECCENTRICITY", "2.00", "arc seconds"})
    EXPECT_NE(screen.find(text), std::string::npos) << "\"" << text << "\" is not on the screen";
  // The compass, the bar, the primary and five marks as symbols.
  EXPECT_GT(PictureCells(screen), 20) << screen;
  // The picture keeps within the pane: 50 rows.
  EXPECT_LE(SplitLines(screen).size(), 50u);

  pane->TypeLine("");
  EXPECT_EQ(pane->ExitCode(10), 0);
  ExpectTerminalGivenBack(*pane, "normal end");
}

// At 80 x 24 one row of the terminal holds the scale bar and its label:
// the label goes up a row, and the bar shows whole under it, as long as the
// picture draws it (about 120 pixels of 640: several cells, not one).
TEST_F(TerminalRun, TheScaleBarShowsWholeUnderItsLabelAt80x24) {
  std::string png = TempPath("final.png");
  auto pane = Start({"--display=terminal", "--screenshot", png},
                    Answers("2.5", "1990", "0.25", "1991", "0"), 80, 24);
  ASSERT_TRUE(pane);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(png); }, 20)) << pane->Text();
  ASSERT_TRUE(WaitUntil([&] { return pane->Text().find("arc seconds") != std::string::npos; }, 5));
  std::string screen = pane->Text();
  std::vector<std::string> lines = SplitLines(screen);
  size_t label = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("2.00 arc seconds") != std::string::npos) label = i;
  ASSERT_LT(label + 1, lines.size()) << "no \"2.00 arc seconds\" above a row:\n" << screen;
  // U+2581 LOWER ONE EIGHTH BLOCK: the bar along the bottom of its cells.
  const std::string bar = "\xE2\x96\x81";
  int cells = 0;
  for (size_t at = lines[label + 1].find(bar); at != std::string::npos; at = lines[label + 1].find(bar, at + 3))
    ++cells;
  EXPECT_GE(cells, 6) << screen;
  EXPECT_EQ(lines[label].find(bar), std::string::npos) << "the bar is under the label's row:\n" << screen;
  pane->TypeLine("");
  EXPECT_EQ(pane->ExitCode(10), 0);
}

TEST_F(TerminalRun, APlainAsciiLocaleGetsAnAsciiPicture) {
  std::string png = TempPath("final.png");
  auto pane = Start({"--display=terminal", "--screenshot", png},
                    Answers("2.5", "1990", "0.25", "1991", "0"), 160, 50, "C");
  ASSERT_TRUE(pane);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(png); }, 20)) << pane->Text();
  ASSERT_TRUE(WaitUntil([&] { return pane->Text().find("arc seconds") != std::string::npos; }, 5));
  std::string screen = pane->Text();
  size_t non_ascii = 0, marks = 0;
  for (unsigned char c : screen) {
    non_ascii += c >= 0x80;
    marks += std::ispunct(c) != 0;
  }
  EXPECT_EQ(non_ascii, 0u) << screen;
  // The frame's lines and the marks, drawn in punctuation.
  EXPECT_GT(marks, 20u) << screen;
  EXPECT_NE(screen.find("BINARY STAR SIMULATION OF"), std::string::npos) << screen;
  pane->TypeLine("");
  EXPECT_EQ(pane->ExitCode(10), 0);
}

TEST_F(TerminalRun, StatusTextsShowAsCharactersWhileDrawnAndGoWhenErased) {
  std::string png = TempPath("final.png");
  // Three passes of 2 s: each year stays long enough to be read, even on a
  // busy machine where one look at the screen can take a while.
  auto pane = Start({"--display=terminal", "--screenshot", png},
                    Answers("2.5", "1990", "0.25", "1990.5", "2000"));
  ASSERT_TRUE(pane);
  bool shown = WaitUntil([&] { return pane->Text().find("1990.50") != std::string::npos; }, 20);
  EXPECT_TRUE(shown) << "the year of the third pass never showed:\n" << pane->Text();
  ASSERT_TRUE(WaitUntil([&] { return FileExists(png); }, 20)) << pane->Text();
  // After the last pass its texts are erased; the frame's stay.
  bool erased = WaitUntil(
      [&] {
        std::string screen = pane->Text();
        return screen.find("1990.") == std::string::npos &&
               screen.find("APP. ECCENTRICITY") != std::string::npos;
      },
      5);
  EXPECT_TRUE(erased) << pane->Text();
  pane->TypeLine("");
  EXPECT_EQ(pane->ExitCode(10), 0);
}

TEST_F(TerminalRun, RedrawsAtTheNewSizeWhenTheTerminalIsResized) {
  std::string png = TempPath("final.png");
  auto pane = Start({"--display=terminal", "--screenshot", png},
                    Answers("2.5", "1990", "0.25", "1991", "0"));
  ASSERT_TRUE(pane);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(png); }, 20)) << pane->Text();
  pane->Tmux("resize-window -t run -x 100 -y 30");
  // At 100 x 30 the picture is 80 cells wide from column 10: the scale
  // text, near the right edge of the picture, ends before column 90.
  auto scale_text_ends = [&](const std::string& screen) -> size_t {
    for (const auto& line : SplitLines(screen)) {
      size_t at = line.find("arc seconds");
      if (at != std::string::npos) return at + 11;
    }
    return std::string::npos;
  };
  bool redrawn = WaitUntil(
      [&] {
        std::string screen = pane->Text();
        return SplitLines(screen).size() <= 30 && scale_text_ends(screen) <= 90 &&
               screen.find("BINARY STAR SIMULATION OF") != std::string::npos;
      },
      5);
  EXPECT_TRUE(redrawn) << pane->Text();
  pane->TypeLine("");
  EXPECT_EQ(pane->ExitCode(10), 0);
  ExpectTerminalGivenBack(*pane, "after a resize");
}

TEST_F(TerminalRun, StopGivesTheTerminalBackUntilContinued) {
  std::string png = TempPath("final.png");
  auto pane = Start({"--display=terminal", "--screenshot", png},
                    Answers("2.5", "1990", "0.25", "1991", "0"), 160, 50, "C.UTF-8",
                    /*job_control=*/true);
  ASSERT_TRUE(pane);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(png); }, 20)) << pane->Text();
  ASSERT_TRUE(WaitUntil([&] { return pane->Text().find("arc seconds") != std::string::npos; }, 5));
  pid_t pid = pane->ProgramPid();
  ASSERT_GT(pid, 0) << "no program in the pane's session";

  kill(pid, SIGTSTP);
  ASSERT_TRUE(WaitUntil([&] { return pane->ProgramState() == 'T'; }, 10))
      << "the program did not stop";
  ExpectTerminalGivenBack(*pane, "while stopped");

  kill(pid, SIGCONT);
  EXPECT_TRUE(WaitUntil([&] { return pane->AlternateScreen(); }, 10))
      << "the picture's screen did not come back";
  EXPECT_TRUE(WaitUntil([&] { return HasMode(pane->Modes(), "-icanon"); }, 10))
      << "raw mode did not come back";
  EXPECT_FALSE(pane->CursorShown());
  // Drawn again on a cleared screen.
  EXPECT_TRUE(WaitUntil([&] { return pane->Text().find("arc seconds") != std::string::npos; }, 5))
      << pane->Text();

  pane->TypeLine("");
  EXPECT_EQ(pane->ExitCode(10), 0);
  ExpectTerminalGivenBack(*pane, "after the run");
}

// Ways a run in the terminal ends before its last line, and what each leaves.
struct Ending {
  const char* name;
  std::vector<std::string> answers;
  // What ends it once the picture is up ("" for nothing: it ends by itself).
  const char* action;
  int exit_code;
  const char* said;  // on the normal screen afterwards ("" for nothing)
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class TerminalEnding : public TerminalRun, public ::testing::WithParamInterface<Ending> {};

TEST_P(TerminalEnding, GivesTheTerminalBack) {
  const Ending& e = GetParam();
  auto pane = Start({"--display=terminal"}, e.answers);
  ASSERT_TRUE(pane);
  std::string action = e.action;
  if (!action.empty()) {
    ASSERT_TRUE(WaitUntil([&] { return pane->Text().find("YEAR") != std::string::npos; }, 20))
        << e.name << ": the picture never showed\n"
        << pane->Text();
  }
  if (action == "ctrl-c") pane->SendKey("C-c");
  if (action == "sigterm") {
    // The pane's shell waits for the program, its only child.
    std::string child = Shell("ps -o pid= --ppid " + pane->PanePid()).out;
    ASSERT_GT(std::atoi(child.c_str()), 0) << "no program under the pane's shell";
    kill(std::atoi(child.c_str()), SIGTERM);
  }
  std::optional<int> code = pane->ExitCode(15);
  ASSERT_TRUE(code) << e.name << ": the program did not end";
  EXPECT_EQ(*code, e.exit_code) << e.name;
  ExpectTerminalGivenBack(*pane, e.name);
  if (*e.said) {
    EXPECT_NE(pane->Text().find(e.said), std::string::npos) << e.name << ":\n" << pane->Text();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TerminalEnding,
    ::testing::Values(
        // A semimajor axis of 0: the scale divides by zero after the labels.
        Ending{"runtime_error", Answers("0", "1990", "0.25", "1991", "0"), "", 200,
               "Runtime error 200 at "},
        // 10 001 epochs of 50 ms: stopped from outside long before the end.
        Ending{"ctrl_c", Answers("2.5", "1990", "0.01", "2090", "50"), "ctrl-c", 255, "^C"},
        Ending{"sigterm", Answers("2.5", "1990", "0.01", "2090", "50"), "sigterm",
               128 + SIGTERM, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Answers from a file: the keys of the controlling terminal -------------------

// `orbitplot plot` of Sirius B in the sky view, standard input elsewhere.
std::vector<std::string> SiriusPlot(const std::string& from, const std::string& to,
                                    const std::string& step, const std::string& delay_ms,
                                    const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {
      "plot", "--period", "50.1284", "--periastron", "1994.5715", "--eccentricity", "0.59142",
      "--axis", "7.4957", "--inclination", "136.336", "--node", "45.400", "--longitude",
      "149.161", "--from", from, "--to", to, "--step", step, "--delay", delay_ms,
      "--view=sky", "--display=terminal"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class TerminalKeys : public TerminalRun {
 protected:
  // A pane whose program reads its standard input from `input`.
  std::unique_ptr<TmuxPane> StartWithInput(const std::vector<std::string>& args,
                                           const std::string& input, int cols = 160,
                                           int rows = 50, bool no_controlling_terminal = false) {
    auto pane = std::make_unique<TmuxPane>(args, cols, rows, "C.UTF-8", false, input,
                                           no_controlling_terminal);
    EXPECT_TRUE(pane->Started()) << "tmux did not start";
    if (!pane->Started()) return nullptr;
    return pane;
  }
};

// The interactive run with its answers from a file: the stepping ends, the
// picture stays up with the terminal taken for keys, and Enter typed there
// ends the program.
TEST_F(TerminalKeys, ThePictureStaysUntilEnterWhenTheAnswersComeFromAFile) {
  std::string png = TempPath("final.png"), answers = TempPath("answers.txt");
  std::ofstream(answers) << AnswerLines(Answers("2.5", "1990", "0.25", "1991", "0"));
  auto pane = StartWithInput({"--display=terminal", "--screenshot", png}, answers);
  ASSERT_TRUE(pane);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(png); }, 20)) << "the stepping never ended\n"
                                                              << pane->Text();
  EXPECT_FALSE(pane->ExitCode(1)) << "the program ended with the stepping";
  EXPECT_TRUE(pane->AlternateScreen());
  EXPECT_NE(pane->Text().find("arc seconds"), std::string::npos) << pane->Text();
  EXPECT_TRUE(HasMode(pane->Modes(), "-icanon")) << "the terminal is not read key by key";
  pane->SendKey("Enter");
  EXPECT_EQ(pane->ExitCode(10), 0);
  ExpectTerminalGivenBack(*pane, "Enter at the picture");
}

// What the user does at a plot run from a script (standard input /dev/null),
// once its picture is up: each ends the run, and the terminal is left as it
// was. A key ends the stepping and the picture and the recording are
// written; Ctrl-C and SIGTERM end the run as failures, which write neither
// (Ctrl-C that stopped the stepping once wrote both, then exited 255).
struct KeysAtThePicture {
  const char* name;
  std::vector<std::string> keys;  // tmux key names, sent one after the other
  bool kill_it;                   // SIGTERM instead of keys
  int exit_code;
};

void PrintTo(const KeysAtThePicture& k, std::ostream* os) { *os << k.name; }

class TerminalKeyEnding : public TerminalKeys,
                          public ::testing::WithParamInterface<KeysAtThePicture> {};

TEST_P(TerminalKeyEnding, EndsTheRun) {
  const KeysAtThePicture& k = GetParam();
  std::string log = TempPath("run.log"), png = TempPath("final.png"), gif = TempPath("run.gif");
  // 2001 passes of 50 ms: more than a minute and a half if nobody stops it.
  std::vector<std::string> outputs = {"--draw-log", log, "--screenshot", png};
  if (GifRecordingBuilt()) outputs.insert(outputs.end(), {"--record", gif});
  auto pane = StartWithInput(SiriusPlot("1990", "2040", "0.025", "50", outputs), "/dev/null");
  ASSERT_TRUE(pane);
  ASSERT_TRUE(WaitUntil([&] { return pane->Text().find("YEAR") != std::string::npos; }, 20))
      << k.name << ": the picture never showed\n"
      << pane->Text();
  ASSERT_TRUE(WaitUntil([&] { return HasMode(pane->Modes(), "-icanon"); }, 10))
      << k.name << ": the terminal was not taken for keys";
  for (size_t i = 0; i < k.keys.size(); ++i) {
    pane->SendKey(k.keys[i]);
    if (i + 1 < k.keys.size()) {
      EXPECT_FALSE(pane->ExitCode(0.5)) << k.name << ": ended before its last key";
    }
  }
  if (k.kill_it) {
    pid_t pid = pane->ProgramPid();
    ASSERT_GT(pid, 0) << "no program in the pane's session";
    kill(pid, SIGTERM);
  }
  std::optional<int> code = pane->ExitCode(15);
  ASSERT_TRUE(code) << k.name << ": the program did not end\n" << pane->Text();
  EXPECT_EQ(*code, k.exit_code) << k.name;
  ExpectTerminalGivenBack(*pane, k.name);
  const bool failed = k.exit_code != 0;
  EXPECT_EQ(FileExists(png), !failed) << k.name;
  if (GifRecordingBuilt()) {
    EXPECT_EQ(FileExists(gif), !failed) << k.name;
  }
  EXPECT_EQ(TemporariesOf(png), std::vector<std::string>()) << k.name;
  if (failed) return;
  int passes = CountLinesStartingWith(ReadWholeFile(log), "Delay ");
  EXPECT_LT(passes, 2001) << k.name << ": the stepping ran to its end";
}

INSTANTIATE_TEST_SUITE_P(
    AtThePicture, TerminalKeyEnding,
    ::testing::Values(KeysAtThePicture{"a_key_then_enter", {"x", "Enter"}, false, 0},
                      KeysAtThePicture{"enter_alone", {"Enter"}, false, 0},
                      KeysAtThePicture{"ctrl_c", {"C-c"}, false, 255},
                      KeysAtThePicture{"sigterm", {}, true, 128 + SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

// With no controlling terminal (a batch job) no key can come: the run ends
// when the stepping does.
TEST_F(TerminalKeys, WithoutAControllingTerminalTheRunEndsWithTheStepping) {
  if (!ProgramInstalled("setsid")) GTEST_SKIP() << "setsid is not installed";
  std::string png = TempPath("final.png");
  auto pane = StartWithInput(SiriusPlot("1990", "1995", "1", "0", {"--screenshot", png}),
                             "/dev/null", 160, 50, /*no_controlling_terminal=*/true);
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->ExitCode(20), 0) << pane->Text();
  EXPECT_TRUE(FileExists(png));
  ExpectTerminalGivenBack(*pane, "no controlling terminal");
}

// --- The status texts at the terminal's size ------------------------------------

// The status value shown for `label`: with `beside`, the word after the label
// on its row; else the word on the row below, in the label's column. Empty
// when it is not there.
std::string StatusValue(const std::string& screen, const std::string& label, bool beside) {
  std::vector<std::string> rows = SplitLines(screen);
  for (size_t r = 0; r < rows.size(); ++r) {
    size_t at = rows[r].find(label);
    if (at == std::string::npos) continue;
    std::string rest;
    if (beside) rest = rows[r].substr(at + label.size());
    else if (r + 1 < rows.size() && rows[r + 1].size() > at) rest = rows[r + 1].substr(at);
    size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string::npos) return "";
    size_t end = rest.find(' ', begin);
    return rest.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  }
  return "";
}

struct StatusLayout {
  const char* name;
  int cols, rows;
  bool beside;  // values on their labels' rows
};

void PrintTo(const StatusLayout& l, std::ostream* os) { *os << l.name; }

class TerminalStatus : public TerminalKeys, public ::testing::WithParamInterface<StatusLayout> {};

// The year, θ and ρ of a pass read from the screen are the model's for that
// year, as the draw log writes them, and the periastron and apastron notes
// stand where they are drawn. At 80 x 24 a row of the terminal holds two rows
// of the frame's texts: each value goes beside its label; at 160 x 50 under it.
TEST_P(TerminalStatus, TheYearThetaAndRhoOfAPassCanBeRead) {
  const StatusLayout& l = GetParam();
  // Two passes of 2.5 s: at periastron, then half a period on at apastron.
  auto pane = StartWithInput(SiriusPlot("1994.5", "2040", "25.0642", "2500", {"--name", "Sirius AB"}),
                             "/dev/null", l.cols, l.rows);
  ASSERT_TRUE(pane);
  struct Pass {
    Real year;
    const char* year_text;
    const char* note;
  } passes[] = {{1994.5, "1994.50", "In Periastron"}, {1994.5 + 25.0642, "2019.56", "In Apastron"}};
  for (const Pass& pass : passes) {
    std::string screen;
    bool shown = WaitUntil(
        [&] {
          screen = pane->Text();
          return StatusValue(screen, "YEAR", l.beside) == pass.year_text &&
                 !StatusValue(screen, "RHO (ARCSECS)", l.beside).empty() &&
                 screen.find(pass.note) != std::string::npos;
        },
        20);
    std::fprintf(stderr, "%s, the pass of %s:\n%s\n", l.name, pass.year_text, screen.c_str());
    ASSERT_TRUE(shown) << l.name << ": the pass of " << pass.year_text << " cannot be read\n"
                       << screen;
    Real rho, theta, ecc_anomaly;
    ApparentPosition(pass.year, 50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.400, 149.161,
                     rho, theta, ecc_anomaly);
    auto trimmed = [](std::string text) { return text.substr(text.find_first_not_of(' ')); };
    EXPECT_EQ(StatusValue(screen, "THETA (DEG.)", l.beside), trimmed(FormatFixed(theta, 1, 7)))
        << l.name << "\n" << screen;
    EXPECT_EQ(StatusValue(screen, "RHO (ARCSECS)", l.beside), trimmed(FormatFixed(rho, 3, 7)))
        << l.name << "\n" << screen;
    EXPECT_EQ(StatusValue(screen, "APP. ECCENTRICITY", l.beside), "0.779") << l.name;
    EXPECT_LE(SplitLines(screen).size(), static_cast<size_t>(l.rows));
  }
  pane->SendKey("Enter");
  EXPECT_EQ(pane->ExitCode(20), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalStatus,
                         ::testing::Values(StatusLayout{"80x24", 80, 24, true},
                                           StatusLayout{"160x50", 160, 50, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The escape stream on a pseudo-terminal ----------------------------------------

// Runs the program on a pseudo-terminal with the given TERM, types the
// answers, and Enter once `picture_end` has come; returns all it wrote.
struct PtyRun {
  int exit_code = -1;
  std::string output;
};

PtyRun RunOnPty(const std::string& term, const std::vector<std::string>& answers,
               const std::string& picture_end) {
  PtyRun run;
  winsize size = {};
  size.ws_col = 120;
  size.ws_row = 40;
  size.ws_xpixel = 120 * 8;
  size.ws_ypixel = 40 * 16;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    std::string term_env = "TERM=" + term;
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>("HOME=/tmp"),
                    const_cast<char*>("LANG=C.UTF-8"), term_env.data(), nullptr};
    char* argv[] = {const_cast<char*>(ORBITPLOT_BIN), const_cast<char*>("--display=terminal"),
                    nullptr};
    execve(argv[0], argv, envp);
    _exit(127);
  }
  std::string typed;
  for (const auto& a : answers) typed += a + "\r";
  bool answered = false, finished = false;
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[65536];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // the program closed the terminal: it has ended
      run.output.append(buf, static_cast<size_t>(n));
    }
    // Answer once the console is reading: its first question is out.
    if (!answered && run.output.size() > 0) {
      std::this_thread::sleep_for(200ms);
      ssize_t ignored = write(master, typed.data(), typed.size());
      (void)ignored;
      answered = true;
    }
    // Enter ends the final wait once the picture is out.
    if (answered && !finished && run.output.find("\x1b[?1049h") != std::string::npos &&
        run.output.find(picture_end) != std::string::npos) {
      std::this_thread::sleep_for(500ms);
      ssize_t ignored = write(master, "\r", 1);
      (void)ignored;
      finished = true;
    }
  }
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) {
    std::this_thread::sleep_for(500ms);
    if (waitpid(pid, &status, WNOHANG) != pid) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  close(master);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Terminals that chafa knows to show images, and how an image starts and
// ends in their escape stream.
struct GraphicsCase {
  const char* name;
  const char* term;
  const char* image_start;
  const char* image_end;
};

void PrintTo(const GraphicsCase& c, std::ostream* os) { *os << c.name; }

class TerminalGraphics : public ::testing::TestWithParam<GraphicsCase> {};

TEST_P(TerminalGraphics, GetTheScreenAsAnImageOnTheAlternateScreen) {
  const GraphicsCase& c = GetParam();
  if (!TerminalDisplayBuilt()) GTEST_SKIP() << "this build has no terminal display";
  PtyRun run = RunOnPty(c.term, Answers("2.5", "1990", "0.25", "1991", "0"), c.image_end);
  ASSERT_EQ(run.exit_code, 0) << c.name << ": " << run.output.substr(0, 2000);
  size_t enter = run.output.find("\x1b[?1049h");
  ASSERT_NE(enter, std::string::npos) << c.name << ": never went to the alternate screen";
  size_t image = run.output.find(c.image_start, enter);
  size_t leave = run.output.rfind("\x1b[?1049l");
  ASSERT_NE(image, std::string::npos) << c.name << ": no image";
  ASSERT_NE(leave, std::string::npos) << c.name << ": never left the alternate screen";
  EXPECT_LT(image, leave) << c.name;
  // In an image the texts are part of the picture: none is written as
  // characters.
  EXPECT_EQ(run.output.find("BINARY STAR SIMULATION OF"), std::string::npos) << c.name;
  EXPECT_NE(run.output.find("\x1b[?25h", leave - 6), std::string::npos)
      << c.name << ": cursor left hidden";
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalGraphics,
    ::testing::Values(GraphicsCase{"sixels", "mlterm", "\x1bP", "\x1b\\"},
                      GraphicsCase{"kitty", "xterm-kitty", "\x1b_G", "\x1b\\"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
