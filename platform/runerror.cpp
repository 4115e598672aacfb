/*
 * Ends the program by throwing ProgramExit. Registered cleanups share one list, emptied from the
 * back, and a leaving code they can read and change. A run-time error runs them, writes its report
 * and then throws, so a later run finds only what was registered since.
 */
#include "platform/runerror.h"

#include <unistd.h>

#include <cfenv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<void (*)()>& Cleanups() {
  static std::vector<void (*)()> cleanups;
  return cleanups;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void ExitProgram(int code) { throw ProgramExit{code}; }

void ExitBySignal(int sig) { throw ProgramExit{128 + sig, sig}; }

void RegisterCleanup(void (*cleanup)()) {
  for (auto* c : Cleanups())
    if (c == cleanup) return;
  Cleanups().push_back(cleanup);
}

namespace {

int g_leaving_code = -1;  // -1: a failure, whatever its code

}  // namespace

void RunCleanups() {
  auto& cleanups = Cleanups();
  while (!cleanups.empty()) {
    auto* cleanup = cleanups.back();
    // Taken off before the call, so a cleanup that throws or calls RunCleanups itself is not run
    // again.
    cleanups.pop_back();
    cleanup();
  }
}

int RunCleanupsFor(int code) {
  g_leaving_code = code;
  RunCleanups();
  code = g_leaving_code;
  g_leaving_code = -1;
  return code;
}

int LeavingCode() { return g_leaving_code; }

void LeaveWith(int code) {
  // Only a leaving code of 0 is replaced: the first nonzero code stays, and so does the -1 of a
  // plain RunCleanups.
  if (g_leaving_code == kExitOk) g_leaving_code = code;
}

namespace {

[[noreturn]] void Report(int code, uint32_t place, int fd, const std::string& note) {
  RunCleanups();
  // The report goes out through write, past stdio's buffers, so these are flushed first to keep
  // the output in order.
  std::fflush(stdout);
  std::fflush(stderr);
  std::string line = note.empty() ? "" : note + "\n";
  bool note_after = !note.empty() && fd == STDOUT_FILENO && isatty(STDERR_FILENO);
  if (!note.empty() && !note_after) WriteAll(STDERR_FILENO, line.data(), line.size());
  char report[64];
  // Code 7 at place 0x0001002A gives "Runtime error 007 at 0001:002A."
  int n = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.\n", code,
                        static_cast<unsigned>(place >> 16), static_cast<unsigned>(place & 0xFFFF));
  WriteAll(fd, report, static_cast<size_t>(n));
  if (note_after) WriteAll(STDERR_FILENO, line.data(), line.size());
  ExitProgram(code);
}

}  // namespace

void RunError(int code, uint32_t place) { Report(code, place, STDOUT_FILENO, ""); }

void RunError(int code, uint32_t place, int fd) { Report(code, place, fd, ""); }

void RunErrorWithNote(int code, uint32_t place, const std::string& note) {
  Report(code, place, STDOUT_FILENO, note);
}

void CheckArithmetic(uint32_t place) {
  int code = ArithmeticFaultCode();
  if (code != 0) RunError(code, place);
}
