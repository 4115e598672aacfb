#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/display.h"
#include "platform/runerror.h"
#include "platform/safe_file.h"

namespace {

// ---------------------------------------------------------------------------
// Number grammar

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
  return IsDecimalDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The largest real a reply may give, 1.7e38, as its leading digits.
constexpr std::string_view kRealLimitDigits = "17";
constexpr int kRealLimitExponent = 38;

// True when the decimal digits `significant` (no leading zeros, at least
// one), read as d.ddd x 10^(size - 1), exceed 1.7 when size - 1 equals the
// limit's exponent: compares digit strings of equal length.
bool LeadingDigitsExceedLimit(std::string_view significant) {
  std::string padded(significant);
  if (padded.size() < kRealLimitDigits.size()) padded.resize(kRealLimitDigits.size(), '0');
  std::string limit(kRealLimitDigits);
  limit.resize(padded.size(), '0');
  return padded > limit;
}

// True when the whole number made of `significant` digits times 10^scale
// exceeds 1.7e38 (exact decimal comparison, no rounding).
bool ExceedsRealLimit(std::string_view significant, int scale) {
  if (significant.empty()) return false;
  int magnitude = static_cast<int>(significant.size()) - 1 + scale;
  if (magnitude != kRealLimitExponent) return magnitude > kRealLimitExponent;
  return LeadingDigitsExceedLimit(significant);
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// ---------------------------------------------------------------------------
// Standard input and output

volatile sig_atomic_t g_break_signalled = 0;
volatile sig_atomic_t g_terminal_screen_in_use = 0;
volatile sig_atomic_t g_raw_mode_on = 0;
// The terminal in raw mode: standard input, or the controlling terminal
// opened for the keys of a picture in the terminal.
volatile sig_atomic_t g_raw_fd = STDIN_FILENO;
termios g_saved_modes;
termios g_raw_modes;
// Written to by the handlers of the signals that end a wait, so that a wait
// that begins just after one came still ends at once (poll watches it).
int g_wake_pipe[2] = {-1, -1};

void WakeTheWaits() {
  if (g_wake_pipe[1] < 0) return;
  int saved_errno = errno;  // the interrupted code may be about to read it
  ssize_t ignored = write(g_wake_pipe[1], "!", 1);
  (void)ignored;
  errno = saved_errno;
}

constexpr char kLeaveTerminalScreen[] = "\x1b[?25h\x1b[?1049l";
constexpr char kEnterTerminalScreen[] = "\x1b[?1049h\x1b[?25l";

void RestoreTerminalModes() {
  if (!g_raw_mode_on) return;
  tcsetattr(g_raw_fd, TCSADRAIN, &g_saved_modes);
  g_raw_mode_on = 0;
}

// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE (and the other signals whose default is
// to end the program) end the run. The first is noted, and the
// next wait, read or write of the console ends the program through the
// cleanups, which abandon the files not yet complete (their destinations
// stay as they were) like on any other failure. A second one removes their
// temporaries and gives the terminal back with async-signal-safe calls only
// and dies of the same signal at once.
volatile sig_atomic_t g_end_signal = 0;
volatile sig_atomic_t g_end_signal_taken = 0;

// Ends the program by the noted signal, once: the cleanups that follow may
// use the console again.
void EndIfSignalled() {
  if (g_end_signal == 0 || g_end_signal_taken) return;
  g_end_signal_taken = 1;
  ExitBySignal(g_end_signal);
}

void OnFatalSignal(int sig) {
  if (g_end_signal == 0) {
    g_end_signal = sig;
    WakeTheWaits();
    return;
  }
  AbandonSafeFilesFromSignal();  // the files not yet complete: their temporaries go
  if (g_raw_mode_on) tcsetattr(g_raw_fd, TCSANOW, &g_saved_modes);
  if (g_terminal_screen_in_use) {
    ssize_t ignored = write(STDOUT_FILENO, kLeaveTerminalScreen, sizeof kLeaveTerminalScreen - 1);
    (void)ignored;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// SIGINT: Ctrl-Break, noticed at the next key read or write.
void OnInterrupt(int) {
  g_break_signalled = 1;
  WakeTheWaits();
}

void InstallHandler(int sig, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns to notice a break
  sigaction(sig, &action, nullptr);
}

// SIGTSTP (Ctrl-Z when the input is not the terminal, or `kill -TSTP`): the
// shell gets its terminal back while the program is stopped, and the program
// takes it again when continued. The terminal display redraws as after a
// resize, since the screen was the shell's in between.
void OnStopSignal(int sig) {
  int saved_errno = errno;
  if (g_raw_mode_on) tcsetattr(g_raw_fd, TCSANOW, &g_saved_modes);
  if (g_terminal_screen_in_use) {
    ssize_t ignored = write(STDOUT_FILENO, kLeaveTerminalScreen, sizeof kLeaveTerminalScreen - 1);
    (void)ignored;
  }
  signal(sig, SIG_DFL);
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  sigprocmask(SIG_UNBLOCK, &stop, &before);
  raise(sig);  // stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &before, nullptr);
  InstallHandler(sig, OnStopSignal);
  if (g_raw_mode_on) tcsetattr(g_raw_fd, TCSANOW, &g_raw_modes);
  if (g_terminal_screen_in_use) {
    ssize_t ignored = write(STDOUT_FILENO, kEnterTerminalScreen, sizeof kEnterTerminalScreen - 1);
    (void)ignored;
    raise(SIGWINCH);
  }
  errno = saved_errno;
}

class StandardIo : public ConsoleIo {
 public:
  StandardIo()
      : input_is_terminal_(isatty(STDIN_FILENO) == 1),
        output_is_terminal_(isatty(STDOUT_FILENO) == 1) {}

  int Read(uint8_t* buf, int n, bool wait) override {
    EndIfSignalled();
    if (!wait && !ReadableNow()) return -1;
    for (;;) {
      if (wait) {
        // Blocks in poll, not in read, so that a signal is never missed.
        WaitReadable(-1);
        if (g_break_signalled) return -1;
      }
      ssize_t got = read(STDIN_FILENO, buf, static_cast<size_t>(n));
      if (got == 0) input_ended_ = true;
      if (got >= 0) return static_cast<int>(got);
      if (errno == EINTR) {
        EndIfSignalled();
        if (g_break_signalled || !wait) return -1;
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!wait || g_break_signalled) return -1;
        WaitReadable(-1);
        continue;
      }
      input_ended_ = true;
      return 0;  // a hung-up terminal or a broken stream: no more input
    }
  }

  // Watches standard input (until its end: it would then be readable at
  // once, for ever), the keyboard and the signals' wake-up.
  void WaitReadable(int ms) override {
    EndIfSignalled();
    pollfd fds[3];
    nfds_t n = 0;
    if (!input_ended_) fds[n++] = {STDIN_FILENO, POLLIN, 0};
    if (keyboard_fd_ >= 0) fds[n++] = {keyboard_fd_, POLLIN, 0};
    if (g_wake_pipe[0] >= 0) fds[n++] = {g_wake_pipe[0], POLLIN, 0};
    poll(fds, n, ms);
    EndIfSignalled();
  }

  void Write(std::string_view bytes) override {
    EndIfSignalled();
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = write(STDOUT_FILENO, data, left);
      if (n < 0 && errno == EINTR) {
        EndIfSignalled();
        continue;
      }
      if (n <= 0) EndIfSignalled();  // SIGPIPE comes with the failed write
      if (n <= 0) return;
      data += n;
      left -= static_cast<size_t>(n);
    }
  }

  bool InputIsTerminal() const override { return input_is_terminal_; }
  bool OutputIsTerminal() const override { return output_is_terminal_; }

  void Sleep(int ms) override {
    EndIfSignalled();
    if (ms <= 0) return;
    if (g_wake_pipe[0] >= 0) {
      pollfd wake = {g_wake_pipe[0], POLLIN, 0};
      poll(&wake, 1, ms);
    } else {
      timespec span = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
      nanosleep(&span, nullptr);
    }
    EndIfSignalled();
  }

  int64_t NowMs() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }

  void Prepare() override {
    if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
      g_wake_pipe[0] = g_wake_pipe[1] = -1;
    InstallHandler(SIGINT, OnInterrupt);
    InstallHandler(SIGTERM, OnFatalSignal);
    InstallHandler(SIGHUP, OnFatalSignal);
    InstallHandler(SIGQUIT, OnFatalSignal);  // Ctrl-\ when the input is not the terminal
    InstallHandler(SIGPIPE, OnFatalSignal);  // output into a pipe whose reader has gone
    // Signals that end a program unless it handles them.
    for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ}) InstallHandler(sig, OnFatalSignal);
    InstallHandler(SIGTSTP, OnStopSignal);
    if (input_is_terminal_) EnterRawMode(STDIN_FILENO, /*keep_signals=*/false);
  }

  // The controlling terminal, as pagers take it: only when the program is in
  // its foreground (a background job that read it would be stopped), in raw
  // mode but with Ctrl-C, Ctrl-Z and Ctrl-\ still the signals they are while
  // the answers are piped in.
  bool OpenKeyboard() override {
    if (input_is_terminal_) return false;
    if (keyboard_fd_ >= 0) return true;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    if (tcgetpgrp(fd) != getpgrp() || g_raw_mode_on || !EnterRawMode(fd, /*keep_signals=*/true)) {
      g_raw_fd = STDIN_FILENO;
      close(fd);
      return false;
    }
    keyboard_fd_ = fd;
    return true;
  }

  int ReadKeyboard(uint8_t* buf, int n) override {
    EndIfSignalled();
    if (keyboard_fd_ < 0) return 0;
    ssize_t got = read(keyboard_fd_, buf, static_cast<size_t>(n));
    if (got > 0) return static_cast<int>(got);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return -1;
    return 0;  // the terminal hung up
  }

  // Keys typed at the picture and not read are dropped, not left to the shell.
  void CloseKeyboard() override {
    if (keyboard_fd_ < 0) return;
    tcflush(keyboard_fd_, TCIFLUSH);
    RestoreTerminalModes();
    g_raw_fd = STDIN_FILENO;
    close(keyboard_fd_);
    keyboard_fd_ = -1;
  }

  int TerminalColumns() const override {
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
  }

  bool BreakSignalled() const override { return g_break_signalled != 0; }

  void DiscardPendingInput() override {
    if (input_is_terminal_) tcflush(STDIN_FILENO, TCIFLUSH);
    if (keyboard_fd_ >= 0) tcflush(keyboard_fd_, TCIFLUSH);
  }

 private:
  // poll says a regular file is always readable: the caller's read decides.
  static bool ReadableNow() {
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
  }

  // Keys one at a time, unechoed, Ctrl-C, Ctrl-S and Ctrl-V as bytes (Ctrl-C
  // stays SIGINT with `keep_signals`), Enter as a carriage return. Output
  // processing stays on, so "\n" is CR LF. False when `fd` is no terminal.
  static bool EnterRawMode(int fd, bool keep_signals) {
    if (g_raw_mode_on) return false;
    termios modes;
    if (tcgetattr(fd, &modes) != 0) return false;
    g_saved_modes = modes;
    tcflag_t off = ICANON | ECHO | IEXTEN | (keep_signals ? 0 : ISIG);
    modes.c_lflag &= ~off;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    g_raw_modes = modes;
    g_raw_fd = fd;
    RegisterCleanup(RestoreTerminalModes);
    if (tcsetattr(fd, TCSANOW, &modes) != 0) return false;
    g_raw_mode_on = 1;
    return true;
  }

  bool input_is_terminal_;
  bool output_is_terminal_;
  bool input_ended_ = false;  // a read of standard input gave its end
  int keyboard_fd_ = -1;      // the controlling terminal, while open for keys
};

