// The BGI-like calls over the framebuffer: start, drawing, the draw log, the
// files of the command line, presenting, and the "not initialized" stop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/drawlog.h"
#include "platform/framebuffer.h"
#include "platform/graph.h"
#include "platform/runerror.h"
#include "support.h"

namespace {

// What a display was asked to do.
struct DisplayCalls {
  int presents = 0;
  int pumps = 0;
  int closes = 0;
  std::vector<std::string> texts;  // "x y colour text"
};

// InitGraphOn takes this object over through a unique_ptr, so the counts live in a DisplayCalls
// that the test owns and can still read after CloseGraph. That struct must outlive the display.
class RecordingDisplay : public Display {
 public:
  explicit RecordingDisplay(DisplayCalls* calls) : calls_(calls) {}
  const char* Name() const override { return "recording"; }
  void Present(const Framebuffer&) override { ++calls_->presents; }
  void PumpEvents(Console&) override { ++calls_->pumps; }
  // The view is copied into a string, so the record does not depend on the caller's buffer.
  // to_string turns the uint8_t into digits, so colour 15 reads "15" and not a control character.
  void NoteText(int x, int y, std::string_view text, uint8_t colour) override {
    calls_->texts.push_back(std::to_string(x) + " " + std::to_string(y) + " " +
                            std::to_string(colour) + " " + std::string(text));
  }
  bool ProducesKeys() const override { return false; }
  void Close() override { ++calls_->closes; }

