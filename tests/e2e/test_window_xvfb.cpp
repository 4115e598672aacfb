// The window display on a virtual X server (Xvfb): the window's size, the
// pixels it shows (taken from a screenshot of the server), the keys typed
// into it, closing it; then whole runs of the program with --display=window.
//
// Needs Xvfb; the screenshots need ImageMagick's `import`, the window lookups
// and keys need `xdotool`. Each test skips when what it needs is missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/framebuffer.h"
#include "platform/gif_recorder.h"
#include "platform/runerror.h"
#include "support.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define LEAK_CHECKED 1
#endif

namespace {

using namespace std::chrono_literals;

// A shell command on the X display `display` (none when empty).
CommandResult Shell(const std::string& command, const std::string& display = "") {
  return ::Shell((display.empty() ? "" : "env DISPLAY=" + display + " ") + command);
}

// A virtual X server on a display number it picks itself.
class Xvfb {
 public:
  // Starts `Xvfb -screen 0 <screen>`; number() is -1 when it did not start.
  explicit Xvfb(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    number_ = ReadDisplayNumber(fds[0]);
    close(fds[0]);
  }
  ~Xvfb() { Stop(); }
  // Ends the server (as when a desktop session ends).
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  int number() const { return number_; }
  std::string name() const { return ":" + std::to_string(number_); }

 private:
  static int ReadDisplayNumber(int fd) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      ssize_t n = read(fd, &c, 1);
      if (n <= 0) break;
      if (c == '\n') return text.empty() ? -1 : std::atoi(text.c_str());
      text += c;
    }
    return -1;
  }

  pid_t pid_ = -1;
  int number_ = -1;
};

// Where a window is on the X screen.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

int ShellValue(const std::string& text, const std::string& key) {
  size_t at = text.find(key + "=");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 1);
}

// The id of the shown window titled "orbitplot", "" when there is none.
std::string ShownWindow(const std::string& display) {
  CommandResult r = Shell("xdotool search --onlyvisible --name '^orbitplot$'", display);
  if (r.status != 0 || r.out.empty()) return "";
  return r.out.substr(0, r.out.find('\n'));
}

// The window's id, waiting up to 15 seconds for it to be shown.
std::string FindWindow(const std::string& display) {
  for (int tries = 0; tries < 150; ++tries) {
    std::string id = ShownWindow(display);
    if (!id.empty()) return id;
    std::this_thread::sleep_for(100ms);
  }
  return "";
}

