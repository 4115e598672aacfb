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

#include "base/real.h"

class Display;
class ScreenPresenter;

// The byte source and sink under the console. The real one is standard input
// and output; tests inject their own.
class ConsoleIo {
 public:
  virtual ~ConsoleIo() = default;
  // Reads up to n bytes into buf. When `wait` is false it never blocks.
  // Returns the count read, 0 at the end of input, -1 when nothing is there
  // now (only when not waiting, or when a wait was broken by Ctrl-Break).
  virtual int Read(uint8_t* buf, int n, bool wait) = 0;
  // Waits at most `ms` milliseconds for input to be readable.
  virtual void WaitReadable(int ms) = 0;
  virtual void Write(std::string_view bytes) = 0;
  // True when input comes from a keyboard (a terminal).
  virtual bool InputIsTerminal() const = 0;
  // True when output goes to a terminal.
  virtual bool OutputIsTerminal() const = 0;
  // Sleeps about `ms` milliseconds; 0 only notices a signal that has come.
  virtual void Sleep(int ms) = 0;
  // Monotonic milliseconds.
  virtual int64_t NowMs() = 0;

  // Makes the terminal ready for the console (raw mode, signal handlers, a
  // cleanup that gives the modes back). Nothing to do for other streams.
  virtual void Prepare() {}
  // Columns of the output terminal, for redrawing a line that wraps.
  virtual int TerminalColumns() const { return 80; }
  // True once an interrupt signal asked for Ctrl-Break.
  virtual bool BreakSignalled() const { return false; }
  // Throws away keys typed but not yet read (Ctrl-Break).
  virtual void DiscardPendingInput() {}

  // The keyboard of a picture shown in the terminal while input is not a
  // terminal (answers from a file, plot from a script): takes keys from the
  // controlling terminal, in raw mode until CloseKeyboard and on every way
  // out. False when there is none (a batch job) or it cannot be had.
  virtual bool OpenKeyboard() { return false; }
  // Reads up to n keys from it without waiting: the count, -1 when none is
  // there now, 0 when it has gone (hung up).
  virtual int ReadKeyboard(uint8_t* buf, int n) {
    (void)buf, (void)n;
    return 0;
  }
  // Gives the controlling terminal its modes back. Idempotent.
  virtual void CloseKeyboard() {}
};

// Standard input and output. Puts a terminal in raw mode on Prepare and gives
// its modes back on every way out (a registered cleanup, and the SIGTERM and
// SIGHUP handlers). SIGINT asks for Ctrl-Break. Its keyboard is /dev/tty.
ConsoleIo& StandardConsoleIo();

// The number grammar of the replies, checked by hand. Each returns false
// when `text` is not wholly a number of its kind (value then 0).
//
// Whole number: optional sign, then decimal digits up to 2147483647 or "$"
// and hexadecimal digits up to FFFFFFFF (the 32 bits of a signed value); a
// "-" negates, modulo 2^32.
bool ConvertWhole(std::string_view text, int32_t& value);
// Real: optional sign, digits with an optional "." (at least one digit in
// all), optional E or e and an exponent written as a whole number in -63..63.
// Rejected when the digits without the point, or the value, exceed 1.7e38,
// or when the exponent minus the digits after the point is outside -74..38.
bool ConvertReal(std::string_view text, Real& value);

// Why a reply's number run is not a number of its kind (`whole`: a whole
// number, else a real), for the line that precedes run-time error 106:
// "'50,09' is not a number (a decimal point, not a comma)", "'1E64' is out of
// range (...)", "'10.5' is not a whole number".
std::string WhyReplyIsNotANumber(std::string_view text, bool whole);

class Console {
 public:
  // The line editor on a terminal takes at most this many characters.
  static constexpr int kMaxLineLength = 126;
  // A piped line is read whole, however long; only past this many bytes is
  // the rest of it passed over unread (an endless line must not fill the
  // memory).
  static constexpr size_t kMaxPipedLineLength = size_t{1} << 20;

  explicit Console(ConsoleIo& io);

