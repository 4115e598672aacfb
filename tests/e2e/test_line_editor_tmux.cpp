// The line editor on a real terminal: the binary runs inside a private tmux
// server, keys are sent with send-keys and the screen is read back with
// capture-pane. Each run also records `stty -a` before and after, so a
// terminal left in raw mode shows up. Skipped when tmux is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

using namespace std::chrono_literals;

std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

bool TmuxAvailable() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// One orbitplot run on an 80 x 40 terminal of its own.
class TmuxRun {
 public:
  TmuxRun() {
    static int counter = 0;
    // A socket path of its own (short: socket paths are limited to 107 bytes).
    socket_ = "/tmp/orbitplot-tmux-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    dir_ = TempPath("tmux");
    std::system(("mkdir -p " + Quoted(dir_)).c_str());
  }
  ~TmuxRun() {
    Tmux("kill-server >/dev/null 2>&1");
    unlink(socket_.c_str());
  }

  void Start(const std::string& display = "none") {
    std::string script = dir_ + "/run.sh";
    std::ofstream(script) << "cd " << Quoted(dir_) << "\n"
                          << "stty -a > before\n"
                          << "sh -c 'echo $$ > pid; exec \"$0\" --display=" << display << "' "
                          << Quoted(ORBITPLOT_BIN) << "\n"
                          << "code=$?\n"
                          << "stty -a > after\n"
                          << "echo $code > rc.tmp && mv rc.tmp rc\n"
                          << "exec sleep 600\n";
    Tmux("-f /dev/null new-session -d -x 80 -y 40 -s main " + Quoted("sh " + Quoted(script)));
    ASSERT_TRUE(WaitForScreen("What is the period in mean solar years")) << Screen();
  }

  // tmux send-keys arguments: literal text with -l, or key names.
  void Type(const std::string& text) { Tmux("send-keys -t main -l " + Quoted(text)); }
  void Keys(const std::string& names) { Tmux("send-keys -t main " + names); }
  // A line of answer and Enter, then a pause for the console to take it.
  void Answer(const std::string& text) {
    Type(text);
    Keys("Enter");
    std::this_thread::sleep_for(100ms);
  }