 private:
  DisplayCalls* calls_;
};

// Runs `body`, which must end the program; returns the exit code.
template <typename Body>
int ExitCodeOf(Body body) {
  // Any exception other than ProgramExit passes through to the test framework. A body that returns
  // gives -1, which is none of the codes the tests expect.
  try {
    body();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

// Each test starts configured with no display and a draw log of its own. The graphics calls are
// free functions over shared state, so a test that configures again or leaves graphics open relies
// on TearDown to clear up after it.
class GraphTest : public testing::Test {
 protected:
  void SetUp() override {
    log_path_ = TempPath("draw.log");
    GraphOptions options;
    options.display = DisplayChoice::kNone;
    options.draw_log_path = log_path_;
    Configure(options);
  }
  // Runs while the fixture's members still exist, which a display that points into them needs when
  // it is closed.
  void TearDown() override { RunCleanups(); }

  // The options are kept so that a test can configure again with the same log path after a run has
  // ended.
  void Configure(const GraphOptions& options) {
    options_ = options;
    ConfigureGraphics(options);
  }
  // InitGraph writes the driver and mode through its references. A failed ASSERT here leaves this
  // helper but not the test that called it.
  void Start() {
    int16_t driver = 0, mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_EQ(driver, kDriverVga);
    ASSERT_EQ(mode, kModeVgaHi);
  }
  // The draw log once the cleanups of a way out with `code` have run.
  std::string LogAfterCleanups(int code) {
    // The cleanups come first because they decide whether the log is put in place or the older
    // file is left. Reading earlier would show the state before that choice.
    RunCleanupsFor(code);
    return ReadWholeFile(log_path_);
  }

  GraphOptions options_;
  std::string log_path_;
};

// Compares colour numbers pixel by pixel and stops at the first difference, so a failure says that
// the screens differ but not where.
bool SameScreen(const Framebuffer& a, const Framebuffer& b) {
  for (int y = 0; y < Framebuffer::kHeight; ++y)
    for (int x = 0; x < Framebuffer::kWidth; ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

// ----------------------------------------------------------------- start

TEST_F(GraphTest, StartsBlackWithColourFifteenOnTheVgaScreen) {
  Start();
  EXPECT_TRUE(GraphicsOpen());
  EXPECT_EQ(GetMaxX(), 639);
  EXPECT_EQ(GetMaxY(), 479);
  // Equal values mean square pixels, so a circle's vertical radius equals its horizontal one.
  uint16_t xasp = 0, yasp = 0;
  GetAspectRatio(xasp, yasp);
  EXPECT_EQ(xasp, 10000);
  EXPECT_EQ(yasp, 10000);
  // No SetColor has been called yet, so the pixel shows the starting colour.
  Line(0, 0, 10, 0);
  EXPECT_EQ(Screen().At(5, 0), 15);

  // A second start gives a blank screen and colour 15 again.
  SetColor(0);
  CloseGraph();
  EXPECT_FALSE(GraphicsOpen());
  Start();
  EXPECT_EQ(Screen().CountNot(0), 0);
  // Colour 0 was set before the close. The rightmost point, x = 100 + 5, would stay black if that
  // colour outlived the restart.
  Circle(100, 100, 5);
  EXPECT_EQ(Screen().At(105, 100), 15);
}

// Each call draws by the framebuffer's rules in the colour set last, the
// circle with the vertical radius r * XAsp div YAsp.
TEST_F(GraphTest, CallsDrawByTheRasterRules) {
  Start();
  uint16_t xasp, yasp;
  GetAspectRatio(xasp, yasp);
  // Starts blank and gets the same shapes straight from the raster functions, with the colour
  // passed by hand, so both the pixels and the colour in force are compared.
  Framebuffer expected;
  SetColor(14);
  // Starts left of the screen, so the clipping is compared as well.
  Line(-5, 7, 300, 90);
  DrawLine(expected, -5, 7, 300, 90, 14);
  SetColor(9);
  Circle(320, 240, 100);
  // The product is worked out in int: 100 * 10000 = 1000000 would not fit in 16 bits. Divided by
  // 10000 it gives 100 again.
  DrawEllipse(expected, 320, 240, 100, 100 * xasp / yasp, 9);
  Circle(630, 5, 2);
  DrawEllipse(expected, 630, 5, 2, 2 * xasp / yasp, 9);
  SetColor(15);
  OutTextXY(20, 40, "YEAR 2001.50");
  DrawText(expected, 20, 40, "YEAR 2001.50", 15);
  EXPECT_TRUE(SameScreen(Screen(), expected));
  // The top of the large circle is at y = 240 - 100 = 140. Checking it for colour 9 rules out two
  // screens that agree because both lack the circle.
  EXPECT_EQ(Screen().At(320, 240 - 100 * xasp / yasp), 9);
}

// Erasing works by drawing the same shapes again in black, so each call must touch the same pixels
// whatever the colour. The shapes overlap near the centre, where a pixel missed by one could
// otherwise go unnoticed.
TEST_F(GraphTest, DrawingAgainInColourZeroLeavesBlack) {
  Start();
  auto draw_all = [] {
    Line(10, 10, 600, 400);
    Circle(320, 240, 2);
    Circle(319, 239, 3);
    OutTextXY(300, 236, "In Periastron");
  };
  draw_all();
  // Without this check the test would also pass if nothing had been drawn at all.
  EXPECT_GT(Screen().CountNot(0), 0);
  SetColor(0);
  draw_all();
  EXPECT_EQ(Screen().CountNot(0), 0);
}

TEST_F(GraphTest, ColoursOutsideTheSixteenAreIgnored) {
  Start();
  // Colour 7 is set again before each bad value. Keeping just the low four bits would turn 16 into
  // 0 and the other three into 15, so such a result cannot be mistaken for the 7 that must remain.
  for (int16_t colour : {16, -1, 255, 32767}) {
    SetColor(7);
    SetColor(colour);
    Line(0, 0, 0, 0);
    EXPECT_EQ(Screen().At(0, 0), 7) << "SetColor " << colour;
  }
}

// -------------------------------------------------------------- draw log

TEST_F(GraphTest, DrawLogHasOneLinePerCall) {
  Start();
  SetColor(0);
  // The ends of the 16-bit range are logged as they were passed, not clipped to the screen,
  // together with the colour in force.
  Line(-32768, 5, 32767, -6);
  Circle(-3, 479, 65535);
  SetColor(15);
  OutTextXY(20, 40, "say \"hi\" \\ \t\x7f\xe9");
  OutTextXY(0, 0, "");
  NoteDelay(0);
  NoteDelay(65535);
  // Closing completes the log, so the file can be read at once without running the cleanups.
  CloseGraph();
  EXPECT_EQ(ReadWholeFile(log_path_),
            "InitGraph driver=9 mode=2 maxx=639 maxy=479 xasp=10000 yasp=10000\n"
            "SetColor 0\n"
            "Line -32768 5 32767 -6 c=0\n"
            "Circle -3 479 65535 c=0\n"
            "SetColor 15\n"
            "OutTextXY 20 40 c=15 \"say \\\"hi\\\" \\\\ \\u0009\\u007f\\u00e9\"\n"
            "OutTextXY 0 0 c=15 \"\"\n"
            "Delay 0\n"
            "Delay 65535\n"
            "CloseGraph\n");
}

TEST(DrawLogText, JsonStrings) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string json;
  };
  // Escaping goes byte by byte: \xc3\xa9 gives two escapes, not one character. The control case
  // passes its length of 5 because a plain C string would end at its leading NUL. Space and tilde
  // are the first and last bytes left as they are.
  const Case cases[] = {
      {"plain", "THETA (DEG.)", R"j("THETA (DEG.)")j"},
      {"empty", "", R"j("")j"},
      {"quote", "a\"b", R"j("a\"b")j"},
      {"backslash", "a\\b", R"j("a\\b")j"},
      {"slash_stays", "1/2", R"j("1/2")j"},
      {"controls", std::string("\0\x01\n\r\x1f", 5), R"j("\u0000\u0001\u000a\u000d\u001f")j"},
      {"delete", "\x7f", R"j("\u007f")j"},
      {"high_bytes", "\x80\xc3\xa9\xff", R"j("\u0080\u00c3\u00a9\u00ff")j"},
      {"edges_of_printable", " ~", R"j(" ~")j"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.bytes), c.json) << c.name;
}

// A run that ends early but normally (its window closed) keeps the log so
// far; a failure (a run-time error, a signal, exit code 4) leaves an older
// file as it was, byte for byte, and no temporary.
TEST_F(GraphTest, CleanupsKeepTheLogSoFarOnlyOnANormalEnd) {
  const std::string older = "an older log\n";
  // The last code is 128 plus signal number 15, or 143, the shell's way of reporting a run ended
  // by SIGTERM.
  for (int code : {int{kExitOk}, int{kErrorDivisionByZero}, int{kExitCannotWrite}, 128 + 15}) {
    // The temporary stream is closed at the end of this statement, so the older text is on disk
    // before the new run is configured.
    std::ofstream(log_path_, std::ios::binary) << older;
    Configure(options_);
    Start();
    Line(1, 2, 3, 4);
    std::string log = LogAfterCleanups(code);
    if (code == kExitOk)
      EXPECT_EQ(log,
                "InitGraph driver=9 mode=2 maxx=639 maxy=479 xasp=10000 yasp=10000\n"
                "Line 1 2 3 4 c=15\n");
    else
      EXPECT_EQ(log, older) << "exit code " << code;
    EXPECT_EQ(TemporariesOf(log_path_), std::vector<std::string>()) << "exit code " << code;
  }
  // The plain cleanups are those of a failure.
  Configure(options_);
  // The last pass of the loop was a failure, so the file still holds the older text that is
  // compared below.
  Start();
  Line(1, 2, 3, 4);
  RunCleanups();
  EXPECT_EQ(ReadWholeFile(log_path_), older);
}

// -------------------------------------------------------- not initialized

TEST_F(GraphTest, DrawingWithoutGraphicsEndsTheProgram) {
  struct Case {
    const char* name;
    void (*call)();
    bool after_close;
  };
  // The lambdas capture nothing, which lets them convert to plain function pointers.
  const Case cases[] = {
      {"OutTextXY", [] { OutTextXY(0, 0, "BINARY STAR"); }, false},
      {"Line", [] { Line(0, 0, 1, 1); }, false},
      {"Circle", [] { Circle(5, 5, 2); }, false},
      {"SetColor", [] { SetColor(15); }, false},
      {"Line_after_CloseGraph", [] { Line(0, 0, 1, 1); }, true},
  };
  for (const Case& c : cases) {
    Configure(options_);
    int16_t driver = 0, mode = 0;
    // The two ways to have no graphics: a session that was closed, whose log is complete, and a
    // start without a display, which reports that no driver was detected.
    if (c.after_close) {
      InitGraph(driver, mode, "");
      CloseGraph();
    } else {
      InitGraphOn(nullptr, driver, mode);
      EXPECT_EQ(driver, kDriverNotDetected) << c.name;
      EXPECT_FALSE(GraphicsOpen()) << c.name;
    }
    testing::internal::CaptureStdout();
    int code = ExitCodeOf(c.call);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_EQ(out, "BGI Error: Graphics not initialized (use InitGraph)\n") << c.name;
    // A run that cannot start graphics fails: its log is not kept (the
    // drawing-log tests read it through a pipe), unless it was complete.
    std::string log = ReadWholeFile(log_path_);
    // The refused Line must not be logged either, so CloseGraph is still the last entry.
    if (c.after_close)
      EXPECT_EQ(SplitLines(log).back(), "CloseGraph") << c.name;
    else
      EXPECT_NE(access(log_path_.c_str(), F_OK), 0) << c.name << ": the log of a failed run was left";
    // Removes what this case left, so that the next check for a missing file is about its own run.
    unlink(log_path_.c_str());
  }
}

// ------------------------------------------------------------------ files

TEST_F(GraphTest, AFileThatCannotBeWrittenIsReportedAtOnce) {
  struct Case {
    const char* name;
    // A pointer to member lets one loop set a different path in each case and leave the others at
    // their defaults.
    std::string GraphOptions::*field;
  };
  const Case cases[] = {
      {"draw_log", &GraphOptions::draw_log_path},
      {"screenshot", &GraphOptions::screenshot_path},
      {"record", &GraphOptions::record_path},
  };
  for (const Case& c : cases) {
    GraphOptions options;
    options.display = DisplayChoice::kNone;
    std::string path = TempPath("no-such-directory") + "/out";
    options.*c.field = path;
    testing::internal::CaptureStderr();
    // The failure must come from configuring, before graphics start, so that a bad path is not
    // discovered at the end of a long run.
    int code = ExitCodeOf([&] { ConfigureGraphics(options); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kExitCannotWrite) << c.name;
    // rfind with position 0 can match just at the start, so this is a test for the prefix.
    EXPECT_EQ(err.rfind("orbitplot: cannot write " + path + ": ", 0), 0u) << c.name << ": " << err;
    EXPECT_EQ(err.back(), '\n') << c.name;
    // The system's reason is compared word for word for the draw log and the screenshot. For the
    // recording the prefix is enough.
    if (c.field != &GraphOptions::record_path) {
      EXPECT_EQ(err, "orbitplot: cannot write " + path + ": No such file or directory\n")
          << c.name;
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0) << c.name << ": something was written";
  }
}

TEST_F(GraphTest, ScreenshotDecodesToTheScreen) {
  GraphOptions options = options_;
  options.screenshot_path = TempPath("screen.png");
  Configure(options);
  Start();
  // Colours 1 to 15 are all used. The circles grow from radius 3 at x = 40 to radius 45 at x =
  // 600, where the last one runs past the right edge at 639.
  for (int16_t colour = 1; colour <= 15; ++colour) {
    SetColor(colour);
    Circle(static_cast<int16_t>(40 * colour), 240, static_cast<uint16_t>(3 * colour));
    Line(0, static_cast<int16_t>(colour * 30), 639, static_cast<int16_t>(479 - colour * 30));
  }
  OutTextXY(600, 470, "edge");
  // This call writes the screenshot, so everything to be compared must be drawn before it.
  StepsEnded();
  int width = 0, height = 0;
  std::vector<uint8_t> rgb = DecodePngRgb(options.screenshot_path, &width, &height);
  ASSERT_FALSE(rgb.empty()) << "the PNG does not decode";
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb& want = kPalette[Screen().At(x, y)];
      // Rows follow one another with three bytes a pixel: pixel (2,1) starts at (1 * 640 + 2) * 3
      // = 1926.
      const uint8_t* got = &rgb[(y * width + x) * 3];
      if (got[0] != want.r || got[1] != want.g || got[2] != want.b) {
        // At most five pixels are reported, since a wholly wrong picture would otherwise give
        // 307200 failures.
        if (++wrong <= 5) ADD_FAILURE() << "pixel (" << x << "," << y << ") differs";
      }
    }
  }
}

// A disk that fills up is a clear message and exit code 4, never a crash.
TEST_F(GraphTest, WriteFailuresEndTheRunWithCodeFour) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  struct Case {
    const char* name;
    std::string GraphOptions::*field;
    void (*finish)();
  };
  // Each output is finished by a different call, and that call is where its write error must
  // surface.
  const Case cases[] = {
      {"screenshot", &GraphOptions::screenshot_path, [] { StepsEnded(); }},
      {"draw_log", &GraphOptions::draw_log_path, [] { CloseGraph(); }},
  };
  for (const Case& c : cases) {
    GraphOptions options;
    options.display = DisplayChoice::kNone;
    options.*c.field = "/dev/full";
    Configure(options);
    Start();
    OutTextXY(10, 10, "FULL");
    testing::internal::CaptureStderr();
    int code = ExitCodeOf(c.finish);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kExitCannotWrite) << c.name;
    EXPECT_EQ(err, "orbitplot: cannot write /dev/full: No space left on device\n") << c.name;
    // The run ended by an exception, so its state is cleared here before the next case configures
    // again.
    RunCleanups();
  }
}