// ---------------------------------------------------------------------------
// Line editing helpers

constexpr uint8_t kCtrlBreak = 3;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kDelete = 127;

// After an Esc from a terminal, the rest of an escape sequence follows at
// once; a lone Esc key is followed by nothing for at least this long.
constexpr int kEscapeSequenceGapMs = 50;
// Slices of the waits while a display is attached (about 60 a second).
constexpr int kDisplaySliceMs = 16;
constexpr int kReadChunk = 4096;

bool IsUtf8Continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Screen columns a line of text takes: one per character, UTF-8 aware.
int TextColumns(const std::string& text) {
  int columns = 0;
  for (char c : text)
    if (!IsUtf8Continuation(static_cast<uint8_t>(c))) ++columns;
  return columns;
}

// Removes the last character (a whole UTF-8 sequence) of a non-empty text.
void EraseLastCharacter(std::string& text) {
  while (!text.empty() && IsUtf8Continuation(static_cast<uint8_t>(text.back()))) text.pop_back();
  if (!text.empty()) text.pop_back();
}

bool IsCsiParameterOrIntermediate(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool IsSequenceFinal(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

Console* current_console = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// Number conversion

bool ConvertWhole(std::string_view text, int32_t& value) {
  value = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  std::string_view digits = text.substr(i);
  if (digits.empty()) return false;
  for (char c : digits)
    if (!(base == 16 ? IsHexDigit(c) : IsDecimalDigit(c))) return false;
  uint32_t magnitude = 0;
  auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  if (base == 10 && magnitude > 2147483647u) return false;
  if (negative) magnitude = 0u - magnitude;  // "-$80000000" wraps, as 32 bits do
  value = static_cast<int32_t>(magnitude);
  return true;
}

bool ConvertReal(std::string_view text, Real& value) {
  value = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;  // all mantissa digits, the point left out
  while (i < text.size() && IsDecimalDigit(text[i])) digits += text[i++];
  int fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDecimalDigit(text[i])) {
      digits += text[i++];
      ++fraction_digits;
    }
  }
  if (digits.empty()) return false;
  int32_t exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    if (!ConvertWhole(text.substr(i + 1), exponent)) return false;
    i = text.size();
  }
  if (i != text.size()) return false;
  if (exponent < -63 || exponent > 63) return false;

  std::string_view significant = WithoutLeadingZeros(digits);
  if (ExceedsRealLimit(significant, 0)) return false;  // the digits as one whole number
  int scale = static_cast<int>(exponent) - fraction_digits;
  if (scale < -74 || scale > 38) return false;
  if (ExceedsRealLimit(significant, scale)) return false;
  if (significant.empty()) return true;  // zero, whatever its sign

  std::string canonical = std::string(significant) + "e" + std::to_string(scale);
  double magnitude = 0;
  auto [end, error] = std::from_chars(canonical.data(), canonical.data() + canonical.size(),
                                      magnitude, std::chars_format::scientific);
  if (error != std::errc() || end != canonical.data() + canonical.size()) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

