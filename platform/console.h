// The console: line input with the dialogue's editing rules, number, character
// and text reads from a 128-character line buffer, line output, ClrScr,
// KeyPressed and Delay. One byte queue feeds both the line input and
// KeyPressed.
//
// On a terminal the console runs it in raw mode with its own line editor
// (echo, Backspace, Esc, 126 characters at most); from a pipe or a file it
// takes the same bytes without echo, a line feed ending a line.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "orbit/orbitutil.h"

class Display;

// The byte source and sink under the console. The real one is standard input
// and output; tests inject their own.
class ConsoleIo {
 public:
  virtual ~ConsoleIo() = default;
  // Reads up to n bytes into buf. When `wait` is false it never blocks.
  // Returns the count read, 0 at the end of input, -1 when nothing is there
  // now (only when not waiting).
  virtual int Read(uint8_t* buf, int n, bool wait) = 0;
  // Waits at most `ms` milliseconds for input to be readable.
  virtual void WaitReadable(int ms) = 0;
  virtual void Write(std::string_view bytes) = 0;
  // True when input comes from a keyboard (a terminal).
  virtual bool InputIsTerminal() const = 0;
  // True when output goes to a terminal.
  virtual bool OutputIsTerminal() const = 0;
  // Sleeps about `ms` milliseconds.
  virtual void Sleep(int ms) = 0;
  // Monotonic milliseconds.
  virtual int64_t NowMs() = 0;
};

// Standard input and output. Puts a terminal in raw mode on Start and gives
// its modes back on Restore (also from the signal handlers and on every way
// out).
ConsoleIo& StandardConsoleIo();

class Console {
 public:
  static constexpr int kLineBufferSize = 128;
  static constexpr int kMaxLineLength = 126;

  explicit Console(ConsoleIo& io);

  // Console start-up: raw mode on a terminal, signal handlers, cleanups.
  void Start();
  // Blank text screen, cursor at the top left (a no-op when output is not a
  // terminal).
  void ClrScr();
  // True while a key is waiting (it stays waiting), or Ctrl-Break is pending.
  bool KeyPressed();
  // Waits `ms` milliseconds (unsigned 16 bits; 0 returns at once), keeping
  // the display presented and responsive.
  void Delay(uint16_t ms);

  // Writes a text and a line end.
  void WriteLine(std::string_view text);

  // The reads of one reply. Number reads pass over blanks and empty lines;
  // a malformed number sets the pending error to 106 and reads 0. While an
  // error is pending every read and skip does nothing.
  Real ReadReal();
  int32_t ReadWhole();
  char ReadChar();
  std::string ReadText(int max_length);
  // Passes over the rest of the line, its carriage return and the line feed
  // behind it; takes a new line when the buffer is used up.
  void SkipLine();
  // Ends the program with the run-time error report when an error is pending.
  void Check(uint32_t place);
  uint16_t PendingError() const { return pending_error_; }

  // Which question is being answered, for the end-of-input message.
  void SetQuestion(int number) { question_ = number; }

  // Display under the console while graphics are open (nullptr otherwise):
  // Delay and the waits present it and pump its events; no echo meanwhile.
  void AttachDisplay(Display* display);
  // A key typed in a window.
  void PushKey(uint8_t byte);
  // Ctrl-Break: noticed at the next key read or write.
  void PushBreak();
  // False when no key can ever arrive: input at its end and no display that
  // produces keys.
  bool KeysCanArrive();

 private:
  // (implementation state)
  ConsoleIo& io_;
  std::deque<uint8_t> keys_;
  bool input_ended_ = false;
  bool break_pending_ = false;
  Display* display_ = nullptr;
  char line_[kLineBufferSize] = {};
  int line_length_ = 0;  // bytes in line_, CR LF included
  int read_pos_ = 0;
  uint16_t pending_error_ = 0;
  int question_ = 0;
};

// The program's console (over StandardConsoleIo unless replaced).
Console& TheConsole();
// Points TheConsole at another console (tests, fuzzers); nullptr restores it.
void SetTheConsole(Console* console);

// The console services by their usual names, on TheConsole().
void ClrScr();
bool KeyPressed();
void Delay(uint16_t ms);

// The terminal display shows the alternate screen with the cursor hidden:
// a fatal signal (SIGTERM, SIGHUP) must leave it before the program dies.
void SetTerminalScreenInUse(bool in_use);