  // Console start-up: raw mode on a terminal, signal handlers, cleanups.
  void Start();
  // Blank text screen, cursor at the top left (a no-op when output is not a
  // terminal).
  void ClrScr();
  // True while a key is waiting (it stays waiting), or Ctrl-Break is pending.
  bool KeyPressed();
  // Waits `ms` milliseconds (unsigned 16 bits; 0 returns at once), keeping
  // the display presented and responsive. With a display nobody watches
  // (none) the delay is only noted, not waited.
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
  // behind it; takes a new line when the buffer is used up. After a character
  // read took the carriage return of an empty reply, only the line feed
  // behind it is passed over.
  void SkipLine();
  // Ends the program with the run-time error report when an error is pending.
  // `place`: high 16 bits the segment, low 16 the offset.
  void Check(uint32_t place);
  uint16_t PendingError() const { return pending_error_; }
  // The characters of the last number read that was not a number (as kept:
  // at most 64 of a real, 32 of a whole number); empty after a good one.
  const std::string& RejectedNumber() const { return rejected_number_; }

  // Which question is being answered (1..14; 0 outside the dialogue), for
  // the end-of-input message.
  void SetQuestion(int number) { question_ = number; }

  // Display under the console while graphics are open (nullptr otherwise):
  // Delay and the waits present the screen through `presenter` (when there
  // is one) and pump the display's events; no echo meanwhile. A display on
  // the terminal while input is not the terminal takes its keys from the
  // keyboard (ConsoleIo::OpenKeyboard) until it is detached, so that a key
  // ends the stepping and Enter the final line read, as when typed.
  void AttachDisplay(Display* display, ScreenPresenter* presenter = nullptr);
  // A key typed in a window.
  void PushKey(uint8_t byte);
  // Ctrl-Break: noticed at the next key read or write.
  void PushBreak();
  // Ends the program as Ctrl-Break ("^C", exit 255, through the cleanups
  // of a failure) when one waits: signalled, or Ctrl-C typed at the
  // terminal or in the window among the keys before the first line end.
  // Where the stepping ends, so that a Ctrl-C that stopped it ends the run
  // before the picture and the recording are written.
  void BreakIfWaiting();
  // False when no key can ever arrive: input at its end and no display that
  // produces keys.
  bool KeysCanArrive();

 private:
  // Where a key came from decides how the line input treats it.
  enum class Source : uint8_t { kPipe, kTerminal, kWindow };
  struct Key {
    uint8_t byte;
    Source source;
  };

  bool BreakPending() const;
  [[noreturn]] void Break();
  bool DisplayProducesKeys() const;
  void CloseKeyboard();
  bool Echoing() const;
  void EchoBytes(std::string_view bytes);

  // The byte queue.
  void QueueBytes(const uint8_t* bytes, int count);
  // Non-blocking: queues what a read yields now; notes the end of input.
  void PollInput();
  // Blocks until a key is queued or no key can come any more.
  void WaitForKey();
  // The next key, waiting for it; false when input has ended.
  bool NextKey(Key& key);
  // A key already queued or arriving within `ms` milliseconds.
  bool KeyWithin(int ms, Key& key);

  // Line input: fills the line buffer with a new line, read position 0.
  // False when input had ended and the line is an empty one made up for it.
  bool TakeLine();
  void AcceptPipedByte(uint8_t byte, std::string& text, bool& pending_cr, bool& line_ended);
  void AcceptTypedKey(const Key& key, std::string& text, bool& line_ended);
  void SwallowEscape(std::string& text);
  void RedrawLine(const std::string& before, const std::string& after);
  [[noreturn]] void EndOfInputInDialogue();

  // The line buffer.
  bool LineUsedUp() const { return read_pos_ >= line_length_; }
  uint8_t CurrentByte() const { return static_cast<uint8_t>(line_[read_pos_]); }
  // The run of characters from the read position up to a blank or line end.
  std::string TakeNumberRun(size_t keep);

  ConsoleIo& io_;
  std::deque<Key> keys_;
  bool input_ended_ = false;
  bool break_pending_ = false;
  Display* display_ = nullptr;
  ScreenPresenter* presenter_ = nullptr;  // with display_, or nullptr
  bool keyboard_ = false;                 // keys come from io_.ReadKeyboard too
  std::string line_;     // the line typed or piped last, CR LF included
  int line_length_ = 0;  // bytes in line_
  int read_pos_ = 0;
  bool took_line_end_ = false;  // the last read was a character read of CR
  uint16_t pending_error_ = 0;
  std::string rejected_number_;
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

// True once a signal that ends the program (SIGTERM and the like) has come:
// a display busy writing gives up, and the console's next wait, read or
// write ends the run.
bool EndingSignalPending();
