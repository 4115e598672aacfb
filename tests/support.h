// Helpers for tests that drive the real orbitplot binary.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RunResult {
  int exit_code = -1;  // -1 when ended by a signal or timed out
  int signal = 0;      // the signal that ended it, 0 if none
  bool timed_out = false;
  std::string out;
  std::string err;
  long max_rss_kb = 0;  // the child's peak resident memory, KiB (RunProgramBinary)
};

enum class InputKind { kFile, kPipe };

// What a child is started with besides its arguments and input.
struct ChildSetup {
  // RLIMIT_FSIZE in bytes, -1 for none: a write past it fails with EFBIG,
  // as a write to a full disk fails. SIGXFSZ is blocked in the child: its
  // default action would end the child, and ignoring it is not enough, since
  // the program installs its own handler over an ignored signal.
  long long file_size_limit = -1;
  int umask = -1;  // the child's umask; -1 keeps the test's
  // Descriptors 0, 1, 2 closed before the program starts (`<&-`, `>&-`,
  // `2>&-`); what it would have written there is lost.
  bool closed[3] = {false, false, false};
};

// Runs ORBITPLOT_BIN with `args`, standard input from `input` (a regular
// file, or a pipe written as the program reads), output captured. Killed
// after `timeout_seconds`. `env` entries ("NAME=value") are added to a clean
// environment without DISPLAY.
RunResult RunOrbitplotBinary(const std::vector<std::string>& args, const std::string& input,
                             InputKind kind = InputKind::kFile, double timeout_seconds = 30,
                             const std::vector<std::string>& env = {});
// The same with the child set up as `setup` says.
RunResult RunOrbitplotBinary(const ChildSetup& setup, const std::vector<std::string>& args,
                             const std::string& input);
// The same for another program: a copy of orbitplot placed elsewhere, say.
RunResult RunProgramBinary(const std::string& program, const std::vector<std::string>& args,
                           const std::string& input, InputKind kind = InputKind::kFile,
                           double timeout_seconds = 30, const std::vector<std::string>& env = {},
                           const ChildSetup& setup = {});

// A run of the binary left going while the test looks at its files: input
// from a pipe that stays open (the answers, then nothing more), output into
// files read at the end.
class BackgroundRun {
 public:
  BackgroundRun(const std::vector<std::string>& args, const std::string& answers);
  ~BackgroundRun();  // a run still going is killed
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  void Signal(int sig);
  // Waits for the run to end, killing it after `timeout_seconds`.
  RunResult Wait(double timeout_seconds = 30);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string out_path_, err_path_;
};

// Asks `ready` every few milliseconds until it holds or `timeout_seconds`
// have passed; its last answer.
bool WaitUntil(const std::function<bool()>& ready, double timeout_seconds = 10);

// Points standard output at /dev/null while in scope: in-process runs write
// their run-time error reports straight to it.
class QuietStdout {
 public:
  QuietStdout();
  ~QuietStdout();
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

// Fourteen answers, one per line.
std::string AnswerLines(const std::vector<std::string>& answers);

// A fresh path under a per-test temporary directory.
std::string TempPath(const std::string& name);

std::string ReadWholeFile(const std::string& path);
// The temporaries that writing `path` safely makes next to it
// (".NAME.XXXXXX.tmp"), as paths, in name order.
std::vector<std::string> TemporariesOf(const std::string& path);

// A run whose draw log goes into a FIFO that the test reads as the run goes:
// the log of a run that fails, as far as it went (a regular file gets none,
// since it is written whole or not at all). `args` come before the option.
struct PipedLogRun {
  RunResult run;
  std::string log;
};
PipedLogRun RunWithPipedDrawLog(const std::vector<std::string>& args, const std::string& input);
std::vector<std::string> SplitLines(const std::string& text);
// Lines of `text` that start with `prefix`.
int CountLinesStartingWith(const std::string& text, const std::string& prefix);

// True when `name` is a program on the PATH.
bool ProgramInstalled(const std::string& name);

// Output and status of a shell command, killed after 20 seconds.
struct CommandResult {
  int status = -1;
  std::string out;
};
CommandResult Shell(const std::string& command);

// The drawing calls of a draw log (InitGraph and CloseGraph left out).
std::vector<std::string> DrawingLines(const std::string& log);

// A PNG file's pixels as 8-bit RGB, row by row; empty when it cannot be read.
std::vector<uint8_t> DecodePngRgb(const std::string& path, int* width, int* height);

// Whether the PNG at `made` is the picture at `shown` but for anti-aliasing:
// the same size, and fewer than one pixel in 200 off by more than 30 in the
// sum of its channels. False with `why`.
bool NearlySamePicture(const std::string& made, const std::string& shown, std::string& why);

// `a` followed by `b`: command words put together.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b);

// Writes `text` as it stands to a fresh file `name` under the test's
// temporary directory; returns its path.
std::string WriteTempFile(const std::string& name, const std::string& text);

// The fields of a CSV line; a quoted field keeps its commas, without its
// quotes. An empty line is one empty field.
std::vector<std::string> CsvFields(const std::string& line);

// orbitplot with both ends of its standard input and output in the test:
// what it writes can be read while its input is still open.
class LiveRun {
 public:
  explicit LiveRun(const std::vector<std::string>& args);
  ~LiveRun();
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;
  void Send(const std::string& text);
  void CloseInput();
  // What has come out once it holds `lines` lines, or after 20 seconds.
  const std::string& ReadLines(size_t lines);
  // The exit code once it has ended; -1 for a signal.
  int Wait();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string seen_;
};