namespace {

// Written like a whole number, whatever its size: [+|-]digits or [+|-]$hex.
bool HasWholeForm(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (!(hex ? IsHexDigit(text[i]) : IsDecimalDigit(text[i]))) return false;
  return true;
}

// Written like a real, whatever its size.
bool HasRealForm(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  for (; i < text.size() && IsDecimalDigit(text[i]); ++i) digits = true;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && IsDecimalDigit(text[i]); ++i) digits = true;
  if (!digits) return false;
  if (i == text.size()) return true;
  return (text[i] == 'E' || text[i] == 'e') && HasWholeForm(text.substr(i + 1));
}

}  // namespace

std::string WhyReplyIsNotANumber(std::string_view text, bool whole) {
  std::string quoted = "'" + std::string(text) + "'";
  Real real = 0;
  if (whole) {
    if (HasWholeForm(text))
      return quoted + " is out of range (a whole number is at most 2147483647, or $FFFFFFFF)";
    if (HasRealForm(text)) return quoted + " is not a whole number";
  } else if (HasRealForm(text)) {
    return quoted + " is out of range (at most 1.7E38, with an exponent from -63 to 63)";
  }
  std::string dotted(text);
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  if (dotted != text && ConvertReal(dotted, real))
    return quoted + (whole ? " is not a whole number" : " is not a number (a decimal point, not a comma)");
  return quoted + " is not a number";
}

