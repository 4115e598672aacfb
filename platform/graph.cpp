#include "platform/graph.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/drawlog.h"
#include "platform/gif_recorder.h"
#include "platform/picture.h"
#include "platform/runerror.h"
#include "platform/safe_file.h"

namespace {

constexpr int16_t kMaxX = Framebuffer::kWidth - 1;
constexpr int16_t kMaxY = Framebuffer::kHeight - 1;
constexpr uint16_t kAspect = 10000;  // square pixels
constexpr uint8_t kWhite = 15;
// Shortest time between two presents that nobody forced (about 60 a second).
constexpr auto kPresentInterval = std::chrono::milliseconds(16);
// How long the GIF holds the screen of the final wait, milliseconds.
constexpr uint16_t kFinalFrameMs = 2000;

// The three files are written whole or not at all (SafeFile): each is put
// in place once complete (the picture and the recording when the stepping
// ends, the draw log at CloseGraph), and abandoned on any failure, which
// leaves what was there before.
struct GraphState {
  GraphOptions options;
  SafeFile draw_log;
  SafeFile screenshot;
  SafeFile record;
  std::unique_ptr<GifRecorder> recorder;  // from the first frame on
  std::unique_ptr<Display> display;
  bool open = false;
  bool steps_ended = false;
  std::string no_display;  // why detection found no display; empty when it found one
  uint8_t colour = kWhite;
  Framebuffer screen;
  bool changed_since_present = false;
  std::chrono::steady_clock::time_point last_present;
};

GraphState& State() {
  static GraphState state;
  return state;
}

// The console presents the screen and notes its delays through this.
class GraphPresenter : public ScreenPresenter {
 public:
  void Present(bool force) override { PresentScreen(force); }
  void NoteDelay(uint16_t ms) override { ::NoteDelay(ms); }
};

GraphPresenter presenter;

void WriteStderr(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

[[noreturn]] void CannotWrite(const std::string& path, const std::string& reason) {
  WriteStderr("orbitplot: cannot write " + path + ": " + reason + "\n");
  ExitProgram(kExitCannotWrite);
}

// Makes the file's temporary now, so that a path that cannot be written is
// reported before the dialogue.
void OpenOrExit(SafeFile& file, const std::string& path) {
  std::string why;
  if (!file.Open(path, &why)) CannotWrite(path, why);
}

// Puts a complete file in place, or ends the run with exit code 4.
void CommitOrExit(SafeFile& file, const std::string& path) {
  std::string why;
  if (!file.Commit(&why)) CannotWrite(path, why);
}

void LogLine(const std::string& line) {
  std::FILE* log = State().draw_log.Stream();
  if (log == nullptr) return;
  std::fputs(line.c_str(), log);
  std::fputc('\n', log);
}

std::string ColourSuffix() { return " c=" + std::to_string(State().colour); }

void CloseDisplay() {
  GraphState& state = State();
  if (state.display == nullptr) return;
  TheConsole().AttachDisplay(nullptr);
  state.display->Close();
  state.display.reset();
}

// Writes the rest of the recording and puts it in place; false with *why
// (the system's reason when a write failed) when it cannot, and then the
// destination is as it was. A recording that never got a frame is dropped.
bool FinishRecording(std::string* why) {
  GraphState& state = State();
  if (state.recorder == nullptr) {
    state.record.Abandon();
    return true;
  }
  bool finished = state.recorder->Finish(why);
  state.recorder.reset();
  if (!finished) {
    if (state.record.Error() != 0) *why = std::strerror(state.record.Error());
    state.record.Abandon();
    return false;
  }
  return state.record.Commit(why);
}

// The recorder, started at the first frame into the recording's temporary.
GifRecorder* Recorder() {
  GraphState& state = State();
  if (state.recorder == nullptr && state.record.IsOpen()) {
    std::string why;
    state.recorder = OpenGifRecorderInto(state.record.Stream(), &why);
    if (state.recorder == nullptr) CannotWrite(state.options.record_path, why);
  }
  return state.recorder.get();
}

// A file that a normal end could not put in place: said, and exit code 4.
void ReportUnwritten(const std::string& path, const std::string& why) {
  WriteStderr("orbitplot: cannot write " + path + ": " + why + "\n");
  LeaveWith(kExitCannotWrite);
}

// Every way out: the display is given back. On a failure (a run-time
// error, a bad reply, Ctrl-Break, a signal, a file that could not be
// written) every file not yet in place is abandoned, and its destination
// stays as it was. A run that ends early but normally (exit code 0: its
// window was closed) keeps the draw log and the recording so far; the
// picture is not due before the stepping ends. Never throws (it runs while
// the program is already leaving).
void GraphCleanup() {
  GraphState& state = State();
  CloseDisplay();
  state.open = false;
  state.screenshot.Abandon();
  if (LeavingCode() == kExitOk) {
    std::string why;
    if (!FinishRecording(&why)) ReportUnwritten(state.options.record_path, why);
    if (state.draw_log.IsOpen() && !state.draw_log.Commit(&why))
      ReportUnwritten(state.options.draw_log_path, why);
  } else {
    state.recorder.reset();  // before its stream goes
    state.record.Abandon();
    state.draw_log.Abandon();
  }
}

// The library's own stop for a drawing call without graphics: the screen
// is given back first, then the line, then exit code 1.
[[noreturn]] void GraphicsNotInitialized() {
  RunCleanups();
  std::fflush(stdout);
  // The library's line says nothing of why or what to do; this does.
  if (!State().no_display.empty())
    WriteStderr("orbitplot: no display for the plot: " + State().no_display +
                ". --display=none runs without one, with --screenshot FILE.png, --record "
                "FILE.gif or --draw-log FILE to keep what it draws.\n");
  static const char kLine[] = "BGI Error: Graphics not initialized (use InitGraph)\n";
  const char* data = kLine;
  size_t left = sizeof kLine - 1;
  while (left > 0) {
    ssize_t n = write(STDOUT_FILENO, data, left);
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
  }
  ExitProgram(kExitGraphicsNotInitialized);
}

void RequireGraphics() {
  if (!State().open) GraphicsNotInitialized();
}

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// A display that was asked for by name: it starts, or the run ends.
std::unique_ptr<Display> OpenForcedDisplay(const char* name,
                                           std::unique_ptr<Display> (*open)(std::string*)) {
  std::string why;
  std::unique_ptr<Display> display = open(&why);
  if (display == nullptr) {
    WriteStderr(std::string("orbitplot: cannot open the ") + name + " display: " + why + "\n");
    ExitProgram(kExitGraphicsNotInitialized);
  }
  return display;
}

// Detection: a window on a desktop, else the terminal standard output is,
// else nothing (graphics not initialized).
// `no_display` says why none started.
std::unique_ptr<Display> DetectDisplay(std::string& no_display) {
  std::string why;
  std::string window_part = "no desktop (DISPLAY and WAYLAND_DISPLAY are not set)";
  if (EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY")) {
    if (auto window = OpenWindowDisplay(&why)) return window;
    window_part = "no window (" + why + ")";
  }
  std::string terminal_part = "standard output is not a terminal";
  if (isatty(STDOUT_FILENO)) {
    why.clear();
    if (auto terminal = OpenTerminalDisplay(&why)) return terminal;
    terminal_part = "the terminal cannot show it (" + why + ")";
  }
  no_display = window_part + " and " + terminal_part;
  return nullptr;
}

std::unique_ptr<Display> ChooseDisplay(DisplayChoice choice) {
  switch (choice) {
    case DisplayChoice::kNone:
      return OpenNoneDisplay();
    case DisplayChoice::kWindow:
      return OpenForcedDisplay("window", OpenWindowDisplay);
    case DisplayChoice::kTerminal:
      return OpenForcedDisplay("terminal", OpenTerminalDisplay);
    case DisplayChoice::kDetect:
      break;
  }
  return DetectDisplay(State().no_display);
}

void LogInitGraph(int16_t driver, int16_t mode) {
  LogLine("InitGraph driver=" + std::to_string(driver) + " mode=" + std::to_string(mode) +
          " maxx=" + std::to_string(kMaxX) + " maxy=" + std::to_string(kMaxY) +
          " xasp=" + std::to_string(kAspect) + " yasp=" + std::to_string(kAspect));
}

}  // namespace

void ConfigureGraphics(const GraphOptions& options) {
  GraphCleanup();
  GraphState& state = State();
  state.options = options;
  state.steps_ended = false;
  RegisterCleanup(GraphCleanup);
  if (!options.record_path.empty() && !GifRecordingBuilt())
    CannotWrite(options.record_path, "this build has no GIF support");
  if (!options.draw_log_path.empty()) OpenOrExit(state.draw_log, options.draw_log_path);
  if (!options.screenshot_path.empty()) OpenOrExit(state.screenshot, options.screenshot_path);
  if (!options.record_path.empty()) OpenOrExit(state.record, options.record_path);
}

void InitGraph(int16_t& driver, int16_t& mode, const char* /*path: no driver files here*/) {
  CloseDisplay();
  State().open = false;
  State().no_display.clear();
  InitGraphOn(ChooseDisplay(State().options.display), driver, mode);
}

void InitGraphOn(std::unique_ptr<Display> display, int16_t& driver, int16_t& mode) {
  GraphState& state = State();
  CloseDisplay();
  state.open = false;
  state.display = std::move(display);
  if (state.display == nullptr) {
    driver = kDriverNotDetected;
    mode = 0;
    LogInitGraph(driver, mode);
    return;
  }
  RegisterCleanup(GraphCleanup);  // the display is given back on every way out
  driver = kDriverVga;
  mode = kModeVgaHi;
  state.open = true;
  state.colour = kWhite;
  state.screen.Clear(0);
  TheConsole().AttachDisplay(state.display.get(), &presenter);
  LogInitGraph(driver, mode);
  PresentScreen(true);
}

void GetAspectRatio(uint16_t& xasp, uint16_t& yasp) {
  xasp = kAspect;
  yasp = kAspect;
}

int16_t GetMaxX() { return kMaxX; }
int16_t GetMaxY() { return kMaxY; }

void SetColor(int16_t colour) {
  RequireGraphics();
  LogLine("SetColor " + std::to_string(colour));
  if (colour >= 0 && colour <= 15) State().colour = static_cast<uint8_t>(colour);
}

void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  RequireGraphics();
  GraphState& state = State();
  LogLine("Line " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
          " " + std::to_string(y2) + ColourSuffix());
  DrawLine(state.screen, x1, y1, x2, y2, state.colour);
  state.changed_since_present = true;
}