// A run that ends early but normally (its window closed) and cannot put its
// draw log in place says so and leaves with exit code 4, not 0.
TEST_F(GraphTest, ANormalEndThatCannotWriteItsLogIsExitCodeFour) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  GraphOptions options;
  options.display = DisplayChoice::kNone;
  options.draw_log_path = "/dev/full";
  Configure(options);
  Start();
  Line(1, 2, 3, 4);
  testing::internal::CaptureStderr();
  // The return value is the code to leave with: a success passed in becomes the write failure.
  int code = RunCleanupsFor(kExitOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "orbitplot: cannot write /dev/full: No space left on device\n");
  EXPECT_EQ(code, kExitCannotWrite);
  EXPECT_EQ(RunCleanupsFor(kExitOk), kExitOk) << "the next way out starts afresh";
}

// ------------------------------------------------------------- presenting

class PresentTest : public GraphTest {
 protected:
  void StartOnRecorder() {
    int16_t driver = 0, mode = 0;
    InitGraphOn(std::make_unique<RecordingDisplay>(&calls_), driver, mode);
    ASSERT_EQ(driver, kDriverVga);
  }
  DisplayCalls calls_;
};

// The counts are exact and build on one another: 1 after the start, still 1 after an unforced
// present, 2 after a forced one, 3 after the close.
TEST_F(PresentTest, ShownAtStartAndCloseAndOnlyWhenChanged) {
  StartOnRecorder();
  EXPECT_EQ(calls_.presents, 1) << "the blank screen is shown at the start";
  PresentScreen(false);
  EXPECT_EQ(calls_.presents, 1) << "nothing changed, nothing to show";
  EXPECT_GT(calls_.pumps, 0) << "events are handled at every present";
  PresentScreen(true);
  EXPECT_EQ(calls_.presents, 2) << "a forced present always shows";
  CloseGraph();
  EXPECT_EQ(calls_.presents, 3) << "the last screen is shown at CloseGraph";
  EXPECT_EQ(calls_.closes, 1);
  RunCleanups();
  EXPECT_EQ(calls_.closes, 1) << "the display is closed once";
}