ConsoleIo& StandardConsoleIo() {
  static StandardIo io;
  return io;
}

// ---------------------------------------------------------------------------
// Console

Console::Console(ConsoleIo& io) : io_(io) {}

void Console::Start() { io_.Prepare(); }

void Console::ClrScr() {
  if (BreakPending()) Break();
  if (io_.OutputIsTerminal()) io_.Write("\x1b[H\x1b[2J");
}

bool Console::KeyPressed() {
  if (presenter_) presenter_->Present(false);  // when due; pumps the display's events
  if (BreakPending()) return true;
  if (keys_.empty()) PollInput();
  return !keys_.empty();
}

void Console::Delay(uint16_t ms) {
  if (presenter_) presenter_->NoteDelay(ms);
  if (ms == 0) return;
  if (!display_) {
    io_.Sleep(ms);
    return;
  }
  if (!display_->Watched()) {
    io_.Sleep(0);  // no wait, but a signal that has come still ends the run here
    return;
  }
  if (presenter_) presenter_->Present(true);
  const int64_t end = io_.NowMs() + ms;
  for (;;) {
    int64_t left = end - io_.NowMs();
    if (left <= 0) break;
    io_.Sleep(static_cast<int>(std::min<int64_t>(left, kDisplaySliceMs)));
    display_->PumpEvents(*this);
  }
}