// True when no window titled "orbitplot" is shown within 5 seconds.
bool WindowGone(const std::string& display) {
  for (int tries = 0; tries < 50; ++tries) {
    if (ShownWindow(display).empty()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::optional<Geometry> WindowGeometry(const std::string& display, const std::string& id) {
  CommandResult r = Shell("xdotool getwindowgeometry --shell " + id, display);
  if (r.status != 0) return std::nullopt;
  Geometry g{ShellValue(r.out, "X"), ShellValue(r.out, "Y"), ShellValue(r.out, "WIDTH"),
             ShellValue(r.out, "HEIGHT")};
  return g;
}

// An RGB picture read from a PNG file.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

std::optional<Picture> ReadPng(const std::string& path) {
  Picture picture;
  picture.rgb = DecodePngRgb(path, &picture.width, &picture.height);
  if (picture.rgb.empty()) return std::nullopt;
  return picture;
}

// A screenshot of the whole X screen; kept under the test's temporary
// directory so that it can be looked at.
std::optional<Picture> Screenshot(const std::string& display, const std::string& path) {
  if (Shell("import -display " + display + " -window root png:" + path).status != 0)
    return std::nullopt;
  return ReadPng(path);
}

bool SameColour(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::string Describe(const Rgb& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Compares the framebuffer pixel (x, y) with its factor x factor block in
// the screenshot of a window at `origin`; "" when every pixel matches.
std::string CompareBlock(const Picture& shot, const Geometry& origin, int factor, const Framebuffer& fb,
                         int x, int y) {
  const Rgb& want = kPalette[fb.At(x, y)];
  for (int dy = 0; dy < factor; ++dy)
    for (int dx = 0; dx < factor; ++dx) {
      Rgb got = shot.At(origin.x + x * factor + dx, origin.y + y * factor + dy);
      if (!SameColour(got, want))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
               Describe(got) + ", the framebuffer has " + Describe(want);
    }
  return "";
}

// Console input that never has anything; a test's waits end after a while.
class IdleIo : public ConsoleIo {
 public:
  struct TimedOut {};
  int Read(uint8_t*, int, bool) override { return -1; }
  void WaitReadable(int ms) override { Sleep(ms); }
  void Write(std::string_view bytes) override { written += bytes; }
  bool InputIsTerminal() const override { return false; }
  bool OutputIsTerminal() const override { return false; }
  void Sleep(int ms) override {
    if (std::chrono::steady_clock::now() > deadline) throw TimedOut{};
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::string written;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 20s;
};

// Asks the window to close the way a window manager does (WM_DELETE_WINDOW),
// through the X library that SDL has already loaded into this process.
bool AskWindowToClose(const std::string& display, unsigned long window) {
#ifdef LEAK_CHECKED
  // The X library keeps allocations of its own for the process's lifetime.
  __lsan::ScopedDisabler library_allocations;
#endif
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  if (!x11) return false;
  using OpenDisplay = void* (*)(const char*);
  using InternAtom = unsigned long (*)(void*, const char*, int);
  using SendEvent = int (*)(void*, unsigned long, int, long, void*);
  using Flush = int (*)(void*);
  using CloseDisplay = int (*)(void*);
  auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
  auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
  auto send = reinterpret_cast<SendEvent>(dlsym(x11, "XSendEvent"));
  auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
  auto close_display = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
  if (!open || !intern || !send || !flush || !close_display) return false;
  void* connection = open(display.c_str());
  if (!connection) return false;
  // XClientMessageEvent, laid out as Xlib declares it.
  struct {
    int type;
    unsigned long serial;
    int send_event;
    void* display;
    unsigned long window;
    unsigned long message_type;
    int format;
    long data[5];
  } message = {};
  constexpr int kClientMessage = 33;
  message.type = kClientMessage;
  message.display = connection;
  message.window = window;
  message.message_type = intern(connection, "WM_PROTOCOLS", 0);
  message.format = 32;
  message.data[0] = static_cast<long>(intern(connection, "WM_DELETE_WINDOW", 0));
  message.data[1] = 0;  // CurrentTime
  // XEvent is a union of 24 longs; pad the message to that size.
  long event[24] = {};
  std::memcpy(event, &message, sizeof message);
  bool sent = send(connection, window, 0, 0, event) != 0;
  flush(connection);
  close_display(connection);
  return sent;
}

// A framebuffer with single pixels of several colours at the corners and
// inside, next to black ones, and a line.
Framebuffer TestPattern() {
  Framebuffer fb;
  fb.Set(0, 0, 15);
  fb.Set(639, 0, 14);
  fb.Set(0, 479, 12);
  fb.Set(639, 479, 9);
  fb.Set(320, 240, 10);
  fb.Set(321, 240, 4);
  DrawLine(fb, 100, 100, 200, 150, 7);
  return fb;
}

class WindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WindowDisplayBuilt()) GTEST_SKIP() << "this build has no window display";
    if (!ProgramInstalled("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    have_xdotool_ = ProgramInstalled("xdotool");
    have_import_ = ProgramInstalled("import");
  }

  // Starts a server of the given size and points DISPLAY at it.
  bool StartServer(const std::string& screen) {
    server_ = std::make_unique<Xvfb>(screen);
    if (server_->number() < 0) return false;
    setenv("DISPLAY", server_->name().c_str(), 1);
    return true;
  }

  // Pumps the window's events for a moment so that it maps and draws.
  void Settle(Display& display, Console& console, const Framebuffer& fb) {
    for (int i = 0; i < 10; ++i) {
      display.Present(fb);
      display.PumpEvents(console);
      std::this_thread::sleep_for(20ms);
    }
  }

  // A window on a fresh 1280 x 1024 server, mapped and drawn, with `console`
  // beside it (attached when `attach`); `id` is its X window id.
  ::testing::AssertionResult OpenWindowOnServer(Console& console, std::unique_ptr<Display>& display,
                                                std::string& id, bool attach = true) {
    if (!StartServer("1280x1024x24")) return ::testing::AssertionFailure() << "Xvfb did not start";
    std::string why;
    display = OpenWindowDisplay(&why);
    if (!display) return ::testing::AssertionFailure() << why;
    if (attach) console.AttachDisplay(display.get());
    Settle(*display, console, TestPattern());
    id = FindWindow(server_->name());
    if (id.empty()) return ::testing::AssertionFailure() << "the window was not found";
    return ::testing::AssertionSuccess();
  }

  // Types xdotool key names into the window `id`.
  bool TypeIntoWindow(const std::string& id, const std::string& keys) {
    return Shell("xdotool windowfocus --sync " + id + " key --delay 20 " + keys, server_->name())
               .status == 0;
  }

  std::unique_ptr<Xvfb> server_;
  bool have_xdotool_ = false;
  bool have_import_ = false;
};

struct ScaleCase {
  const char* name;
  const char* screen;
  int width, height;  // of the window
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class WindowScale : public WindowDisplayTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(WindowScale, IsTheLargestWholeMultipleOf640x480ThatFits) {
  const ScaleCase& c = GetParam();
  if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(StartServer(c.screen)) << "Xvfb did not start";
  std::string why;
  auto display = OpenWindowDisplay(&why);
  ASSERT_TRUE(display) << why;
  EXPECT_STREQ(display->Name(), "window");
  EXPECT_TRUE(display->ProducesKeys());
  IdleIo io;
  Console console(io);
  Settle(*display, console, TestPattern());
  std::string id = FindWindow(server_->name());
  ASSERT_NE(id, "") << c.name << ": no window titled orbitplot";
  auto geometry = WindowGeometry(server_->name(), id);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->width, c.width) << c.name;
  EXPECT_EQ(geometry->height, c.height) << c.name;
  display->Close();
  display->Close();  // a second close does nothing
  EXPECT_TRUE(WindowGone(server_->name())) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowScale,
    ::testing::Values(ScaleCase{"smaller_than_the_screen", "600x400x24", 640, 480},
                      ScaleCase{"just_under_twice", "1279x959x24", 640, 480},
                      ScaleCase{"twice", "1280x1024x24", 1280, 960},
                      ScaleCase{"three_times_limited_by_height", "2600x1500x24", 1920, 1440}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowDisplayTest, ShowsEachPixelAsAWholeBlockInItsPaletteColour) {
  if (!have_xdotool_ || !have_import_) GTEST_SKIP() << "needs xdotool and import";
  ASSERT_TRUE(StartServer("1280x1024x24")) << "Xvfb did not start";
  std::string why;
  auto display = OpenWindowDisplay(&why);
  ASSERT_TRUE(display) << why;
  IdleIo io;
  Console console(io);
  Framebuffer fb = TestPattern();
  Settle(*display, console, fb);
  std::string id = FindWindow(server_->name());
  ASSERT_NE(id, "");
  auto geometry = WindowGeometry(server_->name(), id);
  ASSERT_TRUE(geometry);
  auto shot = Screenshot(server_->name(), TempPath("pattern.png"));
  ASSERT_TRUE(shot) << "no screenshot";
  const int factor = 2;
  struct Place {
    const char* name;
    int x, y;
  };
  const Place places[] = {{"top_left", 0, 0},          {"top_right", 639, 0},
                          {"bottom_left", 0, 479},     {"bottom_right", 639, 479},
                          {"centre_green", 320, 240},  {"centre_red", 321, 240},
                          {"black_beside", 322, 240},  {"line_start", 100, 100},
                          {"line_end", 200, 150},      {"black_under_line", 150, 140}};
  for (const Place& p : places)
    EXPECT_EQ(CompareBlock(*shot, *geometry, factor, fb, p.x, p.y), "") << p.name;
  // A later frame replaces the earlier one.
  Framebuffer second;
  second.Set(0, 0, 13);
  Settle(*display, console, second);
  auto again = Screenshot(server_->name(), TempPath("second.png"));
  ASSERT_TRUE(again);
  EXPECT_EQ(CompareBlock(*again, *geometry, factor, second, 0, 0), "");
  EXPECT_EQ(CompareBlock(*again, *geometry, factor, second, 320, 240), "");
}

// Types keys into the window with xdotool, then reads one line from a
// console whose only key source is the window.
struct KeysCase {
  const char* name;
  const char* keys;  // xdotool key names
  const char* line;  // what the console's line read gives
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class WindowKeys : public WindowDisplayTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(WindowKeys, ReachTheConsolesLineInput) {
  const KeysCase& c = GetParam();
  if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
  IdleIo io;
  Console console(io);
  std::unique_ptr<Display> display;
  std::string id;
  ASSERT_TRUE(OpenWindowOnServer(console, display, id));
  ASSERT_TRUE(TypeIntoWindow(id, c.keys));
  std::string line;
  try {
    line = console.ReadText(Console::kMaxLineLength);
  } catch (const IdleIo::TimedOut&) {
    FAIL() << c.name << ": no Enter reached the console";
  }
  EXPECT_EQ(line, c.line) << c.name;
  console.AttachDisplay(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Typing, WindowKeys,
    ::testing::Values(KeysCase{"letters_and_enter", "a b c Return", "abc"},
                      KeysCase{"keypad_enter", "x KP_Enter", "x"},
                      KeysCase{"shift_digits_and_space", "shift+a 1 space 2 period 5 Return",
                               "A1 2.5"},
                      KeysCase{"backspace_erases", "a b c BackSpace d Return", "abd"},
                      KeysCase{"escape_clears_the_line", "a b Escape c Return", "c"},
                      KeysCase{"arrows_and_function_keys_add_nothing",
                               "Left 7 Right F1 Up Down 8 Return", "78"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowDisplayTest, CtrlCInTheWindowIsCtrlBreak) {
  if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
  IdleIo io;
  Console console(io);
  std::unique_ptr<Display> display;
  std::string id;
  ASSERT_TRUE(OpenWindowOnServer(console, display, id));
  ASSERT_TRUE(TypeIntoWindow(id, "a ctrl+c"));
  int code = -1;
  try {
    console.ReadText(Console::kMaxLineLength);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const IdleIo::TimedOut&) {
  }
  EXPECT_EQ(code, kExitCtrlBreak);
  console.AttachDisplay(nullptr);
}

TEST_F(WindowDisplayTest, ClosingTheWindowEndsTheProgramWithCodeZero) {
  if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
  IdleIo io;
  Console console(io);
  std::unique_ptr<Display> display;
  std::string id;
  ASSERT_TRUE(OpenWindowOnServer(console, display, id, /*attach=*/false));
  ASSERT_TRUE(AskWindowToClose(server_->name(), std::strtoul(id.c_str(), nullptr, 10)));
  int code = -1;
  for (int i = 0; i < 200 && code < 0; ++i) {
    try {
      display->PumpEvents(console);
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(code, kExitOk);
}

struct NoDesktopCase {
  const char* name;
  const char* display;  // nullptr: DISPLAY unset
  const char* why;      // part of the reason given
};

void PrintTo(const NoDesktopCase& c, std::ostream* os) { *os << c.name; }

class WindowWithoutDesktop : public ::testing::TestWithParam<NoDesktopCase> {};

TEST_P(WindowWithoutDesktop, SaysWhyItCannotOpen) {
  const NoDesktopCase& c = GetParam();
  if (!WindowDisplayBuilt()) GTEST_SKIP() << "this build has no window display";
  std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("WAYLAND_DISPLAY");
  if (c.display) setenv("DISPLAY", c.display, 1);
  else unsetenv("DISPLAY");
  std::string why;
  EXPECT_EQ(OpenWindowDisplay(&why), nullptr) << c.name;
  EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowWithoutDesktop,
    ::testing::Values(NoDesktopCase{"no_display_set", nullptr, "DISPLAY"},
                      // No X server listens on display 239 here.
                      NoDesktopCase{"no_server_there", ":239", "SDL cannot start"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Whole runs of the program in a window -------------------------------------

// The program running with its standard input on a pipe that the test writes.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& args, const std::string& display) {
    out_path_ = TempPath("out.txt");
    err_path_ = TempPath("err.txt");
    int in[2];
    if (pipe(in) != 0) return;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=/tmp", "LANG=C.UTF-8",
                                    "DISPLAY=" + display};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
    std::vector<std::string> argv = {ORBITPLOT_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      for (int fd = 3; fd < 256; ++fd) close(fd);
      std::vector<char*> cargv, cenv;
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      for (auto& e : env) cenv.push_back(e.data());
      cenv.push_back(nullptr);
      execve(cargv[0], cargv.data(), cenv.data());
      _exit(127);
    }
    close(in[0]);
    stdin_ = in[1];
    signal(SIGPIPE, SIG_IGN);
  }
  ~RunningProgram() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void Type(const std::string& bytes) {
    if (stdin_ >= 0 && write(stdin_, bytes.data(), bytes.size()) < 0) {
      // the program has gone; its exit code tells the rest
    }
  }

  // The exit code, or -1 when it did not end within `seconds` (then killed).
  int Wait(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  std::string Output() const { return ReadWholeFile(out_path_) + ReadWholeFile(err_path_); }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool ended_ = false;
  std::string out_path_, err_path_;
};

// Waits up to `seconds` for `path` to hold a complete PNG.
std::optional<Picture> WaitForPng(const std::string& path, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto picture = ReadPng(path)) return picture;
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

int LinesStartingWith(const std::string& path, const std::string& prefix) {
  return CountLinesStartingWith(ReadWholeFile(path), prefix);
}

// Semimajor axis 2.5 and eccentricity 0.5: a scale bar of 2 arcseconds, 106
// pixels long, from x = 513 to 619 at y = 459.
std::string Answers(const std::string& first, const std::string& step, const std::string& last,
                    const std::string& delay_ms) {
  return AnswerLines({"10", "2000", "0.5", "2.5", "60", "30", "45", first, step, last, delay_ms,
                      "n", "Test Star", "1"});
}

class WindowRun : public WindowDisplayTest {
 protected:
  void SetUp() override {
    WindowDisplayTest::SetUp();
    if (IsSkipped()) return;
    if (!have_xdotool_ || !have_import_) GTEST_SKIP() << "needs xdotool and import";
    ASSERT_TRUE(StartServer("1280x1024x24")) << "Xvfb did not start";
  }
};

TEST_F(WindowRun, ShowsTheFrameDuringTheFinalWait) {
  std::string png = TempPath("final.png");
  RunningProgram run({"--display=window", "--screenshot", png}, server_->name());
  run.Type(Answers("1990", "0.25", "1991", "0"));
  auto final_screen = WaitForPng(png, 30);
  ASSERT_TRUE(final_screen) << "the stepping did not end: " << run.Output();
  ASSERT_EQ(final_screen->width, 640);
  std::string id = FindWindow(server_->name());
  ASSERT_NE(id, "") << run.Output();
  auto geometry = WindowGeometry(server_->name(), id);
  ASSERT_TRUE(geometry);
  ASSERT_EQ(geometry->width, 1280);
  std::this_thread::sleep_for(300ms);  // the final present reaches the server
  auto shot = Screenshot(server_->name(), TempPath("window.png"));
  ASSERT_TRUE(shot);

  // Known places of the frame, white (15) or black (0).
  struct Place {
    const char* name;
    int x, y;
    uint8_t colour;
  };
  const Place places[] = {
      {"compass_corner", 609, 30, 15},     {"compass_s_tip", 609, 70, 15},
      {"compass_w_tip", 569, 30, 15},      {"compass_w_head", 571, 32, 15},
      {"compass_s_head", 607, 68, 15},     {"inside_compass", 590, 50, 0},
      {"scale_bar_left", 513, 459, 15},    {"scale_bar_right", 619, 459, 15},
      {"scale_bar_middle", 566, 459, 15},  {"right_tick_top", 619, 458, 15},
      {"left_tick_bottom", 513, 460, 15},  {"before_the_bar", 511, 459, 0},
      {"under_the_bar", 566, 461, 0},      {"primary_right", 321, 239, 15},
      {"primary_left", 317, 239, 15},      {"primary_top", 319, 237, 15},
      {"primary_bottom", 319, 241, 15},    {"primary_centre", 319, 239, 0},
  };
  Framebuffer want;
  for (const Place& p : places) want.Set(p.x, p.y, p.colour);
  for (const Place& p : places)
    EXPECT_EQ(CompareBlock(*shot, *geometry, 2, want, p.x, p.y), "") << p.name;

  // And the whole window is the program's own picture of its screen.
  int mismatches = 0;
  std::string first;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      Rgb expected = final_screen->At(x, y);
      for (int d = 0; d < 4; ++d) {
        Rgb got = shot->At(geometry->x + 2 * x + d % 2, geometry->y + 2 * y + d / 2);
        if (SameColour(got, expected)) continue;
        if (mismatches++ == 0)
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + Describe(got) +
                  " instead of " + Describe(expected);
      }
    }
  EXPECT_EQ(mismatches, 0) << "first at " << first;

  run.Type("\n");
  EXPECT_EQ(run.Wait(10), 0) << run.Output();
  EXPECT_TRUE(WindowGone(server_->name()));
}

// Keys that end the stepping: a letter (which then starts the final line),
// and keys that stand for no character.
class WindowStepKey : public WindowRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowStepKey, EndsTheStepping) {
  const char* key = GetParam();
  std::string log = TempPath("draw.log");
  std::string png = TempPath("final.png");
  RunningProgram run({"--display=window", "--draw-log", log, "--screenshot", png},
                     server_->name());
  // 10 001 epochs of 20 ms: more than three minutes unless a key stops it.
  run.Type(Answers("1990", "0.01", "2090", "20"));
  std::string id = FindWindow(server_->name());
  ASSERT_NE(id, "") << run.Output();
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(Shell("xdotool windowfocus --sync " + id + " key " + key, server_->name()).status, 0);
  ASSERT_TRUE(WaitForPng(png, 20)) << key << ": the stepping did not end: " << run.Output();
  // The key that stopped the stepping is the first of the final line; Enter ends it.
  ASSERT_EQ(Shell("xdotool windowfocus --sync " + id + " key Return", server_->name()).status, 0);
  EXPECT_EQ(run.Wait(10), 0) << key << ": " << run.Output();
  int passes = LinesStartingWith(log, "Delay ");
  EXPECT_GT(passes, 0) << key;
  EXPECT_LT(passes, 10001) << key;
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowStepKey, ::testing::Values("q", "space", "Left", "F5", "Delete"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(WindowRun, ClosingTheWindowEndsTheRunAtOnceWithCodeZero) {
  std::string log = TempPath("draw.log");
  RunningProgram run({"--display=window", "--draw-log", log}, server_->name());
  run.Type(Answers("1990", "0.01", "2090", "20"));
  std::string id = FindWindow(server_->name());
  ASSERT_NE(id, "") << run.Output();
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(AskWindowToClose(server_->name(), std::strtoul(id.c_str(), nullptr, 10)));
  EXPECT_EQ(run.Wait(10), 0) << run.Output();
  EXPECT_LT(LinesStartingWith(log, "Delay "), 10001);
}

// The run fails: the files not complete are abandoned, an older recording
// stays as it was.
TEST_F(WindowRun, AWindowDestroyedByAnotherProgramEndsTheRunAfterTheCleanups) {
  std::string gif = TempPath("run.gif"), png = TempPath("run.png");
  const std::string older = "an older recording";
  std::ofstream(gif, std::ios::binary) << older;
  RunningProgram run({"--display=window", "--record", gif, "--screenshot", png}, server_->name());
  run.Type(Answers("1990", "0.01", "2090", "20"));
  std::string id = FindWindow(server_->name());
  ASSERT_NE(id, "") << run.Output();
  std::this_thread::sleep_for(500ms);
  Shell("timeout 5 xdotool windowclose " + id, server_->name());
  EXPECT_EQ(run.Wait(10), kExitGraphicsNotInitialized) << run.Output();
  EXPECT_NE(run.Output().find("orbitplot: the window cannot be shown any more (X error "),
            std::string::npos)
      << run.Output();
  EXPECT_EQ(run.Output().find("X Error of failed request"), std::string::npos) << run.Output();
  EXPECT_NE(access(png.c_str(), F_OK), 0) << "the unfinished screenshot was left behind";
  EXPECT_EQ(ReadWholeFile(gif), older) << "the older recording was changed";
  EXPECT_EQ(TemporariesOf(gif), std::vector<std::string>());
  EXPECT_EQ(TemporariesOf(png), std::vector<std::string>());
}

TEST_F(WindowRun, LosingTheDesktopEndsTheRunWithAMessageAfterTheCleanups) {
  std::string gif = TempPath("run.gif");
  RunningProgram run({"--display=window", "--record", gif}, server_->name());
  run.Type(Answers("1990", "0.01", "2090", "20"));
  ASSERT_NE(FindWindow(server_->name()), "") << run.Output();
  std::this_thread::sleep_for(500ms);
  server_->Stop();
  EXPECT_EQ(run.Wait(10), kExitGraphicsNotInitialized) << run.Output();
  EXPECT_NE(run.Output().find("orbitplot: the connection to the desktop was lost\n"),
            std::string::npos)
      << run.Output();
  // The run failed: its cleanups abandoned the recording, which was not
  // complete.
  EXPECT_NE(access(gif.c_str(), F_OK), 0) << "an unfinished recording was left";
  EXPECT_EQ(TemporariesOf(gif), std::vector<std::string>());
}

}  // namespace