// Presents that nobody forced come at most about 60 times a second.
TEST_F(PresentTest, UnforcedPresentsAreRateLimited) {
  StartOnRecorder();
  // Waits 20 ms, longer than the interval of about 16 ms, so that the present made at the start
  // does not hold this one back.
  usleep(20000);
  Line(0, 0, 5, 5);
  PresentScreen(false);
  EXPECT_EQ(calls_.presents, 2) << "a change is shown";
  auto shown = std::chrono::steady_clock::now();
  Line(5, 5, 9, 9);
  PresentScreen(false);
  // (A machine too busy to get here within the interval proves nothing.)
  if (std::chrono::steady_clock::now() - shown < std::chrono::milliseconds(10)) {
    EXPECT_EQ(calls_.presents, 2) << "a second present within 16 ms waits";
  }
  // Nothing is drawn after the wait, so the third present shows that the change held back earlier
  // was remembered.
  usleep(20000);
  PresentScreen(false);
  EXPECT_EQ(calls_.presents, 3) << "the change is shown once the interval has passed";
}

// Text in colour 0 is passed on too, which lets a display tell an erased text from a shown one.
TEST_F(PresentTest, TextsReachTheDisplayWithTheirColour) {
  StartOnRecorder();
  OutTextXY(20, 60, "THETA (DEG.)");
  SetColor(0);
  OutTextXY(20, 60, "THETA (DEG.)");
  EXPECT_EQ(calls_.texts, (std::vector<std::string>{"20 60 15 THETA (DEG.)", "20 60 0 THETA (DEG.)"}));
}

}  // namespace