void Circle(int16_t x, int16_t y, uint16_t radius) {
  RequireGraphics();
  GraphState& state = State();
  LogLine("Circle " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(radius) +
          ColourSuffix());
  uint16_t xasp, yasp;
  GetAspectRatio(xasp, yasp);
  int vertical_radius = static_cast<int>(uint32_t(radius) * xasp / yasp);
  DrawEllipse(state.screen, x, y, radius, vertical_radius, state.colour);
  state.changed_since_present = true;
}

void OutTextXY(int16_t x, int16_t y, std::string_view text) {
  RequireGraphics();
  GraphState& state = State();
  LogLine("OutTextXY " + std::to_string(x) + " " + std::to_string(y) + ColourSuffix() + " " +
          JsonString(text));
  DrawText(state.screen, x, y, text, state.colour);
  state.changed_since_present = true;
  state.display->NoteText(x, y, text, state.colour);
}

void CloseGraph() {
  GraphState& state = State();
  if (!state.open) return;
  LogLine("CloseGraph");
  PresentScreen(true);
  CloseDisplay();
  state.open = false;
  if (state.draw_log.IsOpen()) CommitOrExit(state.draw_log, state.options.draw_log_path);
}

bool GraphicsOpen() { return State().open; }

void StepsEnded() {
  GraphState& state = State();
  if (state.steps_ended) return;
  state.steps_ended = true;
  PresentScreen(true);
  if (state.screenshot.IsOpen()) {
    std::string why;
    if (!WritePng(state.screenshot.Stream(), state.screen, &why)) {
      if (state.screenshot.Error() != 0) why = std::strerror(state.screenshot.Error());
      state.screenshot.Abandon();
      CannotWrite(state.options.screenshot_path, why);
    }
    CommitOrExit(state.screenshot, state.options.screenshot_path);
  }
  if (GifRecorder* recorder = Recorder()) {
    recorder->AddFrame(state.screen, kFinalFrameMs);
    std::string why;
    if (!FinishRecording(&why)) CannotWrite(state.options.record_path, why);
  }
}

void NoteDelay(uint16_t ms) {
  GraphState& state = State();
  LogLine("Delay " + std::to_string(ms));
  if (state.open)
    if (GifRecorder* recorder = Recorder()) recorder->AddFrame(state.screen, ms);
}

const Framebuffer& Screen() { return State().screen; }

void PresentScreen(bool force) {
  GraphState& state = State();
  if (state.display == nullptr) return;
  auto now = std::chrono::steady_clock::now();
  bool due = state.changed_since_present && now - state.last_present >= kPresentInterval;
  if (force || due) {
    state.display->Present(state.screen);
    state.last_present = now;
    state.changed_since_present = false;
  }
  state.display->PumpEvents(TheConsole());
}