void Console::WriteLine(std::string_view text) {
  if (BreakPending()) Break();
  std::string line(text);
  line += '\n';
  io_.Write(line);
}

Real Console::ReadReal() {
  if (pending_error_) return 0;
  took_line_end_ = false;
  Real value = 0;
  rejected_number_ = TakeNumberRun(64);
  if (ConvertReal(rejected_number_, value)) rejected_number_.clear();
  else pending_error_ = kErrorInvalidNumber;
  return value;
}

int32_t Console::ReadWhole() {
  if (pending_error_) return 0;
  took_line_end_ = false;
  int32_t value = 0;
  rejected_number_ = TakeNumberRun(32);
  if (ConvertWhole(rejected_number_, value)) rejected_number_.clear();
  else pending_error_ = kErrorInvalidNumber;
  return value;
}

char Console::ReadChar() {
  if (pending_error_) return 0;
  if (LineUsedUp()) TakeLine();
  char c = line_[read_pos_++];
  took_line_end_ = c == '\r' && read_pos_ == line_length_ - 1;
  return c;
}

std::string Console::ReadText(int max_length) {
  if (pending_error_) return {};
  took_line_end_ = false;
  if (LineUsedUp()) TakeLine();
  std::string text;
  size_t limit = static_cast<size_t>(std::max(max_length, 0));
  while (text.size() < limit && !LineUsedUp() && line_[read_pos_] != '\r')
    text += line_[read_pos_++];
  return text;
}

void Console::SkipLine() {
  if (pending_error_) return;
  if (took_line_end_) {
    // The carriage return of an empty reply was the answer: its line ends
    // here, and the next line belongs to the next question.
    took_line_end_ = false;
  } else {
    for (;;) {
      if (LineUsedUp()) TakeLine();
      if (line_[read_pos_++] == '\r') break;
    }
  }
  if (!LineUsedUp() && line_[read_pos_] == '\n') ++read_pos_;
}

void Console::Check(uint32_t place) {
  if (pending_error_) RunError(pending_error_, place);
}

void Console::AttachDisplay(Display* display, ScreenPresenter* presenter) {
  if (display && display->OnTheTerminal() && !io_.InputIsTerminal() && !keyboard_)
    keyboard_ = io_.OpenKeyboard();
  if (!display && keyboard_) CloseKeyboard();
  display_ = display;
  presenter_ = display ? presenter : nullptr;
}

void Console::CloseKeyboard() {
  io_.CloseKeyboard();
  keyboard_ = false;
}

void Console::PushKey(uint8_t byte) { keys_.push_back({byte, Source::kWindow}); }

void Console::PushBreak() { break_pending_ = true; }

void Console::BreakIfWaiting() {
  if (BreakPending()) Break();
  for (const Key& key : keys_) {
    if (key.byte == kCarriageReturn || key.byte == kLineFeed) return;
    if (key.byte == kCtrlBreak && key.source != Source::kPipe) Break();
  }
}

bool Console::KeysCanArrive() {
  if (!keys_.empty() || BreakPending()) return true;
  PollInput();
  if (!keys_.empty()) return true;
  return !input_ended_ || DisplayProducesKeys() || keyboard_;
}

