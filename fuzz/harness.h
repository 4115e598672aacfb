// In-process drivers shared by the fuzz targets and their regression tests:
// the console's reads fed from a byte string (as piped input or as
// keystrokes), and the whole dialogue and run on the headless display.
//
// Each driver returns the exit code the program would have ended with (0 for
// reads that ran to their end) and stops the process with a trap when an
// invariant of the program fails, so that libFuzzer reports it as a crash.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/orbitplot.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/runerror.h"

namespace fuzzing {

// A console io over a fixed byte string, with a virtual clock. When the bytes
// are used up a waiting read sees the end of input; non-blocking reads find
// nothing for a bounded number of polls and then one line end, so that a run
// whose stepping cannot end by itself is still stopped by a key.
class ScriptedIo : public ConsoleIo {
 public:
  static constexpr int kPollsBeforeKey = 64;

  ScriptedIo(std::string_view bytes, bool terminal) : bytes_(bytes), terminal_(terminal) {}

  int Read(uint8_t* buf, int n, bool wait) override {
    if (n <= 0) return wait ? 0 : -1;
    clock_ms_ += 1;
    if (pos_ < bytes_.size()) return TakeScripted(buf, n);
    if (wait || key_given_) return 0;
    if (++idle_polls_ < kPollsBeforeKey) return -1;
    key_given_ = true;
    buf[0] = terminal_ ? '\r' : '\n';
    return 1;
  }
  void WaitReadable(int ms) override { clock_ms_ += ms > 0 ? ms : 1; }
  void Write(std::string_view bytes) override { written_ += bytes.size(); }
  bool InputIsTerminal() const override { return terminal_; }
  bool OutputIsTerminal() const override { return terminal_; }
  void Sleep(int ms) override { clock_ms_ += ms > 0 ? ms : 1; }
  int64_t NowMs() override { return ++clock_ms_; }

  size_t BytesWritten() const { return written_; }

 private:
  // Keystrokes come a few at a time, as a terminal delivers them; piped
  // input in whatever the reader asks for.
  int TakeScripted(uint8_t* buf, int n) {
    size_t left = bytes_.size() - pos_;
    size_t want = static_cast<size_t>(n);
    if (terminal_ && want > 8) want = 8;
    size_t count = left < want ? left : want;
    for (size_t k = 0; k < count; ++k) buf[k] = static_cast<uint8_t>(bytes_[pos_ + k]);
    pos_ += count;
    return static_cast<int>(count);
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  bool terminal_;
  int idle_polls_ = 0;
  bool key_given_ = false;
  int64_t clock_ms_ = 0;
  size_t written_ = 0;
};

// Stops the process where a fuzzer sees it: an invariant of the program broke.
[[noreturn]] inline void Broken() { __builtin_trap(); }

// Codes a run may end with: normal end, graphics not started, usage, end of
// input in the dialogue, unwritable file, the run-time errors, Ctrl-Break.
inline bool IsDocumentedExitCode(int code) {
  switch (code) {
    case kExitOk:
    case kExitGraphicsNotInitialized:
    case kExitUsage:
    case kExitEndOfInput:
    case kExitCannotWrite:
    case kErrorInvalidNumber:
    case kErrorDivisionByZero:
    case kErrorFloatOverflow:
    case kErrorInvalidFloatOp:
    case kExitCtrlBreak:
      return true;
    default:
      return false;
  }
}

// One reply as the dialogue reads it: the read, the line skip, the check.
// The values read must keep their documented forms.
inline void ReadOneOfEach(Console& console) {
  constexpr uint32_t kPlace = 0x0001'0001;
  Real real = console.ReadReal();
  if (!std::isfinite(real) || std::fabs(real) > 1.7e38) Broken();
  if (console.PendingError() != 0 && real != 0) Broken();
  console.SkipLine();
  console.Check(kPlace);

  int32_t whole = console.ReadWhole();
  if (console.PendingError() != 0 && whole != 0) Broken();
  console.SkipLine();
  console.Check(kPlace);

  console.ReadChar();
  console.SkipLine();
  console.Check(kPlace);

  std::string text = console.ReadText(20);
  if (text.size() > 20) Broken();
  if (text.find('\r') != std::string::npos || text.find('\n') != std::string::npos) Broken();
  console.SkipLine();
  console.Check(kPlace);
}

// Feeds `bytes` to a console as piped input (terminal false) or keystrokes
// (terminal true) and runs the dialogue's kinds of read over them, twice,
// then the final line skip. Returns the exit code the reads ended with.
inline int RunConsoleReads(std::string_view bytes, bool terminal) {
  ScriptedIo io(bytes, terminal);
  Console console(io);
  int code = kExitOk;
  try {
    ReadOneOfEach(console);
    ReadOneOfEach(console);
    console.SkipLine();
    console.Check(0x0001'0002);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  RunCleanups();
  if (!IsDocumentedExitCode(code)) Broken();
  return code;
}

// The whole program on `bytes` as piped answers: dialogue, frame, stepping
// and final line read on the headless display, no files. Returns its exit
// code.
inline int RunWholeProgram(std::string_view bytes, PlotView view = PlotView::kProgram) {
  ScriptedIo io(bytes, /*terminal=*/false);
  Console console(io);
  SetTheConsole(&console);
  int code;
  try {
    GraphOptions graph;
    graph.display = DisplayChoice::kNone;
    ConfigureGraphics(graph);
    RunOptions options;
    options.view = view;
    code = RunOrbitplot(console, options);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  RunCleanups();
  SetTheConsole(nullptr);
  if (GraphicsOpen()) Broken();
  if (!IsDocumentedExitCode(code)) Broken();
  return code;
}

}  // namespace fuzzing