  std::string Screen() { return Tmux("capture-pane -p -t main"); }
  // A tmux format of the pane, such as #{alternate_on}.
  std::string PaneFormat(const std::string& format) {
    std::string value = Tmux("display-message -p -t main " + Quoted(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  std::vector<std::string> ScreenLines() { return SplitLines(Screen()); }
  // The lines as written: those the pane's width wrapped joined again, and
  // without the blanks that fill them out.
  std::vector<std::string> WrittenLines() {
    std::vector<std::string> lines = SplitLines(Tmux("capture-pane -p -J -t main"));
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
  }

  // Waits until `text` is on the screen (or, with `shown` false, gone from it).
  bool WaitForScreen(const std::string& text, std::chrono::milliseconds limit = 10s,
                     bool shown = true) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if ((Screen().find(text) != std::string::npos) == shown) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The exit code once the run has ended, -1 if it does not end in time.
  int WaitForExit(std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream rc(dir_ + "/rc");
      int code;
      if (rc >> code) return code;
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

  std::string Pid() {
    std::string pid = ReadWholeFile(dir_ + "/pid");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    return pid;
  }
  std::string SttyBefore() { return ReadWholeFile(dir_ + "/before"); }
  std::string SttyAfter() { return ReadWholeFile(dir_ + "/after"); }

 private:
  std::string Tmux(const std::string& args) {
    return CommandOutput("tmux -S " + Quoted(socket_) + " " + args);
  }

  std::string socket_;
  std::string dir_;
};

class LineEditorTmux : public ::testing::Test {
 protected:
  virtual std::string Display() const { return "none"; }
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    run_.Start(Display());
  }
  void ExpectTerminalGivenBack() {
    EXPECT_FALSE(run_.SttyBefore().empty());
    EXPECT_EQ(run_.SttyAfter(), run_.SttyBefore());
  }
  // The first twelve answers, leaving the name question asked.
  void AnswerUpToTheName(const char* delay = "0") {
    for (const char* a : {"10", "2000", "0.5", "1", "60", "30", "45", "1990", "0.25", "1991",
                          delay, "n"})
      run_.Answer(a);
    ASSERT_TRUE(run_.WaitForScreen("What is the name of the star")) << run_.Screen();
  }

  TmuxRun run_;
};

TEST_F(LineEditorTmux, BackspaceAndEscEditTheReply) {
  // Without the Backspace, 1.5x would be error 106.
  run_.Type("1.5x");
  run_.Keys("BSpace Enter");
  ASSERT_TRUE(run_.WaitForScreen("What is the time of periastron passage")) << run_.Screen();
  run_.Type("abc");
  ASSERT_TRUE(run_.WaitForScreen("abc")) << run_.Screen();
  run_.Keys("Escape");
  // The Esc key alone, not the start of a sequence: the line is cleared.
  ASSERT_TRUE(run_.WaitForScreen("abc", 10s, false)) << run_.Screen();
  run_.Answer("2000");
  ASSERT_TRUE(run_.WaitForScreen("What is the eccentricity")) << run_.Screen();
  std::vector<std::string> lines = run_.ScreenLines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[4], "1.5");
  EXPECT_EQ(lines[6], "2000");
  run_.Keys("C-c");
  EXPECT_EQ(run_.WaitForExit(), 255);
}

TEST_F(LineEditorTmux, ArrowAndFunctionKeysAreSwallowedWhole) {
  run_.Type("1");
  run_.Keys("Left Up F5 Right");
  run_.Type("0");
  run_.Keys("Enter");
  ASSERT_TRUE(run_.WaitForScreen("What is the time of periastron passage")) << run_.Screen();
  EXPECT_EQ(run_.ScreenLines()[4], "10");
  run_.Keys("C-c");
  EXPECT_EQ(run_.WaitForExit(), 255);
}

TEST_F(LineEditorTmux, ALineHoldsAt126Characters) {
  // 125 blanks, a 7, and four letters the line has no room for: the reply is 7.
  run_.Type(std::string(125, ' ') + "7xxxx");
  ASSERT_TRUE(run_.WaitForScreen("7")) << run_.Screen();
  std::this_thread::sleep_for(200ms);
  std::vector<std::string> lines = run_.ScreenLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[5], std::string(45, ' ') + "7");  // the line wraps after 80 columns
  run_.Keys("Enter");
  ASSERT_TRUE(run_.WaitForScreen("What is the time of periastron passage")) << run_.Screen();
  EXPECT_EQ(run_.Screen().find("Runtime error"), std::string::npos) << run_.Screen();
  run_.Keys("C-c");
  EXPECT_EQ(run_.WaitForExit(), 255);
}

TEST_F(LineEditorTmux, BackspaceWalksBackOverAWrappedLine) {
  AnswerUpToTheName();
  run_.Type(std::string(100, 'n'));
  for (int i = 0; i < 30; ++i) run_.Keys("BSpace");
  run_.Keys("Enter");
  ASSERT_TRUE(run_.WaitForScreen("What do you want the tolerance")) << run_.Screen();
  std::vector<std::string> lines = run_.ScreenLines();
  auto name = std::find(lines.begin(), lines.end(), "What is the name of the star");
  ASSERT_NE(name, lines.end());
  ASSERT_LT(name + 2, lines.end());
  EXPECT_EQ(*(name + 1), std::string(70, 'n'));
  EXPECT_EQ(*(name + 2), "What do you want the tolerance (in degrees) to be when info is");
  run_.Keys("C-c");
  EXPECT_EQ(run_.WaitForExit(), 255);
}

TEST_F(LineEditorTmux, CtrlCIsCaretCAndExit255) {
  run_.Type("12");
  run_.Keys("C-c");
  EXPECT_EQ(run_.WaitForExit(), 255);
  std::vector<std::string> lines = run_.ScreenLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[4], "12^C");
  EXPECT_EQ(run_.Screen().find("Runtime error"), std::string::npos);
  ExpectTerminalGivenBack();
}

// The README's terminal session of a bad reply: the fenced block that
// starts with the first question.
std::vector<std::string> ReadmeBadReply() {
  std::vector<std::string> lines = SplitLines(ReadWholeFile(std::string(ORBITPLOT_SOURCE_DIR) + "/README.md"));
  for (size_t k = 1; k < lines.size(); ++k) {
    if (lines[k - 1].rfind("```", 0) != 0 || lines[k] != "What is the period in mean solar years") continue;
    std::vector<std::string> block;
    for (size_t j = k; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) block.push_back(lines[j]);
    return block;
  }
  return {};
}