// --- Ctrl-Break and the display ---------------------------------------------

bool Console::BreakPending() const { return break_pending_ || io_.BreakSignalled(); }

void Console::Break() {
  keys_.clear();
  io_.DiscardPendingInput();
  RunCleanups();  // the screen and the terminal's modes first
  io_.Write("^C\n");
  ExitProgram(kExitCtrlBreak);
}

bool Console::DisplayProducesKeys() const { return display_ && display_->ProducesKeys(); }

bool Console::Echoing() const {
  return !display_ && io_.InputIsTerminal() && io_.OutputIsTerminal();
}

void Console::EchoBytes(std::string_view bytes) {
  if (Echoing()) io_.Write(bytes);
}

// --- The byte queue ------------------------------------------------------------

void Console::QueueBytes(const uint8_t* bytes, int count) {
  Source source = io_.InputIsTerminal() ? Source::kTerminal : Source::kPipe;
  for (int i = 0; i < count; ++i) keys_.push_back({bytes[i], source});
}

void Console::PollInput() {
  uint8_t buf[kReadChunk];
  if (!input_ended_) {
    int n = io_.Read(buf, kReadChunk, false);
    if (n > 0) QueueBytes(buf, n);
    if (n == 0) input_ended_ = true;
  }
  if (keyboard_) {
    int n = io_.ReadKeyboard(buf, kReadChunk);
    for (int i = 0; i < n; ++i) keys_.push_back({buf[i], Source::kTerminal});
    if (n == 0) CloseKeyboard();
  }
}

void Console::WaitForKey() {
  for (;;) {
    if (BreakPending()) Break();
    if (!keys_.empty()) return;
    if (display_) {
      PollInput();
      if (!keys_.empty()) continue;
      if (input_ended_ && !display_->ProducesKeys() && !keyboard_) return;
      if (input_ended_ && !keyboard_) io_.Sleep(kDisplaySliceMs);
      else io_.WaitReadable(kDisplaySliceMs);
      display_->PumpEvents(*this);
    } else {
      if (input_ended_) return;
      uint8_t buf[kReadChunk];
      int n = io_.Read(buf, kReadChunk, true);
      if (n > 0) QueueBytes(buf, n);
      if (n == 0) input_ended_ = true;
    }
  }
}

bool Console::NextKey(Key& key) {
  WaitForKey();
  if (keys_.empty()) return false;
  key = keys_.front();
  keys_.pop_front();
  return true;
}

bool Console::KeyWithin(int ms, Key& key) {
  if (keys_.empty()) {
    PollInput();
    if (keys_.empty() && (!input_ended_ || keyboard_)) {
      io_.WaitReadable(ms);
      PollInput();
    }
  }
  if (keys_.empty()) return false;
  key = keys_.front();
  return true;
}

// --- Line input ---------------------------------------------------------------

bool Console::TakeLine() {
  if (presenter_) presenter_->Present(true);
  std::string text;
  bool pending_cr = false;
  bool line_ended = false;
  bool got_any = false;
  while (!line_ended) {
    Key key;
    if (!NextKey(key)) {
      if (!got_any && question_ != 0) EndOfInputInDialogue();
      if (pending_cr && text.size() < kMaxPipedLineLength) text += '\r';
      break;
    }
    got_any = true;
    if (key.source == Source::kPipe) AcceptPipedByte(key.byte, text, pending_cr, line_ended);
    else AcceptTypedKey(key, text, line_ended);
  }
  text += "\r\n";
  line_ = std::move(text);
  line_length_ = static_cast<int>(line_.size());
  read_pos_ = 0;
  took_line_end_ = false;
  return got_any;
}

void Console::AcceptPipedByte(uint8_t byte, std::string& text, bool& pending_cr,
                              bool& line_ended) {
  if (pending_cr) {
    pending_cr = false;
    if (byte == kLineFeed) {
      line_ended = true;  // CR LF: the carriage return is dropped
      return;
    }
    if (text.size() < kMaxPipedLineLength) text += '\r';
  }
  if (byte == kLineFeed) {
    line_ended = true;
  } else if (byte == kCarriageReturn) {
    pending_cr = true;
  } else if (text.size() < kMaxPipedLineLength) {
    text += static_cast<char>(byte);
  }
}

