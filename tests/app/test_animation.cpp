// One animation step: the companion's pixel, the notes, the texts, the
// erasing, and the step's run-time errors.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/run/animation.h"
#include "app/run/frame.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/graph.h"
#include "platform/runerror.h"
#include "support.h"

namespace {

// The screen of 640 x 480 and an orbit of a = 2.5, e = 0.5: PlotRadius 199
// pixels stand for 3.75 arcseconds.
RunState ScreenState(uint16_t xasp, uint16_t yasp, PlotView view) {
  RunState s;
  s.MaxX = 639;
  s.MaxY = 479;
  s.CenterX = 319;
  s.CenterY = 239;
  s.PlotRadius = 199;
  s.XAsp = xasp;
  s.YAsp = yasp;
  s.SemiMajorAxis = 2.5;
  s.Eccentricity = 0.5;
  s.View = view;
  return s;
}

struct PixelCase {
  const char* name;
  Real rho, theta;
  uint16_t xasp, yasp;
  PlotView view;
  int16_t x, y;
};

const PixelCase kPixelCases[] = {
    {"theta 30: 45.957 and 26.533 round to 46 and 27", 1, 30, 10000, 10000, PlotView::kProgram,
     365, 212},
    {"theta 200: -49.866 truncates to -49, -18.150 to -17", 1, 200, 10000, 10000,
     PlotView::kProgram, 270, 256},
    {"aspect 0.75: 19.9 rounds to 20", 1, 30, 7500, 10000, PlotView::kProgram, 365, 219},
    {"theta 0 to the right", 1, 0, 10000, 10000, PlotView::kProgram, 372, 239},
    {"theta 90 above", 1, 90, 10000, 10000, PlotView::kProgram, 319, 186},
    {"rho 0 on the primary", 0, 123, 10000, 10000, PlotView::kProgram, 319, 239},
    {"sky: theta 0 above", 1, 0, 10000, 10000, PlotView::kSky, 319, 186},
    {"sky: theta 90 to the left", 1, 90, 10000, 10000, PlotView::kSky, 267, 239},
    {"sky: theta 180 below", 1, 180, 10000, 10000, PlotView::kSky, 319, 291},
    {"sky: theta 270 to the right", 1, 270, 10000, 10000, PlotView::kSky, 372, 239},
    {"sky: aspect 0.75 scales the vertical", 1, 0, 7500, 10000, PlotView::kSky, 319, 199},
    {"a sum past 16 bits wraps", 1000, 0, 10000, 10000, PlotView::kProgram, -12150, 239},
};

TEST(PlaceCompanion, WorkedPixels) {
  for (const auto& c : kPixelCases) {
    RunState s = ScreenState(c.xasp, c.yasp, c.view);
    s.Rho = c.rho;
    s.Theta = c.theta;
    PlaceCompanion(s);
    EXPECT_NEAR(s.PixelRadius, 199 * c.rho / 3.75, 1e-9) << "case '" << c.name << "'";
    EXPECT_EQ(s.CompanionX, c.x) << "case '" << c.name << "'";
    EXPECT_EQ(s.CompanionY, c.y) << "case '" << c.name << "'";
  }
}

TEST(PlaceCompanion, OffsetBeyond32BitsIsRunTimeError207) {
  struct {
    Real theta;
    const char* report;
  } cases[] = {{0, "Runtime error 207 at 0003:0030.\n"},
               {90, "Runtime error 207 at 0003:0050.\n"}};
  for (const auto& c : cases) {
    RunState s = ScreenState(10000, 10000, PlotView::kProgram);
    s.Rho = 1e9;  // 5.3e10 pixels
    s.Theta = c.theta;
    testing::internal::CaptureStdout();
    int code = -1;
    try {
      PlaceCompanion(s);
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    EXPECT_EQ(code, 207) << "theta " << c.theta;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.report) << "theta " << c.theta;
  }
}

struct NoteCase {
  Real ecc_anomaly, tolerance;
  Note expected;
};

const NoteCase kNoteCases[] = {
    {179.5, 1, Note::kApastron},
    {180.5, 1, Note::kApastron},
    {181, 1, Note::kNone},  // strict
    {179, 1, Note::kNone},
    {0.5, 1, Note::kPeriastron},
    {0, 1, Note::kPeriastron},
    {1, 1, Note::kNone},  // strict
    {359.5, 1, Note::kPeriastron},  // just before the passage
    {360, 1, Note::kPeriastron},    // the passage epoch itself
    {359, 1, Note::kNone},          // strict
    {90, 1, Note::kNone},
    {180, 0, Note::kNone},  // a tolerance of 0 never shows a note
    {0, 0, Note::kNone},
    {360, 0, Note::kNone},
    {180, -5, Note::kNone},
    {0.5, 181, Note::kApastron},  // both windows hold: apastron first
    {360, 200, Note::kApastron},
    {90, 200, Note::kApastron},
};

TEST(NoteFor, StrictWindowsApastronFirst) {
  for (const auto& c : kNoteCases) {
    EXPECT_EQ(NoteFor(c.ecc_anomaly, c.tolerance), c.expected)
        << "E " << c.ecc_anomaly << " tolerance " << c.tolerance;
  }
}

// A console whose waits take no time and are added up.
class InstantIo : public ConsoleIo {
 public:
  int Read(uint8_t*, int, bool) override { return 0; }
  void WaitReadable(int) override {}
  void Write(std::string_view) override {}
  bool InputIsTerminal() const override { return false; }
  bool OutputIsTerminal() const override { return false; }
  void Sleep(int ms) override {
    slept_ms += ms;
    now_ms += ms;
  }
  int64_t NowMs() override { return now_ms; }
  int64_t slept_ms = 0;
  int64_t now_ms = 0;
};

// A display that shows nothing but counts as watched, as a window does.
class WatchedScreen : public Display {
 public:
  const char* Name() const override { return "window"; }
  void Present(const Framebuffer&) override {}
  void PumpEvents(Console&) override {}
  bool ProducesKeys() const override { return false; }
  void Close() override {}
};

// The delay's 16 bits are an unsigned count: -1 waits 65535 ms on a display
// someone watches; with none the run waits nothing, and the draw log still
// has each delay.
TEST(AnimationStep, DelayReadsThe16BitsAsUnsigned) {
  InstantIo io;
  Console console(io);
  SetTheConsole(&console);
  GraphOptions headless;
  headless.display = DisplayChoice::kNone;
  headless.draw_log_path = TempPath("delays.log");
  ConfigureGraphics(headless);

  RunState s;
  s.Period = 10;
  s.PeriastronEpoch = 2000;
  s.Eccentricity = 0.5;
  s.SemiMajorAxis = 1;
  s.Inclination = 60;
  s.NodeAngle = 30;
  s.PeriastronLongitude = 45;
  s.Epoch = 2002;
  s.ClearAnswer = 'n';
  struct {
    int16_t delay;
    int64_t waited;
  } cases[] = {{0, 0}, {1000, 1000}, {-1, 65535}, {4464, 4464}, {-32768, 32768}};
  for (bool watched : {true, false}) {
    DrawFrame(s);  // on the none display
    if (watched) {
      int16_t driver = 0, mode = 0;
      InitGraphOn(std::make_unique<WatchedScreen>(), driver, mode);
    }
    for (const auto& c : cases) {
      s.DelayMs = c.delay;
      io.slept_ms = 0;
      AnimationStep(s);
      EXPECT_EQ(io.slept_ms, watched ? c.waited : 0)
          << "DelayMs " << c.delay << (watched ? " watched" : " on the none display");
    }
  }
  CloseGraph();
  ConfigureGraphics(GraphOptions());  // the log written out
  std::vector<std::string> delays;
  for (const std::string& line : SplitLines(ReadWholeFile(headless.draw_log_path)))
    if (line.rfind("Delay ", 0) == 0) delays.push_back(line);
  const std::vector<std::string> each_run = {"Delay 0", "Delay 1000", "Delay 65535", "Delay 4464",
                                             "Delay 32768"};
  std::vector<std::string> want = each_run;
  want.insert(want.end(), each_run.begin(), each_run.end());
  EXPECT_EQ(delays, want);
  SetTheConsole(nullptr);
}

// --- whole passes through the real program ---------------------------------

// The frame takes the first 21 drawing calls of a run.
constexpr size_t kFrameCalls = 21;

struct LoggedRun {
  RunResult result;
  std::vector<std::string> passes;  // the drawing calls after the frame
};

// P 10, T 2000, e 0.5, a 1, i 60, node 30, omega 45: the orbit whose
// positions are worked out by hand for 2000, 2002 and 2005.
LoggedRun RunEpochs(const std::string& first, const std::string& step, const std::string& last,
                    const std::string& clear, const std::string& period = "10",
                    const std::string& tolerance = "1") {
  // Through a pipe: a run that ends by a run-time error keeps no draw log file.
  PipedLogRun piped = RunWithPipedDrawLog(
      {"--display=none"}, AnswerLines({period, "2000", "0.5", "1", "60", "30", "45", first, step,
                                       last, "0", clear, "test", tolerance}));
  LoggedRun run;
  run.result = piped.run;
  std::vector<std::string> lines = DrawingLines(piped.log);
  if (lines.size() >= kFrameCalls) run.passes.assign(lines.begin() + kFrameCalls, lines.end());
  return run;
}

// t = 2002: theta 206.7191, rho 1.083195, so PixelRadius 143.704 and the
// offsets -128.359 and -64.612 truncate (after + 0.5) to -127 and -64.
TEST(AnimationStep, OnePassInOrder) {
  LoggedRun run = RunEpochs("2002", "1", "2002", "n");
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err;
  const std::vector<std::string> expected = {
      "Circle 319 239 2 c=15",
      "Circle 192 303 2 c=15",
      R"(OutTextXY 20 50 c=15 "2002.00")",
      R"(OutTextXY 20 70 c=15 "206.7")",
      R"(OutTextXY 20 90 c=15 "1.083")",
      "Delay 0",
      "SetColor 0",
      R"(OutTextXY 20 50 c=0 "2002.00")",
      R"(OutTextXY 20 70 c=0 "206.7")",
      R"(OutTextXY 20 90 c=0 "1.083")",
      R"(OutTextXY 20 439 c=0 "In Periastron")",
      R"(OutTextXY 20 439 c=0 "In Apastron")",
      "SetColor 15",
  };
  EXPECT_EQ(run.passes, expected);
}

// The periastron note on the passage epoch itself (E is 360 there), and
// the apastron note half a period later.
TEST(AnimationStep, NotesAtThePassageAndAtApastron) {
  struct {
    const char* epoch;
    const char* shown;  // empty: no note
  } cases[] = {
      {"2000", R"(OutTextXY 20 439 c=15 "In Periastron")"},
      {"2010", R"(OutTextXY 20 439 c=15 "In Periastron")"},
      {"2005", R"(OutTextXY 20 439 c=15 "In Apastron")"},
      {"2002", ""},
  };
  for (const auto& c : cases) {
    LoggedRun run = RunEpochs(c.epoch, "1", c.epoch, "n");
    ASSERT_EQ(run.result.exit_code, 0) << c.epoch << run.result.out << run.result.err;
    ASSERT_GE(run.passes.size(), 6u) << c.epoch;
    // The note follows the three texts, before the delay.
    if (*c.shown) {
      EXPECT_EQ(run.passes[5], c.shown) << "epoch " << c.epoch;
      EXPECT_EQ(run.passes[6], "Delay 0") << "epoch " << c.epoch;
    } else {
      EXPECT_EQ(run.passes[5], "Delay 0") << "epoch " << c.epoch;
    }
  }
}

// Only a small y erases the mark; the erase comes after the notes, and
// colour 15 comes back after it.
TEST(AnimationStep, OnlySmallYErasesTheMark) {
  struct {
    const char* answer;
    bool erases;
  } cases[] = {{"y", true}, {"Y", false}, {" y", false}, {"yes", true}, {"n", false}};
  for (const auto& c : cases) {
    LoggedRun run = RunEpochs("2002", "1", "2003", c.answer);
    ASSERT_EQ(run.result.exit_code, 0) << c.answer << run.result.out << run.result.err;
    const std::vector<std::string>& p = run.passes;
    ASSERT_GE(p.size(), 13u) << c.answer;
    if (c.erases) {
      ASSERT_EQ(p.size(), 2 * 15u) << c.answer;
      EXPECT_EQ(p[12], "SetColor 0") << c.answer;
      EXPECT_EQ(p[13], "Circle 192 303 2 c=0") << c.answer;
      EXPECT_EQ(p[14], "SetColor 15") << c.answer;
    } else {
      ASSERT_EQ(p.size(), 2 * 13u) << c.answer;
      EXPECT_EQ(p[12], "SetColor 15") << c.answer;
    }
  }
}

// A period of 0 divides by zero inside the position: the primary has been
// drawn again, the companion has not.
TEST(AnimationStep, ZeroPeriodStopsAfterThePrimary) {
  LoggedRun run = RunEpochs("2002", "1", "2003", "n", "0");
  EXPECT_EQ(run.result.exit_code, 200);
  EXPECT_NE(run.result.out.find("Runtime error 200 at 0003:0010.\n"), std::string::npos)
      << run.result.out;
  EXPECT_EQ(run.passes, std::vector<std::string>{"Circle 319 239 2 c=15"});
}

}  // namespace
