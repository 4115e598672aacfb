// Helpers for tests that drive the real orbitplot binary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
  int exit_code = -1;  // -1 when ended by a signal or timed out
  int signal = 0;      // the signal that ended it, 0 if none
  bool timed_out = false;
  std::string out;
  std::string err;
};

enum class InputKind { kFile, kPipe };

// Runs ORBITPLOT_BIN with `args`, standard input from `input` (a regular
// file, or a pipe written as the program reads), output captured. Killed
// after `timeout_seconds`. `env` entries ("NAME=value") are added to a clean
// environment without DISPLAY.
RunResult RunOrbitplotBinary(const std::vector<std::string>& args, const std::string& input,
                             InputKind kind = InputKind::kFile, double timeout_seconds = 30,
                             const std::vector<std::string>& env = {});
// The same for another program: a copy of orbitplot placed elsewhere, say.
RunResult RunProgramBinary(const std::string& program, const std::vector<std::string>& args,
                           const std::string& input, InputKind kind = InputKind::kFile,
                           double timeout_seconds = 30, const std::vector<std::string>& env = {});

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
