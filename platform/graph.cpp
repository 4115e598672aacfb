#include "platform/graph.h"

#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

constexpr int16_t kMaxX = Framebuffer::kWidth - 1;
constexpr int16_t kMaxY = Framebuffer::kHeight - 1;
constexpr uint16_t kAspect = 10000;  // square pixels
constexpr uint8_t kWhite = 15;
// Shortest time between two presents that nobody forced (about 60 a second).
constexpr auto kPresentInterval = std::chrono::milliseconds(16);
// How long the GIF holds the screen of the final wait, milliseconds.
constexpr uint16_t kFinalFrameMs = 2000;

struct GraphState {
  GraphOptions options;
  std::FILE* draw_log = nullptr;
  std::FILE* screenshot = nullptr;
  bool screenshot_created = false;  // the file did not exist before this run
  std::FILE* record_file = nullptr;  // until the first frame starts the recording
  bool record_created = false;       // the file did not exist before this run
  std::unique_ptr<GifRecorder> recorder;
  std::unique_ptr<Display> display;
  bool open = false;
  bool steps_ended = false;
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

std::FILE* OpenForWriting(const std::string& path, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) CannotWrite(path, std::strerror(errno));
  return file;
}

void LogLine(const std::string& line) {
  std::FILE* log = State().draw_log;
  if (log == nullptr) return;
  std::fputs(line.c_str(), log);
  std::fputc('\n', log);
}

// The draw log written out; false when the file refused it.
bool FlushDrawLog() {
  std::FILE* log = State().draw_log;
  if (log == nullptr) return true;
  return std::fflush(log) == 0 && !std::ferror(log);
}

std::string ColourSuffix() { return " c=" + std::to_string(State().colour); }

void CloseDisplay() {
  GraphState& state = State();
  if (state.display == nullptr) return;
  TheConsole().AttachDisplay(nullptr);
  state.display->Close();
  state.display.reset();
}

// Writes the frames so far; false with *why on failure.
bool FinishRecording(std::string* why) {
  GraphState& state = State();
  if (state.recorder == nullptr) return true;
  bool written = state.recorder->Finish(why);
  state.recorder.reset();
  return written;
}

// Opens a picture's or recording's file without emptying it: an existing
// file stays as it was, and a file made here is removed again, when the run
// ends before there is anything to write into it.
std::FILE* OpenKeepingContents(const std::string& path, bool& created) {
  struct stat before;
  created = stat(path.c_str(), &before) != 0;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) CannotWrite(path, std::strerror(errno));
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    CannotWrite(path, std::strerror(errno));
  }
  return file;
}

void CloseFile(std::FILE*& file) {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

// Empties a file opened by OpenKeepingContents before it is written. Only a
// regular file has old contents; a pipe or a device is written as it is.
bool EmptyBeforeWriting(std::FILE* file, std::string* why) {
  struct stat file_status;
  int fd = fileno(file);
  if (fstat(fd, &file_status) == 0 && S_ISREG(file_status.st_mode) && ftruncate(fd, 0) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  return true;
}

// The recorder, started at the first frame; the run ends with exit code 4
// when its file cannot take it.
GifRecorder* Recorder() {
  GraphState& state = State();
  if (state.recorder == nullptr && state.record_file != nullptr) {
    std::FILE* file = state.record_file;
    state.record_file = nullptr;
    std::string why;
    if (!EmptyBeforeWriting(file, &why)) {
      std::fclose(file);
      CannotWrite(state.options.record_path, why);
    }
    state.recorder = OpenGifRecorder(file, &why);
    if (state.recorder == nullptr) CannotWrite(state.options.record_path, why);
  }
  return state.recorder.get();
}

// Every way out: the display is given back, what was recorded is written.
// Never throws (it runs while the program is already leaving).
void GraphCleanup() {
  GraphState& state = State();
  CloseDisplay();
  state.open = false;
  std::string why;
  if (!FinishRecording(&why))
    WriteStderr("orbitplot: cannot write " + state.options.record_path + ": " + why + "\n");
  bool log_written = true;
  if (state.draw_log != nullptr) {
    log_written = FlushDrawLog();
    log_written = std::fclose(state.draw_log) == 0 && log_written;
  }
  if (!log_written)
    WriteStderr("orbitplot: cannot write " + state.options.draw_log_path + ": " +
                std::strerror(errno) + "\n");
  state.draw_log = nullptr;
  if (state.screenshot != nullptr) {  // the stepping never ended: no picture
    CloseFile(state.screenshot);
    if (state.screenshot_created) unlink(state.options.screenshot_path.c_str());
  }
  if (state.record_file != nullptr) {  // no frame was ever drawn: no recording
    CloseFile(state.record_file);
    if (state.record_created) unlink(state.options.record_path.c_str());
  }
}

// The library's own stop for a drawing call without graphics: the screen
// is given back first, then the line, then exit code 1.
[[noreturn]] void GraphicsNotInitialized() {
  RunCleanups();
  std::fflush(stdout);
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
std::unique_ptr<Display> DetectDisplay() {
  std::string why;
  if (EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY")) {
    if (auto window = OpenWindowDisplay(&why)) return window;
  }
  if (isatty(STDOUT_FILENO)) {
    if (auto terminal = OpenTerminalDisplay(&why)) return terminal;
  }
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
  return DetectDisplay();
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
  if (!options.draw_log_path.empty()) state.draw_log = OpenForWriting(options.draw_log_path, "w");
  if (!options.screenshot_path.empty())
    state.screenshot = OpenKeepingContents(options.screenshot_path, state.screenshot_created);
  if (!options.record_path.empty()) {
    if (!GifRecordingBuilt()) CannotWrite(options.record_path, "this build has no GIF support");
    state.record_file = OpenKeepingContents(options.record_path, state.record_created);
  }
}

void InitGraph(int16_t& driver, int16_t& mode, const char* /*path: no driver files here*/) {
  CloseDisplay();
  State().open = false;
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
  if (!FlushDrawLog()) {
    std::string reason = std::strerror(errno);
    CloseFile(state.draw_log);  // reported once, here
    CannotWrite(state.options.draw_log_path, reason);
  }
}

bool GraphicsOpen() { return State().open; }

void StepsEnded() {
  GraphState& state = State();
  if (state.steps_ended) return;
  state.steps_ended = true;
  PresentScreen(true);
  if (state.screenshot != nullptr) {
    std::string why;
    bool written = EmptyBeforeWriting(state.screenshot, &why) &&
                   WritePng(state.screenshot, state.screen, &why);
    if (std::fclose(state.screenshot) != 0 && written) {
      written = false;
      why = std::strerror(errno);
    }
    state.screenshot = nullptr;
    if (!written) CannotWrite(state.options.screenshot_path, why);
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