// The report under the reply and the explanation under it, as the README
// shows the session.
TEST_F(LineEditorTmux, ReportOfABadReplyIsOnTheLineBelowIt) {
  std::vector<std::string> readme = ReadmeBadReply();
  ASSERT_EQ(readme.size(), 4u) << "the README shows no session of a bad reply";
  run_.Answer(readme[1]);
  EXPECT_EQ(run_.WaitForExit(), 106);
  std::vector<std::string> lines = run_.ScreenLines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[4], "1,5");
  EXPECT_EQ(lines[5], "Runtime error 106 at 0001:0001.");
  // On the terminal the explanation follows the report.
  EXPECT_EQ(lines[6].rfind("orbitplot: question 1 (the period): '1,5' is not a number", 0), 0u)
      << lines[6];
  std::vector<std::string> written = run_.WrittenLines();
  ASSERT_GE(written.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(written.begin() + 3, written.begin() + 7), readme)
      << "the README's session is not the program's";
  ExpectTerminalGivenBack();
}

TEST_F(LineEditorTmux, AWholeRunEndsAtEnterWithTheTerminalSane) {
  AnswerUpToTheName();
  run_.Answer("Castor");
  run_.Answer("5");
  std::this_thread::sleep_for(300ms);
  run_.Keys("Enter");
  EXPECT_EQ(run_.WaitForExit(), 0) << run_.Screen();
  ExpectTerminalGivenBack();
}

class FatalSignalTmux : public LineEditorTmux, public ::testing::WithParamInterface<int> {};

TEST_P(FatalSignalTmux, GivesTheTerminalBackAndDiesOfTheSignal) {
  run_.Type("12");
  std::this_thread::sleep_for(200ms);
  std::string pid = run_.Pid();
  ASSERT_FALSE(pid.empty());
  std::system(("kill -" + std::to_string(GetParam()) + " " + pid).c_str());
  EXPECT_EQ(run_.WaitForExit(), 128 + GetParam());
  ExpectTerminalGivenBack();
}

// SIGQUIT comes from Ctrl-\ when the answers are piped in; SIGPIPE from an
// output pipe whose reader has gone (orbitplot | head -1).
INSTANTIATE_TEST_SUITE_P(LineEditorTmux, FatalSignalTmux, ::testing::Values(15, 1, 3, 13),
                         [](const auto& info) {
                           switch (info.param) {
                             case 15: return std::string("SIGTERM");
                             case 1: return std::string("SIGHUP");
                             case 3: return std::string("SIGQUIT");
                             default: return std::string("SIGPIPE");
                           }
                         });

// The plot on the terminal itself: the alternate screen with the cursor
// hidden. A fatal signal during a pass's wait must leave both behind.
class TerminalDisplayTmux : public LineEditorTmux, public ::testing::WithParamInterface<int> {
 protected:
  std::string Display() const override { return "terminal"; }
};

TEST_P(TerminalDisplayTmux, FatalSignalLeavesTheAlternateScreen) {
  AnswerUpToTheName("60000");
  run_.Answer("Castor");
  run_.Answer("5");
  auto end = std::chrono::steady_clock::now() + 10s;
  while (run_.PaneFormat("#{alternate_on}") != "1" && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(50ms);
  if (run_.PaneFormat("#{alternate_on}") != "1") {
    run_.Keys("Enter");
    GTEST_SKIP() << "this build does not show the plot on a terminal";
  }
  std::this_thread::sleep_for(300ms);  // in the first pass's wait
  std::system(("kill -" + std::to_string(GetParam()) + " " + run_.Pid()).c_str());
  EXPECT_EQ(run_.WaitForExit(), 128 + GetParam());
  EXPECT_EQ(run_.PaneFormat("#{alternate_on}"), "0");
  EXPECT_EQ(run_.PaneFormat("#{cursor_flag}"), "1");
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(LineEditorTmux, TerminalDisplayTmux, ::testing::Values(15, 1),
                         [](const auto& info) {
                           return std::string(info.param == 15 ? "SIGTERM" : "SIGHUP");
                         });

}  // namespace