void Console::AcceptTypedKey(const Key& key, std::string& text, bool& line_ended) {
  switch (key.byte) {
    case kCarriageReturn:
      line_ended = true;
      EchoBytes("\r\n");
      return;
    case kCtrlBreak:
      Break();
    case kBackspace:
    case kDelete:
      if (!text.empty()) {
        std::string before = text;
        EraseLastCharacter(text);
        RedrawLine(before, text);
      }
      return;
    case kEscape:
      if (key.source == Source::kTerminal) {
        SwallowEscape(text);
      } else {
        std::string before = text;
        text.clear();
        RedrawLine(before, text);
      }
      return;
    default:
      if (key.byte < 32 || text.size() >= kMaxLineLength) return;
      text += static_cast<char>(key.byte);
      EchoBytes(std::string_view(&text.back(), 1));
      return;
  }
}

// An Esc from the terminal: the start of an arrow or function key's
// sequence (swallowed whole), Alt with a key (swallowed), or the Esc key
// alone, which clears the line.
void Console::SwallowEscape(std::string& text) {
  Key next;
  bool followed = KeyWithin(kEscapeSequenceGapMs, next) && next.source == Source::kTerminal;
  if (followed && (next.byte == '[' || next.byte == 'O')) {
    keys_.pop_front();
    bool csi = next.byte == '[';
    while (KeyWithin(kEscapeSequenceGapMs, next) && next.source == Source::kTerminal) {
      if (csi && IsCsiParameterOrIntermediate(next.byte)) {
        keys_.pop_front();
        continue;
      }
      if (IsSequenceFinal(next.byte)) keys_.pop_front();
      break;
    }
    return;
  }
  if (followed && next.byte > 32 && next.byte < kDelete) {
    keys_.pop_front();  // Alt and a key: no character
    return;
  }
  std::string before = text;
  text.clear();
  RedrawLine(before, text);
}

// Rewrites the line being typed after an erase. The line starts in the first
// column; a line wider than the terminal has wrapped, so go up to its first
// row, clear to the end of the screen and write what is left.
void Console::RedrawLine(const std::string& before, const std::string& after) {
  if (!Echoing()) return;
  int columns = std::max(io_.TerminalColumns(), 1);
  int width = TextColumns(before);
  int rows_up = width == 0 ? 0 : (width - 1) / columns;
  std::string out = "\r";
  if (rows_up > 0) out += "\x1b[" + std::to_string(rows_up) + "A";
  out += "\x1b[J";
  out += after;
  io_.Write(out);
}

void Console::EndOfInputInDialogue() {
  std::fflush(stdout);
  std::fprintf(stderr, "orbitplot: input ended before the answer to question %d\n", question_);
  std::fflush(stderr);
  ExitProgram(kExitEndOfInput);
}

// --- The line buffer ------------------------------------------------------------

std::string Console::TakeNumberRun(size_t keep) {
  for (;;) {
    if (LineUsedUp()) {
      // Outside the dialogue the end of input gives empty lines: no number.
      if (!TakeLine()) return {};
    } else if (CurrentByte() <= 32) {
      ++read_pos_;
    } else {
      break;
    }
  }
  std::string run;
  while (!LineUsedUp() && CurrentByte() > 32) {
    if (run.size() < keep) run += line_[read_pos_];
    ++read_pos_;
  }
  return run;
}

// ---------------------------------------------------------------------------
// The program's console

Console& TheConsole() {
  static Console standard(StandardConsoleIo());
  return current_console ? *current_console : standard;
}

void SetTheConsole(Console* console) { current_console = console; }

void ClrScr() { TheConsole().ClrScr(); }
bool KeyPressed() { return TheConsole().KeyPressed(); }
void Delay(uint16_t ms) { TheConsole().Delay(ms); }

void SetTerminalScreenInUse(bool in_use) { g_terminal_screen_in_use = in_use ? 1 : 0; }

bool EndingSignalPending() { return g_end_signal != 0; }
